// The remote-image categories of image views and buttons.
#include "AFLib/libs/http/views/ButtonQuillane.h"
#include "AFLib/libs/http/views/ImageViewQuillane.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/net/URLError.h"
#include "tests/AFLib/libs/http/TestImages.h"
#include "tests/fakes/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// Copies by iterators, not as a C string, so zero bytes inside an image reach the reply body.
std::string bytes(const ns::Data& data)
{
    return std::string(data.begin(), data.end());
}

// The test images differ in width, so the width tells which one is shown: 2 for the placeholder,
// then 8, 12 or 16. No image counts as 0.
int pixelWidth(const ui::Image& image)
{
    return image.cgImage() ? image.cgImage()->pixelWidth() : 0;
}

// Waits by running the main loop, so that work queued there can finish; it gives false if the
// condition hasn't come true within the limit of 20.
bool runMainUntil(const std::function<bool()>& condition)
{
    return ns::RunLoop::main().runUntil(condition, 20);
}

class RemoteImageTest : public ::testing::Test {
protected:
    // Installs a cache of the fixture's own, so each test starts with nothing cached and the
    // request counts hold.
    RemoteImageTest()
    {
        ImageViewQuillane::setSharedImageCache(cache);
        server.on("GET", "/8.png", Reply(bytes(httptest::grayPNG(8, 6))).type("image/png"));
        server.on("GET", "/16.png", Reply(bytes(httptest::grayPNG(16, 4))).type("image/png"));
    }
    // Takes the test's cache out of the shared setting again.
    ~RemoteImageTest() override { ImageViewQuillane::setSharedImageCache(nullptr); }

    net::URL url(const char* path) { return *net::URL::fromString(server.url(path)); }

    FakeHttpServer server;
    std::shared_ptr<QLImageCache> cache = std::make_shared<QLImageCache>();
    ui::Image placeholder { *cg::Image::decode(httptest::grayPNG(2, 2)) };
};

TEST_F(RemoteImageTest, AnImageViewLoadsAPNGAndThenTakesItFromTheCache)
{
    auto view = std::make_shared<ui::ImageView>();
    ImageViewQuillane::setImageWithURL(view, url("/8.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(runMainUntil([&] { return pixelWidth(view->image()) == 8; }));
    // A finished load leaves no operation attached to the view.
    EXPECT_FALSE(ImageViewQuillane::imageRequestOperation(*view));
    auto requests = server.requests("/8.png");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Accept"), "image/*");

    // A second view gets it at once, without asking the server.
    auto second = std::make_shared<ui::ImageView>();
    ImageViewQuillane::setImageWithURL(second, url("/8.png"));
    // Checked without running the loop: a cached image must be in place when the call returns.
    EXPECT_EQ(pixelWidth(second->image()), 8);
    EXPECT_EQ(server.requests("/8.png").size(), 1u);

    // A request that ignores local data loads again, and the cache follows.
    net::URLRequest reload(url("/8.png"), net::URLRequest::ReloadIgnoringLocalCacheData);
    // The view already shows an image 8 wide, so its width can't tell when the reload is done; the
    // flag can.
    bool loaded = false;
    ImageViewQuillane::setImageWithURLRequest(second, reload, {},
                                              [&](const std::optional<net::URLRequest>& request,
                                                  const std::optional<net::HTTPURLResponse>& response, const ui::Image& image) {
                                                  EXPECT_TRUE(request && response);
                                                  EXPECT_EQ(pixelWidth(image), 8);
                                                  loaded = true;
                                              },
                                              nullptr);
    ASSERT_TRUE(runMainUntil([&] { return loaded; }));
    EXPECT_EQ(server.requests("/8.png").size(), 2u);
}

TEST_F(RemoteImageTest, ASupersededLoadChangesNothingButIsStillCached)
{
    // The first image arrives late; its completion is held back until the
    // view has moved on to the second one.
    server.on("GET", "/slow.png", Reply(bytes(httptest::grayPNG(12, 3))).type("image/png").after(0.2));
    auto view = std::make_shared<ui::ImageView>();
    // Success and failure raise the same counter, so zero at the end means neither block ran.
    std::atomic<int> slowBlocks { 0 };
    ImageViewQuillane::setImageWithURLRequest(
        view, net::URLRequest(url("/slow.png")), {},
        [&](const std::optional<net::URLRequest>&, const std::optional<net::HTTPURLResponse>&, const ui::Image&) { ++slowBlocks; },
        [&](const net::URLRequest&, const std::optional<net::HTTPURLResponse>&, const ns::Error&) { ++slowBlocks; });
    auto slow = ImageViewQuillane::imageRequestOperation(*view);
    ASSERT_TRUE(slow);
    // The suspended queue holds the completion back although the operation itself finishes. It
    // must be set while the reply is still delayed, or the completion could already have run
    // elsewhere.
    auto held = gcd::Queue::serial("test.held");
    held->suspend();
    slow->setCompletionQueue(held);
    ASSERT_TRUE(runMainUntil([&] { return slow->isFinished(); }));

    ImageViewQuillane::setImageWithURL(view, url("/16.png"));
    ASSERT_TRUE(runMainUntil([&] { return pixelWidth(view->image()) == 16; }));

    held->resume();
    net::URLRequest slowRequest(url("/slow.png"));
    // The cached image is the sign that the late completion has run; checking the view before that
    // would prove nothing.
    ASSERT_TRUE(runMainUntil([&] { return cache->cachedImageForRequest(slowRequest).has_value(); }));
    EXPECT_EQ(pixelWidth(view->image()), 16);
    // The superseded load fills the cache but calls neither block.
    EXPECT_EQ(slowBlocks, 0);
}

TEST_F(RemoteImageTest, AButtonLoadsItsImagesPerState)
{
    auto button = std::make_shared<ui::Button>();
    // Two loads run on one button at once, for different states and image kinds, and must not
    // cancel each other.
    ButtonQuillane::setImageForState(button, ui::Control::Normal, url("/8.png"), placeholder);
    ButtonQuillane::setBackgroundImageForState(button, ui::Control::Highlighted, url("/16.png"));
    EXPECT_EQ(button->imageForState(ui::Control::Normal), placeholder);
    ASSERT_TRUE(runMainUntil([&] {
        return pixelWidth(button->imageForState(ui::Control::Normal)) == 8
            && pixelWidth(button->backgroundImageForState(ui::Control::Highlighted)) == 16;
    }));
    EXPECT_EQ(server.requests("/8.png")[0].header("Accept"), "image/*");
}

TEST_F(RemoteImageTest, AButtonReportsAFailureThatHadNoResponse)
{
    // The server is started only to obtain an address and then stopped, so the connection is
    // refused and no response exists.
    FakeHttpServer gone;
    auto unreachable = *net::URL::fromString(gone.url("/x.png"));
    gone.stop();

    auto button = std::make_shared<ui::Button>();
    std::optional<ns::Error> failure;
    int successes = 0;
    ButtonQuillane::setImageForState(
        button, ui::Control::Normal, net::URLRequest(unreachable), placeholder,
        [&](const std::optional<net::HTTPURLResponse>&, const ui::Image&) { ++successes; },
        [&](const ns::Error& error) { failure = error; });
    ASSERT_TRUE(runMainUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->code(), net::URLError::CannotConnectToHost);
    // The placeholder stays after a failed load.
    EXPECT_EQ(button->imageForState(ui::Control::Normal), placeholder);
    EXPECT_EQ(successes, 0);
}

}  // namespace
