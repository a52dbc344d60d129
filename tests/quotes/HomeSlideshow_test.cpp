// The home slideshow: the document read with the XML parser, the image
// cache swapped in whole, and the home tab's strip showing it.
#include "quotes/HomeSlideshow.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/PageControl.h"
#include "platform/uikit/Testing.h"
#include "platform/web/WebView.h"
#include "quotes/HomeView.h"
#include "shell/web/EMTopButViewController.h"
#include "tests/fakes/FakeContentServer.h"
#include "tests/quotes/ScreenTesting.h"

#include <fstream>
#include <sstream>

namespace {

// Covers the slideshow in two parts: a plain test hands text straight to the parser, and a fixture
// runs the whole load with the home tab on screen. There, load() asks the home tab to fetch the
// document from a fake server, and the tests then look at the cached image files, the stamp in the
// user defaults and the strip's buttons. Files and defaults outlast a test, so the fixture removes
// them at the end. Server replies are waited for, while timers move when a test advances the
// virtual clock.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HomeSlideshowTest, TheDocumentIsReadAsXmlValuesAndAll)
{
    // The first frame has an escaped ampersand and its attributes spread over two lines, the
    // second lacks highsrc, and the third lists its attributes in another order.
    auto document = HomeSlideshow::parse(R"(<?xml version="1.0"?>
<slideshow updatetime="2026-12-12 09:00">
  <frame lowsrc="http://c.test/a.png?x=1&amp;y=2" highsrc="http://c.test/a2.png" href="http://c.test/a" target="_self"
         title="第 一 张"/>
  <frame lowsrc="http://c.test/b.png" href="http://c.test/b" target="_blank" title="no highsrc"/>
  <frame title="三" target="_blank" href="#" highsrc="h" lowsrc="l"/>
</slideshow>)");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->updatetime, "2026-12-12 09:00");
    ASSERT_EQ(document->frames.size(), 2u);  // the frame without highsrc is left out
    EXPECT_EQ(ns::stringForKey(document->frames[0], "lowsrc"), "http://c.test/a.png?x=1&y=2");
    EXPECT_EQ(ns::stringForKey(document->frames[0], "title"), "第 一 张");
    // Index 1 is the document's third frame, since a dropped frame leaves no gap.
    EXPECT_EQ(ns::stringForKey(document->frames[1], "lowsrc"), "l");  // any attribute order

    // In order: no text, an unclosed tag, a wrong root, the right element nested under another
    // root, and a document type that declares an entity. The parser must return nothing for each,
    // even where the XML is well formed.
    for (const char* bad : { "", "<slideshow", "<frames/>", "<html><slideshow updatetime=\"1\"/></html>",
             "<!DOCTYPE s [<!ENTITY e \"x\">]><slideshow updatetime=\"&e;\"/>" })
        EXPECT_FALSE(HomeSlideshow::parse(bad)) << bad;
}

class HomeSlideshowScreenTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ns::Configuration::shared().set("contentServer.baseUrl", server.url(""));
        ns::Configuration::shared().set("home.reachabilityHost", "");
        // Never calls the completion, so a web page stays pending and no network is touched, yet
        // its address can still be checked. The returned cancel function has nothing to stop.
        ui::WebView::setFetcher([](const std::string&, ui::WebView::FetchCompletion) {
            return ui::WebView::CancelFetch([] {});
        });
        // The bytes are readable text, not real pictures, so a cached file can be traced to the
        // name it came from.
        for (const char* name : { "one.png", "two.png", "three.png" })
            server.setImage(name, std::string("bytes of ") + name);
        show(home);
    }
    void TearDown() override
    {
        ui::WebView::setFetcher(nullptr);
        // The tests reuse the stamp "v1". If it and the files stayed behind, the next test's load
        // would take its images as current and download nothing.
        std::filesystem::remove_all(HomeSlideshow::imageFolder());
        for (const char* key : { "STR", "updatetime", "ImageNumber" })
            ns::UserDefaults::standard().removeObjectForKey(key);
        ScreenTest::TearDown();
    }
    std::size_t imageGets() const
    {
        std::size_t count = 0;
        // Adds a bool per request, which counts 1 for an image path and 0 for the document.
        for (const auto& request : server.requests())
            count += request.path.starts_with("/slideshow/images/");
        return count;
    }
    // Runs the slideshow load and waits for the document to be handled.
    void load()
    {
        // Taken before the load starts, because the log still holds documents from earlier loads.
        // Once the count grows, the idle wait covers the image downloads and the swap that follow.
        std::size_t documents = server.requests("/slideshow/ios.xml").size();
        home->imageJudgmentAndLoad();
        ASSERT_TRUE(screentest::waitFor([&] { return server.requests("/slideshow/ios.xml").size() > documents; }));
        ASSERT_TRUE(testsupport::waitUntilIdle());
    }

    // The slideshow's timer and the screens' transitions move with advance().
    ns::ScopedVirtualClock clock;
    // Declared after the clock and before the home tab, so the home tab is destroyed first, while
    // both still exist.
    fakes::FakeContentServer server;
    std::shared_ptr<HomeView> home = std::make_shared<HomeView>();
};

