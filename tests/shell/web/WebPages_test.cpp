// The in-app web pages: what each loads, its title, and how it goes back.
#include "AFLib/AFDbManager.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"
#include "shell/AdvertPage.h"
#include "shell/AppAdvert.h"
#include "shell/AppServices.h"
#include "shell/SharedActions.h"
#include "shell/web/ActivityWebView.h"
#include "shell/web/BRMDownloadController.h"
#include "shell/web/EMJiaoyiCL.h"
#include "shell/web/EMTopButViewController.h"
#include "shell/web/EMViewAbout.h"
#include "shell/web/EMViewFWTK.h"
#include "shell/web/EMViewGNJS.h"
#include "shell/web/EMViewKaihu.h"
#include "shell/web/EMViewYuyuekaihu.h"
#include "shell/web/LoadWebviewController.h"
#include "shell/web/NoticeWebView.h"
#include "shell/web/QVBbsView.h"
#include "shell/web/QVExpertsView.h"
#include "shell/web/QVGoldTradeView.h"
#include "shell/web/QVInvestAndConsumeView.h"
#include "shell/web/QVTopInfoView.h"
#include "shell/web/TAWebView.h"
#include "shell/web/VEVazuzoAdvert.h"
#include "shell/web/apnsWebView.h"
#include "shell/web/mingleView.h"
#include "shell/web/zhuanjiayuyueView.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/PortPlan.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/PngPath.h"
#include "tests/support/standins/RecordingStats.h"
#include "tests/support/standins/StandInServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Puts the web pages into a real window and checks the address, title, scaling, spinner and back
// button of what comes up. SetUp replaces the web view's fetcher with one that answers at once, so
// most tests need no server; the test of failed loads removes it and talks to a local one. Tests
// usually go through push(), which builds a new navigation stack and waits for the main loop to
// settle before anything is read. The configuration, the fetcher, the services and the advert
// records are process-wide, so a test that changes one relies on TearDown or on its own last lines
// to put it back.
class WebPagesTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        // Has to be set before the window takes its frame from the screen bounds below; the
        // expected web view height of 568 - 64 = 504 rests on it.
        ns::Configuration::shared().set("device.screenHeight", 568);
        ns::Configuration::shared().set("productSite.baseUrl", "http://site.test");
        StandInServices::installMissing(AppServices::shared());
        // Advert records are shared by the whole process; the advert button test expects the
        // button to start hidden, so no record may be left over.
        AFDbManager::dbManager()->appAdvertDeleteAllData();
        // Pages answer at once with their address; nothing leaves the machine.
        ui::WebView::setFetcher([](const std::string& url, ui::WebView::FetchCompletion done) {
            // Completes inside the call, before the cancel function is even returned, which is why
            // that function has nothing to do. The page body is the address itself.
            done(ui::WebView::Page { "<p>" + url + "</p>", "text/html", "utf-8" }, ns::Error {});
            return ui::WebView::CancelFetch([] {});
        });
        window->setFrame(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The screens leave the window before the fetcher and the services are taken away, so
        // nothing on show is left to use them.
        window->setRootViewController(nullptr);
        ui::WebView::setFetcher(nullptr);
        AppServices::resetShared();
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
    }
    // Shows `screen` pushed over a root screen.
    void push(const std::shared_ptr<ui::ViewController>& screen)
    {
        // Each call starts a new stack of two, a plain root and the screen, and replaces the one
        // before; pointers into the old stack's controllers stay valid only if the test holds
        // them.
        navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
        navigation->pushViewController(screen, false);
        // A failed ASSERT returns from this helper only: the test is marked as failed, but its
        // body carries on after the call.
        ASSERT_TRUE(testsupport::waitUntilIdle());
    }
    // The marker text makes a page without a web view fail the comparison with a readable message
    // instead of dereferencing null.
    static std::string loaded(WebPageScreen& page) { return page.webView() ? page.webView()->url() : "<no web view>"; }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(WebPagesTest, EveryProductSitePageLoadsItsAddressAndTitle)
{
    // One row per flag. Flags 3 and 8 are the two that hide the back button, 13 shows the title
    // and address given from outside, and 14 has neither.
    struct Case {
        int flag;
        const char* title;
        const char* url;
        bool backShown;
    } cases[] = {
        { 0, "喊单直播", "http://site.test/varnpost/windex/333.html", true },
        { 1, "两仪线", "http://site.test/index.php?m=wap&a=lyx", true },
        { 2, "模拟交易", "http://site.test/index.php?m=wap&a=mnjy", true },
        { 3, "交易策略", "http://site.test/index.php?m=wap&a=jycl", false },
        { 4, "交易内参", "http://site.test/index.php?m=wap&a=listjync&typeid=17", true },
        { 5, "金牌研报", "http://site.test/index.php?m=wap&a=listjpyb&typeid=6", true },
        { 6, "投资宝典", "http://site.test/index.php?m=wap&a=tzbd", true },
        { 7, "黄金分割", "http://site.test/index.php?m=wap&a=hjfg", true },
        { 8, "预约开户", "http://site.test/index.php?m=wap&a=yykh", false },
        { 9, "客户服务", "http://site.test/index.php?m=wap&a=gywm", true },
        { 10, "风险提示", "http://site.test/index.php?m=wap&a=fxts", true },
        { 11, "关于我们", "http://site.test/index.php?m=wap&a=gywma", true },
        { 12, "压力支撑", "http://site.test/index.php?m=wap&a=ylzc", true },
        { 13, "广告 / 页", "http://ads.test/x?a=1", true },
        { 14, "", "", true },
    };
    for (const Case& c : cases) {
        auto page = std::make_shared<EMViewKaihu>();
        page->setFlag(c.flag);
        // Given for every flag, not just 13, so the table also proves that the other flags ignore
        // both values.
        page->setViewTitle("广告 / 页");
        page->setViewUrl("http://ads.test/x?a=1");
        push(page);
        EXPECT_EQ(page->titleLabel()->text(), c.title) << c.flag;
        EXPECT_EQ(page->webView()->url(), c.url) << c.flag;
        EXPECT_TRUE(page->webView()->scalesPageToFit());
        // The button reports hidden while the table says shown, hence the negation.
        EXPECT_EQ(!page->backButton()->isHidden(), c.backShown) << c.flag;
        // Loaded pages stop the spinner; a page without an address keeps it.
        EXPECT_EQ(page->indicator()->isAnimating(), *c.url == '\0') << c.flag;
        // Pushed outside a tab bar the web view keeps its laid-out frame.
        EXPECT_EQ(page->webView()->frame().height(), 568 - 64) << c.flag;
    }
}

