// The home tab: the advert strip from the product site's list, its
// stepping and taps, the feature grid and the push routing.
#include "quotes/HomeView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/libs/http/Reachability.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilityManualSource.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PageControl.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Testing.h"
#include "platform/web/WebView.h"
#include "quotes/MarketSelfView.h"
#include "quotes/QVCalendarView.h"
#include "shell/AccountScreens.h"
#include "shell/web/BRMDownloadController.h"
#include "shell/web/EMJiaoyiCL.h"
#include "shell/web/EMViewKaihu.h"
#include "shell/web/QVBbsView.h"
#include "shell/web/QVExpertsView.h"
#include "shell/web/QVGoldTradeView.h"
#include "shell/web/TAWebView.h"
#include "shell/web/apnsWebView.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakeMobileSite.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/standins/PlaceholderAccountScreens.h"
#include "tests/support/standins/PlaceholderScreen.h"

#include <set>

namespace {

using net::ReachabilityFlag;
using screentest::waitFor;

// Runs the home tab inside a five-tab bar at the root of the navigation stack, with reachability,
// the product site and web fetching under the tests' control. Setting the Reachable flag makes the
// tab post for the advert list, build a strip button per frame and step the strip on a timer.
// Strip taps, grid buttons and pushed types then end in a pushed screen, a selected tab or an
// address handed to the URL opener. Server replies arrive in real time and are waited for, while
// timers and transitions run only as the virtual clock is advanced.
class HomeViewTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Installed before the home tab is shown, so the tab's watcher gets its flags from here.
        // No flag is set yet, so the strip stays unloaded until a test sets Reachable.
        net::ReachabilitySource::install(reachability);
        ns::Configuration::shared().set("productSite.baseUrl", site.url(""));
        // The calendar the grid opens loads its day here: a failed load would
        // put its network alert over the grid whenever it lands while the
        // calendar is on top.
        ns::Configuration::shared().set("mobileSite.baseUrl", mobile.url(""));
        ns::Configuration::shared().set("home.reachabilityHost", "home.test");
        svc::URLOpener::resetShared();
        // Never completes a fetch: pages keep the address they were given without touching the
        // network.
        ui::WebView::setFetcher([](const std::string&, ui::WebView::FetchCompletion) {
            return ui::WebView::CancelFetch([] {});
        });
        // One advert for each outcome of a tap: _blank leaves the app, _self opens a page inside
        // it, and "#" does nothing. The pictures point at a loopback port where no server of the
        // tests listens; the one test about pictures sets its own list.
        site.setAdverts({
            { { "lowsrc", "http://127.0.0.1:1/a.png" }, { "href", "http://ads.test/out" }, { "target", "_blank" },
                { "title", "外部" } },
            { { "lowsrc", "http://127.0.0.1:1/b.png" }, { "href", "http://ads.test/in" }, { "target", "_self" },
                { "title", "内部/广告" } },
            { { "lowsrc", "http://127.0.0.1:1/c.png" }, { "href", "#" }, { "target", "_self" }, { "title", "无" } },
        });
        // As in the app: the tab bar at the root of the navigation stack.
        tabs->setViewControllers({ home, market, std::make_shared<PlaceholderScreen>("strategy"),
            std::make_shared<PlaceholderScreen>("account"), std::make_shared<PlaceholderScreen>("me") });
        // Comes after the settings above, because showing the home tab can start its watcher and
        // loads.
        show(tabs);
        observer = ns::NotificationCenter::defaultCenter().addObserver(Reachability::kReachabilityChangedNotification,
            nullptr, [this](const ns::Notification&) { ++changes; });
    }
    void TearDown() override
    {
        // The observer's block captures this fixture, so it has to go before the fixture does. The
        // fetcher, the opener and the reachability source are process-wide and would otherwise
        // carry over into the next test.
        ns::NotificationCenter::defaultCenter().removeObserver(observer);
        ui::WebView::setFetcher(nullptr);
        svc::URLOpener::resetShared();
        net::ReachabilitySource::install(nullptr);
        ScreenTest::TearDown();
    }
    // Sets the flags and waits until the home tab's watcher has seen them.
    void flip(net::ReachabilityFlags flags)
    {
        // Read before the flags change, so a notification that arrives at once is still counted as
        // new. Callers alternate between 0 and Reachable, which makes each call a real change.
        std::size_t seen = changes;
        reachability->setFlags(flags);
        ASSERT_TRUE(waitFor([&] { return changes > seen; }));
    }
    std::size_t advertPosts() const { return site.requests("/varnpost/getAdmanage").size(); }
    double offset() const { return home->topScrollView()->contentOffset().x; }
    std::size_t stripSubviewButtons() const
    {
        // Counts the buttons actually in the view tree, while stripButtons() is the tab's own
        // list. The two differ if a rebuild leaves old buttons behind.
        return ui::testing::findAllOfClass<ui::Button>(home->topScrollView()).size();
    }
    // Taps a view and lets the push finish; the top screen then.
    std::shared_ptr<ui::ViewController> tapAndSettle(ui::View& view)
    {
        // A grid button on the second page is scrolled to first.
        if (view.superview() && view.superview()->superview() == home->butScrollView().get())
            home->butScrollView()->setContentOffset({ view.frame().origin.x >= 320 ? 320.0 : 0.0, 0 });
        // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(ui::testing::tap(view));
        // A second of virtual time carries the push transition to its end, so the top controller
        // is the settled one.
        ns::RunLoop::main().advance(1);
        return navigation->topViewController();
    }

    // Declared ahead of the home tab and the servers, so virtual time is in force when they are
    // built and lasts until they are gone.
    ns::ScopedVirtualClock clock { 1765500000 };
    std::size_t changes { 0 };
    ns::ObserverToken observer {};
    std::shared_ptr<net::ReachabilityManualSource> reachability = std::make_shared<net::ReachabilityManualSource>();
    fakes::FakeProductSite site;
    fakes::FakeMobileSite mobile;
    std::shared_ptr<HomeView> home = std::make_shared<HomeView>();
    std::shared_ptr<PlaceholderScreen> market = std::make_shared<PlaceholderScreen>("market");
    std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
};