TEST_F(HomeSlideshowScreenTest, ANewStampReplacesTheImagesOnlyWhenAllArrive)
{
    server.setSlideshow(server.slideshowFor("v1", { "one.png", "two.png" }));
    load();
    // Cached images are numbered from 1 in document order.
    EXPECT_EQ(fileText(HomeSlideshow::imagePath(1)), "bytes of one.png");
    EXPECT_EQ(fileText(HomeSlideshow::imagePath(2)), "bytes of two.png");
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("updatetime"), "v1");
    EXPECT_EQ(home->stripButtons().size(), 2u);
    EXPECT_FALSE(home->topButControl()->isHidden());

    // The same stamp downloads nothing, even with a file gone.
    std::filesystem::remove(HomeSlideshow::imagePath(2));
    std::size_t gets = imageGets();
    load();
    EXPECT_EQ(imageGets(), gets);

    // A new stamp with an image that fails keeps the previous images and
    // the previous stamp, so the next load tries again.
    server.setSlideshow(server.slideshowFor("v2", { "three.png", "missing.png" }));
    load();
    // three.png did arrive for v2, so finding one.png still in first place shows that a partial
    // set isn't swapped in.
    EXPECT_EQ(fileText(HomeSlideshow::imagePath(1)), "bytes of one.png");
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("updatetime"), "v1");
}

// Before any image is cached the strip shows the logo; a fetch that fails
// keeps it, and the first images replace it.
TEST_F(HomeSlideshowScreenTest, TheLogoFillsTheStripUntilTheFirstImagesArrive)
{
    // True only for the exact logo state: one button filling a 280 by 108 page, the logo loaded
    // under its name and not as a placeholder, and a content size of a single page so nothing can
    // scroll.
    auto showsLogo = [&] {
        if (home->stripButtons().size() != 1)
            return false;
        const auto& logo = *home->stripButtons()[0];
        ui::Image image = logo.backgroundImageForState(ui::Button::Normal);
        return logo.frame() == ui::Rect(0, 0, 280, 108) && image.name() == "home_iphone5_logo2.png"
            && !image.isPlaceholder() && home->topScrollView()->contentSize() == ui::Size { 280, 108 };
    };
    // With no slideshow set, the document fetch fails, which also raises the alert expected below.
    server.setSlideshow(std::nullopt);
    load();
    EXPECT_TRUE(showsLogo());
    ASSERT_TRUE(ui::testing::topAlert());
    // Closes the alert and lets a second of virtual time pass before the window is written as a
    // picture.
    ui::testing::topAlert()->dismissWithClickedButtonIndex(0, false);
    ns::RunLoop::main().advance(1);
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("HomeView-slideshow-logo.png")));

    server.setSlideshow(server.slideshowFor("v1", { "one.png", "two.png" }));
    load();
    EXPECT_EQ(home->stripButtons().size(), 2u);
    EXPECT_FALSE(showsLogo());
}

TEST_F(HomeSlideshowScreenTest, TapsOpenTheImagesPageAndAFailedFetchSaysSo)
{
    server.setSlideshow(server.slideshowFor("v1", { "one.png", "two.png" }));
    load();
    // The argument counts from 1, so 2 opens two.png.
    home->topButAction(2);
    ns::RunLoop::main().advance(1);
    auto page = std::dynamic_pointer_cast<EMTopButViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->webView()->url(), "http://slide.test/two.png");
    EXPECT_EQ(ns::stringForKey(home->returnButDict(), "title"), "two.png");
    navigation->popToRootViewController(false);

    // One slideshow timer steps the strip every 5 seconds.
    double x = home->topScrollView()->contentOffset().x;
    ns::RunLoop::main().advance(HomeView::kSlideshowInterval);
    EXPECT_EQ(home->topScrollView()->contentOffset().x, x == 280 ? 0 : x + 280);

    // The fetch fails after a successful load this time, and the user must still be told.
    server.setSlideshow(std::nullopt);
    load();
    auto alert = ui::testing::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "请检查网络是否连接！");
}

}  // namespace