TEST_F(WebPagesTest, InsideTheTabBarTheProductSitePageReachesDownToTheBar)
{
    auto page = std::make_shared<EMViewKaihu>();
    page->setFlag(EMViewKaihu::kStrategyPage);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ page });
    window->setRootViewController(tabs);
    // Asking for the view makes the page build it, so that the web view exists before the layout
    // pass and the reads below.
    page->view();
    window->layoutIfNeeded();
    // Converting to a null view gives window coordinates, so this rectangle and the tab bar's can
    // be compared although they lie in different view trees.
    ui::Rect web = page->webView()->convertRect(page->webView()->bounds(), nullptr);
    EXPECT_EQ(web.width(), 320);
    EXPECT_EQ(web.minY(), 64);
    // Measured against the bar's own top edge, so the check holds whatever height the bar has.
    EXPECT_EQ(web.maxY(), tabs->tabBar()->convertRect(tabs->tabBar()->bounds(), nullptr).minY());
}

TEST_F(WebPagesTest, TheWebTabsShowTheFailureMessageAndLoadAgainOnceTheSiteAnswers)
{
    ui::WebView::setFetcher(nullptr);  // over loopback to a real server
    // Started only to obtain a port, then stopped: the configured address stays valid in form
    // while nothing answers on it, so the loads fail.
    auto site = std::make_unique<fakes::FakeHttpServer>();
    const int port = site->port();
    ns::Configuration::shared().set("productSite.baseUrl", site->url(""));
    site->stop();

    auto strategy = std::make_shared<EMViewKaihu>();
    strategy->setFlag(EMViewKaihu::kStrategyPage);
    auto account = std::make_shared<EMViewYuyuekaihu>();
    auto tabs = std::make_shared<ui::TabBarController>();
    // The plain controller takes index 0, the tab selected at first, so neither web page is in
    // front until the loop below selects it.
    tabs->setViewControllers({ std::make_shared<ui::ViewController>(), strategy, account });
    window->setRootViewController(tabs);
    // Collects the texts the web view really draws, in drawing order. Comparing the whole list
    // proves that the failure message stands alone, which a search for it would not.
    auto drawn = [](WebPageScreen& page) {
        std::vector<std::string> texts;
        for (const auto& operation : ui::testing::record(*page.webView())->operations(cg::Operation::Kind::DrawText))
            texts.push_back(operation.layout->text());
        return texts;
    };
    // Loads finish through the main loop, so the page text is polled until it contains the wanted
    // part or the wait times out.
    auto shows = [](WebPageScreen& page, const std::string& text) {
        return testsupport::waitFor([&] { return page.webView()->pageText().find(text) != std::string::npos; });
    };

    // With the site stopped each tab shows the app's failure message, not
    // its address, and no spinner.
    for (auto [index, page] : { std::pair<std::size_t, WebPageScreen*> { 2, account.get() }, { 1, strategy.get() } }) {
        // The order matters: index 2 goes first and 1 last, which leaves the strategy page
        // selected for the tap further down.
        tabs->setSelectedIndex(index);
        ASSERT_TRUE(page->webView());
        ASSERT_TRUE(testsupport::waitFor([&] { return page->webView()->loadFailed(); })) << index;
        EXPECT_EQ(drawn(*page), std::vector<std::string> { AppViewController::kNetworkFailure }) << index;
    }
    EXPECT_FALSE(strategy->indicator()->isAnimating());

    // The site back on the same port: a tap on the shown tab loads it (the
    // spinner turns meanwhile), the other loads when it comes to the front.
    fakes::PortPlan::prefer({ port });
    // The new server is built before the old object is destroyed, so it depends on stop() having
    // given up the port already. The configured address still names that port.
    site = std::make_unique<fakes::FakeHttpServer>();
    // The port is only a preference, and on another one the pages would go on failing for the
    // wrong reason, so the test ends here if it was not granted.
    ASSERT_EQ(site->port(), port);
    // Echoes the query, so the text of a loaded page tells which address was asked for. The reply
    // is held until release(), which gives the spinner check a load that is still under way.
    site->on("GET", "/index.php", [](const fakes::FakeHttpServer::Request& request) {
        return fakes::FakeHttpServer::Reply("<p>page " + request.query + "</p>")
            .type("text/html; charset=utf-8")
            .holdAt(0);
    });
    ASSERT_TRUE(ui::testing::tap(strategy->webView()));
    EXPECT_TRUE(testsupport::waitFor([&] { return strategy->indicator()->isAnimating(); }));
    site->release();
    EXPECT_TRUE(shows(*strategy, "a=jycl"));
    EXPECT_FALSE(strategy->indicator()->isAnimating());
    // Counts the message instead of comparing the list, since the loaded page draws texts of its
    // own.
    EXPECT_EQ(std::ranges::count(drawn(*strategy), AppViewController::kNetworkFailure), 0);
    tabs->setSelectedIndex(2);
    EXPECT_TRUE(shows(*account, "a=yykh"));
    EXPECT_FALSE(account->webView()->loadFailed());
}