TEST_F(HomeViewTest, TheStripLoadsWhenReachableStepsEvery3SecondsAndFlapsNeverStackIt)
{
    EXPECT_TRUE(home->topButControl()->isHidden());
    reachability->setFlags(ReachabilityFlag::Reachable);
    ASSERT_TRUE(waitFor([&] { return home->stripButtons().size() == 3; }));
    // Compares the whole set of posted fields, so an extra field fails as well as a missing one.
    EXPECT_EQ(site.lastFields("getAdmanage").value(), (ns::Value { { "platform", "ios" } }));
    EXPECT_FALSE(home->topButControl()->isHidden());
    EXPECT_EQ(home->topButControl()->numberOfPages(), 3);
    // The first step comes at once, then one every 3 seconds, round again.
    EXPECT_EQ(offset(), 280);
    // Stops just short of the 3 second interval: at 2.9 the strip must not have moved, and the 0.1
    // below completes the interval and brings the step to 560.
    clock.clock().advance(2.9);
    ns::RunLoop::main().advance(0);
    EXPECT_EQ(offset(), 280);
    ns::RunLoop::main().advance(0.1);
    EXPECT_EQ(offset(), 560);
    ns::RunLoop::main().advance(3);
    // 560 is the last of three pages of 280, so the next step wraps to 0.
    EXPECT_EQ(offset(), 0);

    // Ten flaps: ten more loads, and still one strip stepping once per 3 s.
    for (int i = 0; i < 10; ++i) {
        // Losing the connection loads nothing; each return to Reachable loads once. With the first
        // load that makes 1 + 10 = 11 posts.
        flip(0);
        flip(ReachabilityFlag::Reachable);
    }
    ASSERT_TRUE(waitFor([&] { return advertPosts() == 11; }));
    // A rebuilt strip takes its first step at once, which puts it on the second page again.
    ASSERT_TRUE(waitFor([&] { return offset() == 280; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(home->stripButtons().size(), 3u);
    // If rebuilds left the old buttons in place, eleven loads of three frames would put 33 in the
    // tree.
    EXPECT_EQ(stripSubviewButtons(), 3u);
    double before = offset();
    ns::RunLoop::main().advance(3);
    // Exactly one step per interval. Eleven stacked timers would take eleven steps instead: from
    // page 1 that is 12, which wraps to page 0 and not to page 2.
    EXPECT_EQ(offset(), before == 560 ? 0 : before + 280);
}

TEST_F(HomeViewTest, StripFetchesThePicturesOfThePageInViewAndOfTheNextOneOnly)
{
    // A local server of its own, so the test can see which pictures were requested and how often.
    fakes::FakeHttpServer pictures;
    ns::Value frames = ns::Value::array();
    for (const char* name : { "/a.png", "/b.png", "/c.png", "/d.png" })
        frames.push_back({ { "lowsrc", pictures.url(name) }, { "href", "#" }, { "target", "_self" }, { "title", name } });
    site.setAdverts(frames);
    // The pictures asked for, in name order (two may be fetched at once).
    auto fetched = [&] {
        // The set sorts the names and drops repeats, so a picture fetched twice doesn't show in
        // this string. The checks on the number of requests catch that.
        std::set<std::string> names;
        for (const auto& request : pictures.requests())
            names.insert(request.path);
        std::string joined;
        for (const auto& name : names)
            joined += name;
        return joined;
    };
    reachability->setFlags(ReachabilityFlag::Reachable);
    ASSERT_TRUE(waitFor([&] { return home->stripButtons().size() == 4; }));
    // The first step comes at once: the second page shows, the third is next.
    ASSERT_TRUE(waitFor([&] { return pictures.requests().size() == 2; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    // The strip has already stepped from a to b, so b is in view and c is next; a was passed
    // before it was needed.
    EXPECT_EQ(fetched(), "/b.png/c.png");
    // Out of sight and not asked for: no picture, not even the placeholder.
    EXPECT_TRUE(home->stripButtons()[0]->currentBackgroundImage().isNull());
    EXPECT_FALSE(home->stripButtons()[1]->currentBackgroundImage().isNull());
    // Now c is in view and d is next, and only d is new.
    ns::RunLoop::main().advance(3);
    ASSERT_TRUE(waitFor([&] { return pictures.requests().size() == 3; }));
    EXPECT_EQ(fetched(), "/b.png/c.png/d.png");
    // Now d is in view. The next page wraps round to the first, which is why a is fetched last.
    ns::RunLoop::main().advance(3);
    ASSERT_TRUE(waitFor([&] { return pictures.requests().size() == 4; }));
    EXPECT_EQ(fetched(), "/a.png/b.png/c.png/d.png");
    // Round again: nothing is fetched twice.
    ns::RunLoop::main().advance(6);
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(pictures.requests().size(), 4u);

    // A strip cut short by an address that is no URL still shows its first page.
    site.setAdverts({ { { "lowsrc", pictures.url("/e.png") }, { "href", "#" }, { "target", "_self" }, { "title", "e" } },
        { { "lowsrc", "" }, { "href", "#" }, { "target", "_self" }, { "title", "no picture" } } });
    flip(0);
    flip(ReachabilityFlag::Reachable);
    ASSERT_TRUE(waitFor([&] { return pictures.requests("/e.png").size() == 1; }));
    // Only the frame ahead of the broken one gets a button.
    EXPECT_EQ(home->stripButtons().size(), 1u);
}

TEST_F(HomeViewTest, StripTapsOpenTheBrowserThePageInTheAppOrNothing)
{
    reachability->setFlags(ReachabilityFlag::Reachable);
    ASSERT_TRUE(waitFor([&] { return home->stripButtons().size() == 3; }));
    auto buttons = home->stripButtons();
    // Calls the handler with the button's tag instead of tapping, so it doesn't matter which page
    // is in view.
    home->btnClick(buttons[0]->tag());
    EXPECT_EQ(svc::URLOpener::shared().opened(), std::vector<std::string> { "http://ads.test/out" });

    home->btnClick(buttons[1]->tag());
    ns::RunLoop::main().advance(1);
    auto page = std::dynamic_pointer_cast<EMViewKaihu>(navigation->topViewController());
    ASSERT_TRUE(page);
    // The flag marks a page whose address is supplied by the caller, here the advert's href. The
    // title keeps its slash.
    EXPECT_EQ(page->flag(), EMViewKaihu::kPageWithAddress);
    EXPECT_EQ(page->titleLabel()->text(), "内部/广告");
    EXPECT_EQ(page->webView()->url(), "http://ads.test/in");
    navigation->popToRootViewController(false);

    home->btnClick(buttons[2]->tag());
    ns::RunLoop::main().advance(1);
    // "#" pushes nothing, so the tab bar is still on top, and the opener's list still holds just
    // the first advert's address.
    EXPECT_EQ(navigation->topViewController(), tabs);
    EXPECT_EQ(svc::URLOpener::shared().opened().size(), 1u);
}

TEST_F(HomeViewTest, OneFrameShowsOnePageAndNeverStepsABrokenListLeavesTheStrip)
{
    site.setAdverts({ { { "lowsrc", "http://127.0.0.1:1/a.png" }, { "href", "#" }, { "target", "_blank" },
        { "title", "one" } } });
    reachability->setFlags(ReachabilityFlag::Reachable);
    ASSERT_TRUE(waitFor([&] { return home->stripButtons().size() == 1; }));
    // With a single frame no timer runs, and the immediate first step is left out too: the offset
    // is still 0 after ten seconds, more than three intervals.
    EXPECT_FALSE(home->isStepping());
    ns::RunLoop::main().advance(10);
    EXPECT_EQ(offset(), 0);

    // A reply without frames keeps the strip as it was.
    site.setAdverts(ns::Value::array());
    flip(0);
    flip(ReachabilityFlag::Reachable);
    // The button count is already 1, so waiting on it would pass at once. The second post shows
    // that the request was made, and the idle wait gives its reply time to be handled.
    ASSERT_TRUE(waitFor([&] { return advertPosts() == 2; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(home->stripButtons().size(), 1u);
}

TEST_F(HomeViewTest, EveryGridButtonOpensItsScreenOrTab)
{
    // Kept in a local as well as handed to the services, so the recorded calls can be read at the
    // end.
    auto accounts = std::make_shared<PlaceholderAccountScreens>();
    AppServices::shared().setAccountScreens(accounts);
    int newsMade = 0;
    home->setNewsViewFactory([&] {
        ++newsMade;
        return std::make_shared<PlaceholderScreen>("QVNewsView");
    });
    // The columns are tried in order: tab first, then flag, then screen. Tab 0 can mean none
    // because it is the home tab itself, which no button is expected to select. For example, but_2
    // has tab 0 and flag 2, so an EMViewKaihu with flag 2 must open.
    struct Case {
        const char* outlet;
        int flag;            // EMViewKaihu page, or -1
        std::size_t tab;     // tab selected, or 0 for none
        const char* screen;  // what else opens
    } cases[] = {
        { "but_1", -1, 1, "" },
        { "but_2", 2, 0, "" },
        { "but_3", -1, 0, "QVNewsView" },
        { "but_4", 6, 0, "" },
        { "but_5", 7, 0, "" },
        { "but_6", 12, 0, "" },
        { "but_7", -1, 0, "TAWebView" },
        { "but_8", -1, 0, "QVGoldTradeView" },
        { "but_9", -1, 0, "QVExpertsView" },
        { "but_10", -1, 0, "QVBbsView" },
        { "but_11", 9, 0, "" },
        { "but_12", 10, 0, "" },
        { "but_13", -1, 0, "M1004Message" },
        { "but_14", 4, 0, "" },
        { "but_15", -1, 2, "" },
        { "but_self", -1, 0, "M0001MainView" },
        { "butcal", -1, 0, "QVCalendarView" },
        { "butyuyue", -1, 3, "" },
        { "but_zaixianjiaoyi", 5, 0, "" },
        { "but_jiaoyicelue", 1, 0, "" },
        { "but_16", 11, 0, "" },
    };
    // Placeholders carry their own name, while real screens are recognised by type. An unknown
    // screen gives "?", which matches no row of the table and so fails the comparison.
    auto nameOf = [](const std::shared_ptr<ui::ViewController>& screen) -> std::string {
        if (auto placeholder = std::dynamic_pointer_cast<PlaceholderScreen>(screen))
            return placeholder->screenName();
        if (std::dynamic_pointer_cast<TAWebView>(screen))
            return "TAWebView";
        if (std::dynamic_pointer_cast<QVGoldTradeView>(screen))
            return "QVGoldTradeView";
        if (std::dynamic_pointer_cast<QVExpertsView>(screen))
            return "QVExpertsView";
        if (std::dynamic_pointer_cast<QVBbsView>(screen))
            return "QVBbsView";
        if (std::dynamic_pointer_cast<QVCalendarView>(screen))
            return "QVCalendarView";
        return "?";
    };
    // Holds on to the screens of the first round. Without that, a freed screen's address could be
    // reused in the second round and a new screen would pass for the old one.
    std::map<std::string, std::shared_ptr<ui::ViewController>> firstOpened;
    // The first round records what each button opened; the second compares against it.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            // An earlier row may have left another tab selected, and the grid can be tapped only
            // on the home tab.
            tabs->setSelectedIndex(0);
            auto button = home->gridButton(c.outlet);
            ASSERT_TRUE(button) << c.outlet;
            auto top = tapAndSettle(*button);
            if (c.tab) {
                // Selecting a tab pushes nothing, so the tab bar stays on top of the stack. There
                // is then no screen to remember or pop, and the rest of the loop is skipped.
                EXPECT_EQ(top, tabs) << c.outlet;
                EXPECT_EQ(tabs->selectedIndex(), c.tab) << c.outlet;
                continue;
            }
            if (c.flag >= 0) {
                auto page = std::dynamic_pointer_cast<EMViewKaihu>(top);
                ASSERT_TRUE(page) << c.outlet;
                EXPECT_EQ(page->flag(), c.flag) << c.outlet;
            } else {
                EXPECT_EQ(nameOf(top), c.screen) << c.outlet;
            }
            // Held screens come back as they were; the others are new.
            auto [it, first] = firstOpened.emplace(c.outlet, top);
            std::string outlet = c.outlet;
            // These four must return the same object in both rounds. For the other pushed screens
            // the comparison has to be false, so a screen that starts being reused fails here too.
            bool isHeld = outlet == "but_7" || outlet == "but_8" || outlet == "but_9" || outlet == "but_10";
            if (!first) {
                EXPECT_EQ(it->second == top, isHeld) << c.outlet;
            }
            // Back to the tab bar, so the next button is tapped on the grid and not under the
            // screen just opened.
            navigation->popToRootViewController(false);
        }
    }
    // The news button is tapped once in each round and isn't held, so the factory runs twice.
    EXPECT_EQ(newsMade, 2);
    ASSERT_TRUE(accounts->calls.last("M0001MainView"));
    EXPECT_EQ(accounts->calls.last("M0001MainView")->args, std::vector<std::string> { "" });

    // A product-site user gets the account-opening page instead.
    ns::UserDefaults::standard().setObject("YES", "MYFLAGTAG");
    auto page = std::dynamic_pointer_cast<PlaceholderScreen>(tapAndSettle(*home->gridButton("but_self")));
    // Removed before the assertions, because a failing ASSERT returns at once and would leave the
    // flag set for later tests.
    ns::UserDefaults::standard().removeObjectForKey("MYFLAGTAG");
    ASSERT_TRUE(page);
    ASSERT_TRUE(accounts->calls.last("EMViewKaihu"));
}

TEST_F(HomeViewTest, TheOperationsOutsideTheGridOpenTheirScreens)
{
    AppServices::shared().setAccountScreens(std::make_shared<PlaceholderAccountScreens>());
    // Runs an operation from the home tab and lets its transition finish. The top screen is taken
    // before the pop, and the returned pointer keeps it alive for the checks.
    auto run = [&](void (HomeView::*operation)()) {
        tabs->setSelectedIndex(0);
        (home.get()->*operation)();
        ns::RunLoop::main().advance(1);
        auto top = navigation->topViewController();
        navigation->popToRootViewController(false);
        return top;
    };
    // Gives -1 when the screen isn't an EMViewKaihu, so a wrong screen fails the comparison
    // instead of crashing it.
    auto flag = [](const std::shared_ptr<ui::ViewController>& screen) {
        auto page = std::dynamic_pointer_cast<EMViewKaihu>(screen);
        return page ? page->flag() : -1;
    };
    EXPECT_EQ(flag(run(&HomeView::but14Action)), 0);
    EXPECT_EQ(flag(run(&HomeView::but15Action)), 2);
    auto forum = run(&HomeView::but2Action);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVBbsView>(forum));
    // A second call returns the same object: the forum screen is held between visits, as it is for
    // the grid's button.
    EXPECT_EQ(run(&HomeView::but2Action), forum);
    auto converter = std::dynamic_pointer_cast<PlaceholderScreen>(run(&HomeView::but6Action));
    ASSERT_TRUE(converter);
    EXPECT_EQ(converter->screenName(), "M1001MainView");
    EXPECT_TRUE(std::dynamic_pointer_cast<MarketSelfView>(run(&HomeView::butselfAction)));
    EXPECT_TRUE(std::dynamic_pointer_cast<EMJiaoyiCL>(run(&HomeView::butjiaoyicelueAction)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BRMDownloadController>(run(&HomeView::butzaixianjiaoyiAction)));
    EXPECT_EQ(run(&HomeView::butyuyueAction), tabs);
    // Checked before run() is used again, since each run starts by selecting tab 0.
    EXPECT_EQ(tabs->selectedIndex(), HomeView::kTabAccountOpening);

    ns::Configuration::shared().set("store.appPageUrl", "itms-apps://store.test/app");
    ns::Configuration::shared().set("store.reviewListUrl", "itms-apps://store.test/reviews");
    home->GiveMeScore();
    home->but12Action();
    // The opener records addresses in order, so this also ties GiveMeScore to the first address
    // and but12Action to the second.
    EXPECT_EQ(svc::URLOpener::shared().opened(),
        (std::vector<std::string> { "itms-apps://store.test/app", "itms-apps://store.test/reviews" }));
}

TEST_F(HomeViewTest, PushedTypesRouteToTheirScreens)
{
    auto& defaults = ns::UserDefaults::standard();
    // A push hands over only its type. The title and address are read from the user defaults, so
    // they have to be stored before the jump.
    defaults.setObject("推送/页", "web_title");
    defaults.setObject("http://push.test/page", "web_url");
    defaults.setObject("http://push.test/local", "localWeb_url");
    defaults.removeObjectForKey("market_code");
    int newsMade = 0;
    home->setNewsViewFactory([&] {
        ++newsMade;
        return std::make_shared<PlaceholderScreen>("QVNewsView");
    });

    home->jumpToAPNSAssignPageWithType("web");
    ns::RunLoop::main().advance(1);
    auto web = std::dynamic_pointer_cast<apnsWebView>(navigation->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->titleLabel()->text(), "推送/页");
    EXPECT_EQ(web->webView()->url(), "http://push.test/page");
    navigation->popToRootViewController(false);

    home->jumpToAPNSAssignPageWithType("news");
    // The factory's counter tells that the news screen was made, so no time needs to pass for a
    // transition.
    EXPECT_EQ(newsMade, 1);
    navigation->popToRootViewController(false);

    // "market" selects the quotes tab even with no market code stored.
    home->jumpToAPNSAssignPageWithType("market");
    EXPECT_EQ(tabs->selectedIndex(), HomeView::kTabQuotes);

    // Goes to the URL opener and not to a page in the app, in contrast to "web" above.
    home->jumpToAPNSAssignPageWithType("localWeb");
    EXPECT_EQ(svc::URLOpener::shared().opened(), std::vector<std::string> { "http://push.test/local" });
    home->jumpToAPNSAssignPageWithType("other");
    ns::RunLoop::main().advance(1);
    // An unknown type is ignored: after a second in which a push could have finished, the tab bar
    // is still on top.
    EXPECT_EQ(navigation->topViewController(), tabs);
    // The user defaults are shared by the process, so the stored titles and addresses would reach
    // later tests.
    for (const char* key : { "web_title", "web_url", "localWeb_url" })
        defaults.removeObjectForKey(key);
}

TEST_F(HomeViewTest, TheGridIndicatorFollowsTheGridAndThePanelShowsAWebPage)
{
    home->butScrollView()->setContentOffset({ 320, 0 });
    // Grid pages are 320 wide, so an offset of 320 is page 1.
    EXPECT_EQ(home->pageControl()->currentPage(), 1);
    home->butScrollView()->setContentOffset({ 0, 0 });
    EXPECT_EQ(home->pageControl()->currentPage(), 1);  // an offset of 0 leaves it

    home->homeWebLoadWithUrl("http://panel.test/", "盘/面");
    EXPECT_FALSE(home->homeBbView()->isHidden());
    // The panel drops the slash from its title, whereas the pushed page and the advert page show
    // theirs unchanged.
    EXPECT_EQ(home->homeBbl()->text(), "盘面");
    EXPECT_EQ(home->homeBbWeb()->url(), "http://panel.test/");
    // The fetch never finishes in this fixture, so the message is already in place before a load
    // can fail.
    EXPECT_EQ(home->homeBbWeb()->failureMessage(), "网络请求异常，请稍后再试!");
    home->homeTopButAction();
    EXPECT_TRUE(home->homeBbView()->isHidden());
}

TEST_F(HomeViewTest, RenderedHomeTabForPeopleToLookAt)
{
    // Skipped unless the variable is set, because the picture is meant for the eye and isn't
    // compared with anything.
    if (!std::getenv("BRENMOOR_PNG_DIR"))
        GTEST_SKIP() << "set BRENMOOR_PNG_DIR to write the PNGs";
    reachability->setFlags(ReachabilityFlag::Reachable);
    // Waits for the strip so that the picture shows the adverts' buttons and not an unloaded tab.
    ASSERT_TRUE(waitFor([&] { return home->stripButtons().size() == 3; }));
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("HomeView.png")));
}

}  // namespace
