// The app wall and the activity page against the fake mobile site: the
// banner geometry, records outside the iphone version, split titles, the
// activity page with 0, 1 and 2 activities, links through the URL opener,
// and the site's failures.
#include "shell/QVAdvertView.h"
#include "shell/web/ActivityWebView.h"
#include "shell/web/Huodong.h"

#include "platform/services/URLOpener.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Testing.h"
#include "platform/web/WebView.h"
#include "tests/fakes/FakeMobileSite.h"
#include "tests/quotes/ScreenTesting.h"

namespace {

using screentest::waitFor;
using Fault = fakes::FakePeer::Fault;

// The banner images: the wall's own image views, not those inside buttons.
std::vector<std::shared_ptr<ui::ImageView>> bannerImages(const QVAdvertView& wall)
{
    // The views come out in subview order, which the tests rely on when they compare positions as
    // a list and pick images by index.
    std::vector<std::shared_ptr<ui::ImageView>> out;
    for (const auto& view : wall.imgScrollView()->subviews())
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view))
            out.push_back(image);
    return out;
}

// Each test gets its own fake site, and the helpers load it with a document before a screen is
// shown, because the screen's request goes out after that. The helpers then wait on the site's
// request log together with the screen's own state, so the checks run on a finished load. What a
// tap opens is read back from the shared URLOpener or from the navigation stack, so the opener is
// reset on both sides of a test.
class AppWallTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The address has to be in the configuration before a screen is built and shown, or its
        // requests would not reach the fake.
        ns::Configuration::shared().set("mobileSite.baseUrl", site.url(""));
        svc::URLOpener::resetShared();
        // The activities' pages are not fetched.
        ui::WebView::setFetcher(
            [](const std::string&, ui::WebView::FetchCompletion) { return ui::WebView::CancelFetch([] {}); });
    }

    void TearDown() override
    {
        // The fetcher is global to WebView, so the stub that never completes has to be taken out
        // again for later tests.
        ui::WebView::setFetcher(nullptr);
        svc::URLOpener::resetShared();
        ScreenTest::TearDown();
    }

    std::shared_ptr<QVAdvertView> showWall(const std::string& xml)
    {
        site.setAppWall(xml);
        auto wall = std::make_shared<QVAdvertView>();
        // The request log keeps growing within a test, so the count is taken before the wall is
        // shown. A second wall in the same test then waits for its own request, not for the first
        // wall's.
        std::size_t before = site.requests("/ios/ad.xml").size();
        show(wall);
        // Both halves are needed: a wall that has not started yet may also report that it is not
        // loading, and a logged request does not mean its answer has been handled.
        EXPECT_TRUE(waitFor([&] { return site.requests("/ios/ad.xml").size() > before && !wall->isLoading(); }));
        return wall;
    }

    std::shared_ptr<Huodong> showActivities(std::size_t count)
    {
        site.setActivities(fakes::FakeMobileSite::activitiesXml(count, site.url("/img"), "https://act.example"));
        auto page = std::make_shared<Huodong>();
        show(page);
        // With a count of 0 the titles match from the start, so the logged request is what makes
        // the wait real. That works because the loop over counts starts with 0, while the log
        // holds no such request yet.
        EXPECT_TRUE(waitFor([&] { return !site.requests("/actity/nolb.xml").empty() && page->skipPageTitles().size() == count; }));
        EXPECT_TRUE(testsupport::waitUntilIdle());
        return page;
    }

    // As a member, the site exists before SetUp asks for its address and outlives TearDown.
    fakes::FakeMobileSite site;
};

TEST_F(AppWallTest, BannersAreHalfTheirImageCentredWithAMinimumHeight)
{
    struct Case {
        std::string xml;
        std::vector<double> imageYs;
        double imageX;
        double contentHeight;
    };
    // Gives every banner the same declared size, and the index makes the link and EventID differ.
    // The layout is worked out from these declared sizes, as the image address "x" leads to no
    // picture.
    auto banners = [](int count, int width, int height) {
        std::string xml = "<advertise><version name=\"iphone\">";
        for (int i = 0; i < count; ++i)
            xml += "<a><title>应用</title><imageurl>x</imageurl><itunesurl>https://s.example/" + std::to_string(i)
                + "</itunesurl><imagewidth>" + std::to_string(width) + "</imagewidth><imageheight>"
                + std::to_string(height) + "</imageheight><EventID>" + std::to_string(i) + "</EventID></a>";
        return xml + "</version></advertise>";
    };
    // A 640x200 image becomes 320x100 and fills the 320-wide screen, so x is 0. Its 100 plus 40
    // above and below is 180, which is raised to the minimum of 416. A 600x160 image becomes
    // 300x80, so x is (320 - 300) / 2 = 10. Each takes 80 + 80 = 160, giving tops of 40, 200 and
    // 360 and a height of 3 * 160 = 480.
    const Case cases[] = { { banners(1, 640, 200), { 40 }, 0, 416 }, { banners(3, 600, 160), { 40, 200, 360 }, 10, 480 } };
    for (const Case& c : cases) {
        auto wall = showWall(c.xml);
        auto images = bannerImages(*wall);
        std::vector<double> ys;
        for (const auto& image : images)
            ys.push_back(image->frame().origin.y);
        EXPECT_EQ(ys, c.imageYs);
        EXPECT_EQ(images.front()->frame().origin.x, c.imageX);
        EXPECT_EQ(wall->imgScrollView()->contentSize().height, c.contentHeight);
    }
}