TEST_F(WebPagesTest, TheBackButtonsGoWhereEachPageSays)
{
    // The product-site page goes back to the root, however deep it is.
    auto page = std::make_shared<EMViewKaihu>();
    page->setFlag(0);
    // Makes two controllers, and the page becomes the third. A plain pop would leave two, so the
    // single one left after the tap proves the return to the root.
    push(std::make_shared<ui::ViewController>());
    navigation->pushViewController(page, false);
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    ASSERT_TRUE(ui::testing::tap(*page->backButton()));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // The advert page pops when pushed and dismisses when presented.
    auto advert = std::make_shared<VEVazuzoAdvert>();
    advert->initDataWithData({ { "key", "K" }, { "title", "T" }, { "url", "http://ads.test/k" } }, 1);
    push(advert);
    ASSERT_TRUE(ui::testing::tap(ui::testing::findByText(advert->view(), "返回")));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The same object is set up again, now with the modal origin; this argument, not the record,
    // is what differs between the two halves.
    advert->initDataWithData({ { "key", "K" }, { "title", "T" }, { "url", "http://ads.test/k" } },
        VEVazuzoAdvert::kFromModal);
    navigation->presentViewController(advert, false);
    EXPECT_EQ(navigation->presentedViewController(), advert);
    ASSERT_TRUE(ui::testing::tap(ui::testing::findByText(advert->view(), "返回")));
    // The dismissal may need turns of the main loop to finish, so the loop runs until the
    // presented controller is gone, with 2 as the limit.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return !navigation->presentedViewController(); }, 2));
    // Leaving empties the page.
    EXPECT_EQ(advert->webView()->content(), "");
}

