/*
 * Checks the image cache's byte budget, its least-recently-used eviction, its respect for request
 * cache policies and its response to memory warnings. Small decoded images of known cost are
 * stored under local URLs that merely act as keys, and the checks read back hits, misses and the
 * total cost.
 */
#include "AFLib/libs/http/views/QLImageCache.h"

#include "platform/graphics/Image.h"
#include "platform/uikit/Application.h"
#include "tests/AFLib/libs/http/TestImages.h"

#include <gtest/gtest.h>

namespace {

// 10 x 10 pixels: 400 bytes.
ui::Image image10()
{
    // Each pixel costs 4 bytes once decoded, even for a gray PNG: 10 x 10 x 4 = 400.
    return ui::Image(*cg::Image::decode(httptest::grayPNG(10, 10)));
}

net::URLRequest request(const std::string& path, net::URLRequest::CachePolicy policy = net::URLRequest::UseProtocolCachePolicy)
{
    return net::URLRequest(net::URL::fromString("http://127.0.0.1" + path), policy);
}

TEST(QLImageCacheTest, KeepsTheMostRecentlyUsedImagesWithinItsBytes)
{
    QLImageCache cache(1000);
    cache.cacheImageForRequest(image10(), request("/a"));
    cache.cacheImageForRequest(image10(), request("/b"));
    EXPECT_EQ(cache.totalCost(), 800u);
    EXPECT_TRUE(cache.cachedImageForRequest(request("/a")));  // a is now the most recent
    // 800 + 400 = 1200 exceeds 1000, so b, now the least recently used, is dropped.
    cache.cacheImageForRequest(image10(), request("/c"));
    EXPECT_TRUE(cache.cachedImageForRequest(request("/a")));
    EXPECT_FALSE(cache.cachedImageForRequest(request("/b")));
    EXPECT_TRUE(cache.cachedImageForRequest(request("/c")));
    EXPECT_EQ(cache.totalCost(), 800u);

    // Replacing an entry does not count it twice.
    cache.cacheImageForRequest(image10(), request("/c"));
    EXPECT_EQ(cache.totalCost(), 800u);

    // Lowering the limit evicts at once. Dropping one image leaves 400, still over 300, so both
    // go.
    cache.setTotalCostLimit(300);
    EXPECT_EQ(cache.totalCost(), 0u);
    // One image of 400 bytes exceeds the limit alone, so it is not kept.
    cache.cacheImageForRequest(image10(), request("/big"));
    EXPECT_FALSE(cache.cachedImageForRequest(request("/big")));
}

TEST(QLImageCacheTest, RequestsThatIgnoreLocalDataFindNothing)
{
    QLImageCache cache;
    cache.cacheImageForRequest(image10(), request("/a"));
    EXPECT_TRUE(cache.cachedImageForRequest(request("/a", net::URLRequest::ReturnCacheDataElseLoad)));
    EXPECT_FALSE(cache.cachedImageForRequest(request("/a", net::URLRequest::ReloadIgnoringLocalCacheData)));
    EXPECT_FALSE(cache.cachedImageForRequest(request("/a", net::URLRequest::ReloadIgnoringLocalAndRemoteCacheData)));
}

TEST(QLImageCacheTest, AMemoryWarningEmptiesIt)
{
    QLImageCache cache;
    cache.cacheImageForRequest(image10(), request("/a"));
    ui::Application::shared().receiveMemoryWarning();
    EXPECT_FALSE(cache.cachedImageForRequest(request("/a")));
    EXPECT_EQ(cache.totalCost(), 0u);
}

}  // namespace