TEST_F(AppWallTest, ReadsOnlyIphoneRecordsJoinsSplitTitlesAndOpensWebStorePages)
{
    auto wall =
        showWall("<advertise><version name=\"android\"><a><title>安卓</title><imagewidth>640</imagewidth>"
                 "<EventID>9</EventID></a></version><version name=\"iphone\"><a><title>金价&amp;行情</title>"
                 "<imageurl>http://img.example/a.png</imageurl><itunesurl>https://store.example/app1</itunesurl>"
                 "<imagewidth>640</imagewidth><imageheight>200</imageheight><EventID>1</EventID></a>"
                 "<a><title>本地</title><itunesurl>file:///etc/passwd</itunesurl><imagewidth>640</imagewidth>"
                 "<imageheight>200</imageheight><EventID>2</EventID></a>"
                 "<a><title>商店</title><itunesurl>itms-apps://store.example/app3</itunesurl>"
                 "<imagewidth>640</imagewidth><imageheight>200</imageheight><EventID>3</EventID></a>"
                 "</version></advertise>");
    // Three of the four records remain, as the android one is dropped. The size is asserted first
    // because the next line indexes the array.
    ASSERT_EQ(wall->rootArray().size(), 3u);
    EXPECT_EQ(ns::stringForKey(wall->rootArray()[0], "title"), "金价&行情");
    auto images = bannerImages(*wall);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0]->frame(), (ui::Rect { 0, 40, 320, 100 }));
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("QVAdvertView.png")));

    // Records without an imageurl still get a button, so all three links can be tried.
    auto buttons = ui::testing::findAllOfClass<ui::Button>(wall->imgScrollView());
    ASSERT_EQ(buttons.size(), 3u);
    for (const auto& button : buttons)
        wall->imgButtonClick(*button);
    // A store link goes the store's way, a web link the web's.
    EXPECT_EQ(svc::URLOpener::shared().opened(),
        (std::vector<std::string> { "https://store.example/app1", "itms-apps://store.example/app3" }));
    EXPECT_EQ(svc::URLOpener::shared().refused(), (std::vector<std::string> { "file:///etc/passwd" }));
}

TEST_F(AppWallTest, WallFailuresEndTheSpinnerWithAnEmptyWall)
{
    // The first two faults spoil a document that does hold two banners, so an empty wall comes
    // from the fault. The last case is a sound answer with an empty body. That the spinner ends is
    // checked inside showWall, which waits for isLoading to turn false.
    for (Fault fault : { Fault::Fail, Fault::Garbage, Fault::None }) {
        site.setFault(fault);
        auto wall = showWall(fault == Fault::None ? "" : fakes::FakeMobileSite::appWallXml(2, "http://i", "https://s"));
        EXPECT_TRUE(wall->rootArray().empty());
        EXPECT_TRUE(wall->imgScrollView()->subviews().empty() || wall->imgScrollView()->contentSize().height == 0);
    }
}

TEST_F(AppWallTest, ActivityPageShowsWhatThereIsAndOpensWebLinksInTheApp)
{
    for (std::size_t count : { 0u, 1u, 2u }) {
        SCOPED_TRACE(count);
        auto page = showActivities(count);
        EXPECT_EQ(page->images().size(), count);
        std::vector<std::string> shown;
        // Both buttons are clicked whatever the count. A button without an activity must push
        // nothing: the top controller is then still the page, the cast gives null and nothing is
        // recorded. With a count of 1, shown holds just the entry for activity1.
        for (auto click : { &Huodong::button1Click, &Huodong::button2Click }) {
            ((*page).*click)();
            ASSERT_TRUE(testsupport::waitUntilIdle());
            if (auto opened = std::dynamic_pointer_cast<ActivityWebView>(navigation->topViewController())) {
                shown.push_back(opened->pageTitle() + " " + opened->pageUrl());
                // Popped without animation so that the second click starts from the activity page
                // again.
                navigation->popViewController(false);
            }
        }
        std::vector<std::string> expected;
        for (std::size_t i = 1; i <= count; ++i)
            expected.push_back(
                "活动" + std::to_string(i) + " https://act.example/activity" + std::to_string(i) + ".html");
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(svc::URLOpener::shared().opened().empty()) << "nothing leaves the app";
    }
    // Only web addresses open.
    site.setActivities("<a href=\"file:///etc/passwd\" title=\"本地\"/>");
    auto page = std::make_shared<Huodong>();
    show(page);
    ASSERT_TRUE(waitFor([&] { return page->linkAddresses().size() == 1; }));
    page->button1Click();
    EXPECT_FALSE(page->activityPage());
}

TEST_F(AppWallTest, ActivityFailuresLeaveThePageEmpty)
{
    site.setFault(Fault::Fail);
    site.setActivities(fakes::FakeMobileSite::activitiesXml(2, "http://i", "https://a"));
    auto page = std::make_shared<Huodong>();
    show(page);
    // A failed load gives no titles to wait for, so the logged request is the signal, and the idle
    // wait lets the failure be handled before the page is checked.
    ASSERT_TRUE(waitFor([&] { return !site.requests("/actity/nolb.xml").empty(); }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_TRUE(page->images().empty());
    page->button1Click();
    EXPECT_TRUE(svc::URLOpener::shared().opened().empty());
}

}  // namespace