TEST_F(WebPagesTest, TheAdvertPageShowsItsRecordOrTheLiveAnalysisPage)
{
    ns::Configuration::shared().set("adPartner.baseUrl", "http://partner.test");
    // Installed before the page is shown, so that the event sent for the record can be read back
    // below.
    auto stats = std::make_shared<RecordingStats>();
    AppServices::shared().setStats(stats);
    auto advert = std::make_shared<VEVazuzoAdvert>();
    // With this key alone, and no record, the page supplies its own title and builds the address
    // on the partner base address set above.
    advert->initDataWithAdvertKey(VEVazuzoAdvert::kLiveAnalysisKey, 1);
    push(advert);
    EXPECT_EQ(advert->titleLabel()->text(), "实时解盘");
    EXPECT_EQ(advert->webView()->url(), "http://partner.test/web/M_AdReg.aspx?kind=qvcjappssjp");

    // Kept and shown again with a record, it loads the record's page.
    navigation->popViewController(false);
    // The test's pointer keeps the popped page alive, so this covers a page whose view already
    // exists: the new record has to replace the earlier title and address.
    advert->initDataWithData({ { "key", "ADVERT_X" }, { "title", "某广告" }, { "url", "http://ads.test/x" } }, 1);
    navigation->pushViewController(advert, false);
    EXPECT_EQ(advert->titleLabel()->text(), "某广告");
    EXPECT_EQ(advert->webView()->url(), "http://ads.test/x");
    auto event = stats->calls.last("event");
    ASSERT_TRUE(event);
    // The whole argument list is compared: the event carries the record's key and nothing else.
    EXPECT_EQ(event->args, std::vector<std::string> { "ADVERT_X" });
}

