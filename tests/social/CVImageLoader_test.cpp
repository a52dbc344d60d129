/*
 * Loads images from a local HTTP server through the shared loader and checks what reaches its
 * observers and the image views. A URL is followed from its first request, through one download
 * shared by those waiting, to the cache that answers later requests. Counting the server's
 * requests tells a cached answer from a new download. The loader outlives each test, so the tests
 * clear the images they cached.
 */
#include "social/CVImageLoader.h"

#include "social/CVCache.h"
#include "social/CVImageView.h"
#include "tests/AFLib/libs/http/TestImages.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// Keeps whole notifications, so a test can look into their payload and user info after the wait is
// over.
struct Recorder final : CVImageLoaderObserver {
    std::vector<ns::Notification> loaded;
    std::vector<ns::Notification> failed;
    std::vector<float> percents;
    void imageLoaderDidLoad(const ns::Notification& n) override { loaded.push_back(n); }
    void imageLoaderDidFailToLoad(const ns::Notification& n) override { failed.push_back(n); }
    void imageLoaderDidLoadPercent(const ns::Notification& n) override
    {
        percents.push_back(n.userInfo["percent"].get<float>());
    }
};

struct ViewDelegate final : CVImageViewDelegate {
    int loaded = 0;
    int failed = 0;
    void imageViewLoadedImage(CVImageView&) override { ++loaded; }
    void imageViewFailedToLoadImage(CVImageView&, const ns::Error&) override { ++failed; }
};

class CVImageLoaderTest : public testsupport::MainLoopTest {
protected:
    // Unwraps the parsed URL without a check, so the path must form a valid address.
    net::URL url(const std::string& path) { return *net::URL::fromString(server.url(path)); }

    CVImageLoader& loader = CVImageLoader::sharedImageLoader();
    FakeHttpServer server;
    ns::Data png = httptest::grayPNG(4, 3);
};

TEST_F(CVImageLoaderTest, TwoObserversOfOneURLShareOneDownload)
{
    server.on("GET", "/avatar.png", Reply(std::string(png.begin(), png.end())).type("image/png"));
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    EXPECT_FALSE(loader.imageForURL(url("/avatar.png"), first, true));
    // The second call comes while the first download is under way and joins it; both calls return
    // no image, and the result arrives through the observers.
    EXPECT_FALSE(loader.imageForURL(url("/avatar.png"), second, true));
    EXPECT_TRUE(loader.isLoadingImageURL(url("/avatar.png")));
    ASSERT_TRUE(testsupport::waitFor([&] { return first->loaded.size() == 1 && second->loaded.size() == 1; }));

    EXPECT_EQ(server.requests("/avatar.png").size(), 1u);
    EXPECT_EQ(server.requests("/avatar.png")[0].header("Accept-Encoding"), "gzip");
    // The cast throws if the payload holds another type. The reference points into the recorded
    // notification, so it holds only while that list does not grow.
    const auto& outcome = std::any_cast<const CVImageLoader::Outcome&>(first->loaded[0].payload);
    ASSERT_TRUE(outcome.image);
    EXPECT_EQ(outcome.image->pixelWidth(), 4);
    EXPECT_EQ(first->loaded[0].userInfo["imageURL"], server.url("/avatar.png"));
    ASSERT_FALSE(first->percents.empty());
    // Progress is a fraction: a finished download reports 1.0, not 100.
    EXPECT_FLOAT_EQ(first->percents.back(), 1.0f);
    EXPECT_FALSE(loader.isLoadingImageURL(url("/avatar.png")));

    // Now cached: no second download.
    EXPECT_TRUE(loader.hasLoadedImageURL(url("/avatar.png")));
    // A cached image is the return value itself, with nothing to wait for.
    ASSERT_TRUE(loader.imageForURL(url("/avatar.png"), first, true));
    EXPECT_EQ(server.requests("/avatar.png").size(), 1u);
    loader.clearCacheForURL(url("/avatar.png"));
    EXPECT_FALSE(loader.hasLoadedImageURL(url("/avatar.png")));
}

TEST_F(CVImageLoaderTest, WhatIsNoImageFailsWith406AndAFailedURLCanLoadAgain)
{
    // The reply calls itself a PNG, so only its 2048 bytes of content can give it away.
    server.on("GET", "/junk.png", Reply(FakeHttpServer::garbage(2048)).type("image/png"));
    auto observer = std::make_shared<Recorder>();
    loader.loadImageForURL(url("/junk.png"), observer);
    ASSERT_TRUE(testsupport::waitFor([&] { return !observer->failed.empty(); }));
    const auto& outcome = std::any_cast<const CVImageLoader::Outcome&>(observer->failed[0].payload);
    ASSERT_TRUE(outcome.error);
    // The error's domain is the host of the image's URL, and the code tells that the content was
    // not usable as an image.
    EXPECT_EQ(outcome.error->domain(), "127.0.0.1");
    EXPECT_EQ(outcome.error->code(), 406);
    EXPECT_FALSE(loader.isLoadingImageURL(url("/junk.png")));
    EXPECT_FALSE(loader.hasLoadedImageURL(url("/junk.png")));

    // The failure left the URL neither loading nor cached, so asking again sends a second request
    // instead of repeating the old result.
    loader.loadImageForURL(url("/junk.png"), observer);
    ASSERT_TRUE(testsupport::waitFor([&] { return observer->failed.size() == 2; }));
    EXPECT_EQ(server.requests("/junk.png").size(), 2u);
    // The shared loader lives on after this test, so the observer is taken off before it goes
    // away.
    loader.removeObserver(observer.get());
}

TEST_F(CVImageLoaderTest, AnImageViewShowsThePlaceholderThenTheImage)
{
    server.on("GET", "/face.png", Reply(std::string(png.begin(), png.end())).type("image/png"));
    ui::Image placeholder;
    // The view gets a bare pointer to the delegate. Declared first, the delegate is destroyed
    // after the test's own hold on the view.
    ViewDelegate delegate;
    auto view = std::make_shared<CVImageView>(placeholder, &delegate);
    EXPECT_TRUE(view->isHidden());
    view->setImageURL(std::nullopt);
    EXPECT_TRUE(view->isHidden());

    // A GIF view loads nothing by itself.
    auto gif = std::make_shared<CVImageView>(placeholder);
    // Set before the URL, because setting the URL is what starts a load.
    gif->setIsGif(true);
    gif->setImageURL(url("/face.png"));

    view->setImageURL(url("/face.png"));
    EXPECT_FALSE(view->isCacheImage());
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate.loaded == 1; }));
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->status(), CVImageView::Loaded);
    // The width of the downloaded PNG, which tells it from the default-constructed placeholder.
    EXPECT_EQ(view->image().size().width, 4);
    EXPECT_EQ(server.requests("/face.png").size(), 1u);

    // A second view finds it in the cache.
    ViewDelegate cachedDelegate;
    auto cached = std::make_shared<CVImageView>(placeholder, &cachedDelegate);
    cached->setImageURL(url("/face.png"));
    // No wait comes before these checks: with a cached image the view is shown and its delegate
    // told within setImageURL itself.
    EXPECT_TRUE(cached->isCacheImage());
    EXPECT_FALSE(cached->isHidden());
    EXPECT_EQ(cachedDelegate.loaded, 1);
    EXPECT_EQ(server.requests("/face.png").size(), 1u);
    loader.clearCacheForURL(url("/face.png"));
}

}  // namespace