TEST_F(WebPagesTest, TheOtherPagesLoadTheirAddresses)
{
    // Base addresses are set before the pages that use them are shown. Each server gets a host of
    // its own, so a page reading the wrong setting fails on the host.
    auto& settings = ns::Configuration::shared();
    settings.set("linkServer.baseUrl", "http://link.test");
    settings.set("analystSite.baseUrl", "http://analyst.test");
    settings.set("answerServer.baseUrl", "http://answer.test:8080");
    settings.set("adPartner.baseUrl", "http://partner.test");
    auto apns = std::make_shared<apnsWebView>();
    apns->setTitleText("推送");
    apns->setUrlString("http://push.test/p");
    settings.set("contentServer.baseUrl", "http://content.test");
    settings.set("toolsServer.baseUrl", "http://tools.test");
    auto topButton = std::make_shared<EMTopButViewController>();
    // The slashes in this title are there on purpose: the check at the end expects the page to
    // show it without them.
    topButton->setRecord({ { "title", "图/片/页" }, { "href", "http://slide.test/1" } });
    auto activity = std::make_shared<ActivityWebView>();
    activity->setTitleString("活动");
    activity->setUrlString("http://activity.test/a");
    auto notice = std::make_shared<NoticeWebView>();
    notice->initData({ { "title", "公告" }, { "content_html", "http://notice.test/n" } });
    // Only the notification page and the activity page expect scaling to be off; both take their
    // title and address straight from the caller.
    struct Case {
        std::shared_ptr<WebPageScreen> page;
        const char* url;
        bool scales;
    } cases[] = {
        { std::make_shared<EMViewYuyuekaihu>(), "http://site.test/index.php?m=wap&a=yykh", true },
        { std::make_shared<QVBbsView>(), "http://link.test/?linkid=25&referer=t1016", true },
        { std::make_shared<QVGoldTradeView>(), "http://analyst.test/index/livetrade/mobile/analyst_list.html", true },
        { std::make_shared<QVExpertsView>(), "http://answer.test:8080/Index.aspx", true },
        { std::make_shared<TAWebView>(), "http://partner.test/web/M_AdReg.aspx?kind=qvcjappssjp", true },
        { apns, "http://push.test/p", false },
        { notice, "http://notice.test/n", true },
        { std::make_shared<EMJiaoyiCL>(), "http://link.test/?linkid=27&referer=t1013", true },
        { std::make_shared<zhuanjiayuyueView>(), "http://link.test/?linkid=28&referer=t1024", true },
        { std::make_shared<mingleView>(), "http://link.test/?linkid=26", true },
        { std::make_shared<EMViewFWTK>(), "http://content.test/agreement", true },
        { std::make_shared<EMViewGNJS>(), "http://content.test/intro", true },
        { std::make_shared<QVInvestAndConsumeView>(), "http://tools.test/MobileToolCalculator/index.html", true },
        { topButton, "http://slide.test/1", true },
        { activity, "http://activity.test/a", false },
        // Without a record: no title and no page.
        { std::make_shared<QVTopInfoView>(), "", true },
    };
    for (const Case& c : cases) {
        push(c.page);
        EXPECT_EQ(loaded(*c.page), c.url);
        EXPECT_EQ(c.page->webView()->scalesPageToFit(), c.scales) << c.url;
    }
    // Leaving the notice empties its page.
    push(notice);
    // The loop replaced the stack that held the notice, so it was pushed once more to be left by
    // an ordinary pop.
    navigation->popViewController(false);
    EXPECT_EQ(notice->webView()->content(), "");
    EXPECT_EQ(apns->titleLabel()->text(), "推送");
    // "图/片/页" becomes "图片页": this page drops slashes, while EMViewKaihu shows "广告 / 页" as given.
    EXPECT_EQ(topButton->titleLabel()->text(), "图片页");
    EXPECT_EQ(activity->titleLabel()->text(), "活动");
}

TEST_F(WebPagesTest, TheDownloadAndAboutScreensOpenTheirPages)
{
    ns::Configuration::shared().set("linkServer.baseUrl", "http://link.test");
    ns::Configuration::shared().set("contentServer.baseUrl", "http://content.test");
    auto downloads = std::make_shared<BRMDownloadController>();
    push(downloads);
    // Button tags are paired with the links they open: 10 leads to linkid 50 and 11 to linkid 49.
    for (auto [tag, url] : { std::pair { 10, "http://link.test/?linkid=50" }, { 11, "http://link.test/?linkid=49" } }) {
        auto button = downloads->view()->viewWithTag(tag);
        // The null check comes first, so a missing button fails with its tag instead of being
        // dereferenced.
        ASSERT_TRUE(button && ui::testing::tap(*button)) << tag;
        auto page = std::dynamic_pointer_cast<LoadWebviewController>(navigation->topViewController());
        ASSERT_TRUE(page) << tag;
        EXPECT_EQ(page->webView()->url(), url);
        // Brings the download screen back to the front, so the next tag is tapped on it and the
        // next page read is a new one.
        navigation->popViewController(false);
    }

    auto about = std::make_shared<EMViewAbout>();
    push(about);
    // The expected text is a literal, so it has to follow any change of the version shown.
    EXPECT_EQ(about->versionLab()->text(), "当前版本 V1.0.1");
    // Calls the selection handler directly, without a tap. In section 0, row 0 opens the
    // introduction and row 1 the agreement.
    about->didSelectRow(*about->tableView(), { 0, 0 });
    EXPECT_TRUE(std::dynamic_pointer_cast<EMViewGNJS>(navigation->topViewController()));
    navigation->popViewController(false);
    about->didSelectRow(*about->tableView(), { 0, 1 });
    EXPECT_TRUE(std::dynamic_pointer_cast<EMViewFWTK>(navigation->topViewController()));
}

TEST_F(WebPagesTest, TheAnalystAdvertButtonFollowsTheAdvertConfiguration)
{
    // The shared advert page, recording what it is shown.
    struct RecordingAdvert : ui::ViewController, AdvertPage {
        std::vector<ns::Value> shown;
        void initDataWithData(const ns::Value& record, int) override { shown.push_back(record); }
    };
    auto advert = std::make_shared<RecordingAdvert>();
    const std::vector<ns::Value>& shown = advert->shown;
    auto page = std::make_shared<QVExpertsView>();
    push(page);
    // Comes after push(), because the manager takes the navigation controller that push() creates.
    // The lambda returns the same advert every time, so its records and its place on the stack can
    // be checked.
    SharedActions::setManager(std::make_shared<SharedActions>(
        navigation, [&] { return advert; }, nullptr));
    EXPECT_TRUE(page->advertBut()->isHidden());
    EXPECT_EQ(page->title(), "");

    // Once a record exists, the button shows it the next time the page
    // comes to the front, and hands it on when tapped.
    AFDbManager::dbManager()->appAdvertInsertDataWithKindKind("app_finance", "ADVERT_ANSWER", "问答广告",
        "http://ads.test/answer", ns::Value(), "");
    // Covering the page and uncovering it again brings it to the front a second time, which is
    // when it looks for its record.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    navigation->popViewController(false);
    EXPECT_FALSE(page->advertBut()->isHidden());
    EXPECT_EQ(page->advertBut()->titleForState(ui::Button::Normal), "问答广告");
    ASSERT_TRUE(ui::testing::tap(*page->advertBut()));
    // Exactly one record, so a single tap does not open the advert twice.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(ns::stringForKey(shown[0], "url"), "http://ads.test/answer");
    EXPECT_EQ(navigation->topViewController(), advert);
    // The manager outlives the test, and its lambda refers to the local advert, so it is removed
    // before that variable goes out of scope.
    SharedActions::setManager(nullptr);
    AFDbManager::dbManager()->appAdvertDeleteAllData();
}

TEST_F(WebPagesTest, RenderedPagesForPeopleToLookAt)
{
    // An ordinary run is reported as skipped; the test checks no pixels, only that the file could
    // be written.
    if (!std::getenv("BRENMOOR_PNG_DIR"))
        GTEST_SKIP() << "set BRENMOOR_PNG_DIR to write the PNGs";
    auto page = std::make_shared<EMViewKaihu>();
    page->setFlag(6);
    push(page);
    ASSERT_TRUE(ui::testing::writePNG(*window, testsupport::pngPath("EMViewKaihu.png")));
}

}  // namespace
