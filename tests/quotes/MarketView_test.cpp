// The quotes tab against the fake market server and push feed on loopback:
// loading markets from the top bar and the panel, a switch while a load
// runs, unusable replies, live pushes with the flash, the detail screen
// round trip and the live-flash banner.
#include "quotes/MarketView.h"

#include "platform/foundation/UserDefaults.h"
#include "quotes/HomeView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TabBarController.h"
#include "quotes/M1005Udp.h"
#include "quotes/MarketDetailView.h"
#include "quotes/PatternLabel.h"
#include "shell/NewsArticlePage.h"
#include "shell/SVWaitingView.h"
#include "shell/SharedActions.h"
#include "tests/fakes/FakeLiveFlashServer.h"
#include "tests/quotes/QuoteScreenTesting.h"
#include "tests/support/LoopbackUdpFeeds.h"
#include "tests/support/standins/PlaceholderScreen.h"

namespace {

using namespace quotetest;
namespace uitest = ui::testing;

// Another screen that loads market lists (the trading tab).
struct TradingTab : AFMarketListDataDelegate {
    // Tests compare this count with an earlier value to learn that a load has ended for this
    // delegate.
    void marketListDataLoadEnd() override { ++loads; }
    int loads { 0 };
};

// `screen` is filled by showTab(), by showAsFirstTab() or by the test itself, and the other
// helpers dereference it, so one of these has to come first.
class MarketViewTest : public QuoteScreenTest {
protected:
    // Returns while the first load is still running, so a test can check the busy state before it
    // calls waitLoaded().
    void showTab()
    {
        screen = std::make_shared<MarketView>();
        show(screen);
        ASSERT_TRUE(screen->isViewLoaded());
    }
    void waitLoaded() { ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); })); }
    // The quotes tab first of two tabs, shown and subscribed to its market.
    std::shared_ptr<ui::TabBarController> showAsFirstTab()
    {
        // The checks here are EXPECTs because a fatal ASSERT cannot be used in a function that
        // returns a value. Waiting for the subscription ensures that a later tab change has a
        // running feed to end.
        screen = std::make_shared<MarketView>();
        auto tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({ screen, std::make_shared<ui::ViewController>() });
        show(tabs);
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        EXPECT_TRUE(heard("1001,JZCEC"));
        return tabs;
    }

    std::shared_ptr<ui::Button> topBarButton(int index)
    {
        // The scroll view may hold other subviews, so a match needs both the button type and the
        // tag. The result is null when no button carries the index.
        for (const auto& view : screen->butScrollView()->subviews())
            if (auto button = std::dynamic_pointer_cast<ui::Button>(view); button && button->tag() == index)
                return button;
        return nullptr;
    }
    void tapTopBar(int index)
    {
        auto button = topBarButton(index);
        ASSERT_TRUE(button);
        // The buttons stand 80 points apart, so the last ones lie outside the visible part of the
        // bar. They are scrolled into view to be reachable by a tap.
        screen->butScrollView()->scrollRectToVisible(button->frame(), false);
        ASSERT_TRUE(uitest::tap(*button)) << "top-bar button " << index;
    }
    void tapPanel(int number)
    {
        ASSERT_TRUE(uitest::tap(uitest::findByOutlet(screen->view(), "navBut")));
        // The run loop is advanced past the panel's opening before a button in it is tapped, and
        // past its closing afterwards, so callers can check at once that the panel is hidden.
        ns::RunLoop::main().advance(0.3);
        auto button = screen->kindBut(number);
        screen->navScrollView()->scrollRectToVisible(button->frame(), false);
        ASSERT_TRUE(uitest::tap(*button)) << "kindBut" << number;
        ns::RunLoop::main().advance(0.5);
    }
    std::shared_ptr<MarketCell> cellAt(int row)
    {
        // Laying out first gives the row a cell to look up. The result is null if the row has no
        // MarketCell, so callers assert on it before they use its labels.
        screen->kindListTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<MarketCell>(screen->kindListTableView()->cellForRow({ 0, row }));
    }
    double markerX() const { return screen->selectTitleUIImageView()->frame().origin.x; }
    bool busy() const { return !screen->svWaitingView()->isHidden(); }

    std::shared_ptr<MarketView> screen;
};

TEST_F(MarketViewTest, FirstShowingLoadsTheDefaultMarketAndShowsItsRowsColumnsAndBar)
{
    showTab();
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(busy());
    waitLoaded();
    EXPECT_FALSE(busy());
    // The fake refuses a request that is not signed as the server checks.
    EXPECT_EQ(listRequests(), Strings { "JZCEC" });
    EXPECT_EQ(screen->kindNameLab()->text(), "九州商品");
    EXPECT_EQ(shownNames(*screen->kindListTableView()), namesOf("JZCEC"));
    // A market is subscribed by its own code. The watch list is subscribed by its stored codes
    // joined with bars, as in "1001,XAU|AUTD".
    EXPECT_EQ(commands(1), Strings { "1001,JZCEC" });

    // The top bar: ten buttons named after their markets, the marker under
    // the second; the table is 640 points wide in its sideways scroller.
    Strings titles;
    for (int i = 0; i < 10; ++i)
        titles.push_back(topBarButton(i)->currentTitle());
    EXPECT_EQ(titles, (Strings { "自选", "九州商品", "上海黄金", "国际黄金", "伦敦金属", "COMEX期金", "外汇",
                                 "NYME原油", "IPE原油", "全球股指" }));
    // Index 0 is the watch list, so the default market stands at 1. The marker's x is 10 + 80 *
    // index, here 90.
    EXPECT_EQ(screen->selectIndex(), 1);
    EXPECT_EQ(markerX(), 90);
    EXPECT_EQ(screen->kindListTableView()->frame().width(), 640);
    EXPECT_TRUE(uitest::findByText(screen->view(), "昨收"));

    // A row shows all eight columns of its quote.
    const ns::Value first = screen->excodeListArray()[0].toValue();
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->code(), ns::stringForKey(first, "Code"));
    EXPECT_EQ(cell->lastLabel()->text(), ns::stringForKey(first, "Last"));
    EXPECT_EQ(cell->lastCloseLabel()->text(), ns::stringForKey(first, "LastClose"));

    Strings analytics = stats().calls.names();
    EXPECT_EQ(stats().calls.last("beginLogPageView")->args, Strings { "Market" });
    // The tab's own event is the first analytics call of all. The market's event, M_MARKET_ with
    // the market code appended, is the last event recorded.
    EXPECT_EQ(stats().calls.calls().front().args, Strings { "M_MARKET" });
    EXPECT_EQ(stats().calls.last("event")->args, Strings { "M_MARKET_JZCEC" });
}

TEST_F(MarketViewTest, MarketHandedOverIsLoadedAtTheNextShowingEvenTheFirst)
{
    screen = std::make_shared<MarketView>();
    // This runs before the screen has been shown. The code has to be kept until the showing, which
    // then loads HFCE in place of the default JZCEC.
    screen->marketDataLoadWithExcode("HFCE");
    EXPECT_EQ(listRequestCount(), 0u) << "only stored";
    show(screen);
    waitLoaded();
    EXPECT_EQ(listRequests(), Strings { "HFCE" });
    EXPECT_EQ(screen->kindNameLab()->text(), "兰溪汇丰");
    // The index is 0 here and not the 1 that the default market gives, because no market of the
    // bar has been chosen yet.
    EXPECT_EQ(screen->selectIndex(), 0) << "not on the top bar: the marker stays";
}

TEST_F(MarketViewTest, EveryMarketOfTheBarAndThePanelReachesItsRequest)
{
    showTab();
    waitLoaded();
    const Strings bar { "CUSTOM", "JZCEC", "SGE", "WGJS", "LME", "COMEX", "WH", "NYMEX", "IPE", "GJZS" };
    // From the last to the first, so that every tap chooses a new market.
    for (int i = 9; i >= 0; --i) {
        // The mark is the number of requests so far, so listRequests(mark) returns just those
        // caused by this tap.
        std::size_t mark = listRequestCount();
        tapTopBar(i);
        waitLoaded();
        SCOPED_TRACE(bar[std::size_t(i)]);
        EXPECT_EQ(screen->excode(), bar[std::size_t(i)]);
        EXPECT_EQ(screen->selectIndex(), i);
        EXPECT_EQ(markerX(), 10 + 80 * i);
        // The watch list is loaded from the database (empty here): no request.
        EXPECT_EQ(listRequests(mark), i == 0 ? Strings {} : Strings { bar[std::size_t(i)] });
        EXPECT_EQ(screen->kindNameLab()->text(), *AFMarketNetData::nameWithExcode(bar[std::size_t(i)]));
    }

    // The order is that of the panel's button numbers: kindBut1 is WGJS and kindBut26 is HFCE. The
    // loop above ended on CUSTOM, so the first panel tap chooses a new market too.
    const Strings panel { "WGJS",  "WH",    "GJZS", "LME",  "NYMEX", "COMEX", "IPE",   "NYBOT", "SGE",
                          "JZCEC", "TJPME", "QILUCE", "TMRE", "HBOT", "DYYCE", "BJBCE", "YRDCE", "SZPEC",
                          "BPEX",  "XMPEX", "CCDPT", "HNCEC", "JZMEX", "QDGJ", "HXCE",  "HFCE" };
    for (int number = 1; number <= 26; ++number) {
        const std::string& code = panel[std::size_t(number - 1)];
        SCOPED_TRACE(code);
        // Read before the tap, as the expected place for markets that are not on the bar. After
        // kindBut7 (IPE, bar index 8) the marker stands at 10 + 80 * 8 = 650, and kindBut8 (NYBOT)
        // has to leave it there.
        double markerBefore = markerX();
        std::size_t mark = listRequestCount();
        tapPanel(number);
        waitLoaded();
        EXPECT_EQ(listRequests(mark), Strings { code });
        EXPECT_EQ(screen->kindNameLab()->text(), *AFMarketNetData::nameWithExcode(code));
        EXPECT_EQ(shownNames(*screen->kindListTableView()), namesOf(code));
        EXPECT_TRUE(screen->navScrollView()->isHidden());
        // Markets off the top bar leave the marker where it was.
        auto onBar = std::find(bar.begin(), bar.end(), code);
        EXPECT_EQ(markerX(), onBar == bar.end() ? markerBefore : 10 + 80 * double(onBar - bar.begin()));
    }

    // The market shown again: the bar does nothing, the panel only closes.
    std::size_t mark = listRequestCount();
    // A repeated choice sends no request and changes no market, so the log line is the proof that
    // the tap reached its action. The capture has to exist before the taps.
    ns::LogCapture log;
    // kindBut26 is HFCE, the market the loop loaded last, so this tap repeats the choice.
    tapPanel(26);
    EXPECT_TRUE(log.contains("kindButAction same key"));
    EXPECT_TRUE(screen->navScrollView()->isHidden());
    tapTopBar(2);
    waitLoaded();
    tapTopBar(2);
    EXPECT_TRUE(log.contains("typeButAction same key"));
    EXPECT_FALSE(screen->isLoading());
    // Of the three taps since the mark, just the first on SGE loads: the HFCE tap and the second
    // SGE tap add no request.
    EXPECT_EQ(listRequests(mark), Strings { "SGE" });
}

TEST_F(MarketViewTest, PanelClosesOnASwipeAndTheAccountButtonOpensTheLoginWithoutTheSiteFlag)
{
    showTab();
    waitLoaded();
    ASSERT_TRUE(uitest::tap(uitest::findByOutlet(screen->view(), "navBut")));
    ns::RunLoop::main().advance(0.3);
    EXPECT_FALSE(screen->navScrollView()->isHidden());
    EXPECT_EQ(screen->navScrollView()->frame().origin.x, 0);
    ASSERT_TRUE(uitest::swipe(uitest::findByOutlet(screen->view(), "navView"), ui::SwipeGestureRecognizer::Left));
    // The closing is animated, so the end state is read after the run loop has advanced. The panel
    // is then both hidden and moved from x 0 to -320, off the left edge.
    ns::RunLoop::main().advance(0.5);
    EXPECT_TRUE(screen->navScrollView()->isHidden());
    EXPECT_EQ(screen->navScrollView()->frame().origin.x, -320);

    ASSERT_TRUE(uitest::tap(uitest::findByText(screen->view(), "开户")));
    ns::RunLoop::main().advance(0.4);
    auto login = std::dynamic_pointer_cast<PlaceholderScreen>(navigation->topViewController());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->screenName(), "M0001MainView");
    // The flag separates a move to the detail screen, which keeps the feed, from a move to another
    // screen such as this login, which ends it.
    EXPECT_FALSE(screen->isGoDetailView());
    EXPECT_TRUE(heard("3001")) << "leaving for another screen ends the feed";
}

// A pushed page of type "market" names the market before or after the tab
// was first shown.
TEST_F(MarketViewTest, PushedMarketRouteLoadsItsMarketBeforeAndAfterTheTabWasShown)
{
    auto home = std::make_shared<HomeView>();
    screen = std::make_shared<MarketView>();
    auto tabs = std::make_shared<ui::TabBarController>();
    // Home is the first tab and so the selected one, which leaves the quotes tab unshown when the
    // first route arrives.
    tabs->setViewControllers({ home, screen });
    show(tabs);
    auto& defaults = ns::UserDefaults::standard();
    // The route takes no market argument. The code travels through the user defaults, so it has to
    // be stored before the jump.
    defaults.setObject("HFCE", "market_code");
    home->jumpToAPNSAssignPageWithType("market");
    EXPECT_EQ(tabs->selectedIndex(), HomeView::kTabQuotes);
    waitLoaded();
    EXPECT_EQ(listRequests(), Strings { "HFCE" });

    // Going back to the home tab makes the second jump a new showing of the quotes tab, this time
    // with its view already loaded.
    tabs->setSelectedIndex(0);
    defaults.setObject("SGE", "market_code");
    home->jumpToAPNSAssignPageWithType("market");
    waitLoaded();
    EXPECT_EQ(screen->excode(), "SGE");
    EXPECT_EQ(listRequests(), (Strings { "HFCE", "SGE" }));
    // Without a stored code the tab keeps its market.
    defaults.removeObjectForKey("market_code");
    tabs->setSelectedIndex(0);
    home->jumpToAPNSAssignPageWithType("market");
    waitLoaded();
    EXPECT_EQ(screen->excode(), "SGE");
}

TEST_F(MarketViewTest, ShorterPhonesShortenTheListAndThePanelAndRaiseTheBanner)
{
    // The height is set and the resolution reset before the screen is made, so that the screen is
    // laid out for the short phone. The assertion on the value 2 guards this setup.
    ns::Configuration::shared().set("device.screenHeight", 480);
    AFUtils::resetResolution();
    screen = std::make_shared<MarketView>();
    ASSERT_EQ(AFUtils::currentResolution(), 2);
    // Asking for the view loads it without showing the screen, and that is enough for the layout
    // to be adapted. The list becomes 443 - 88 = 355 high, the panel 391, and the banner moves up
    // to y 365.
    screen->view();
    // The layout's list is 443 high, its panel 479, its banner at y 453.
    auto heightOf = [](const std::shared_ptr<ui::View>& view) { return view->frame().height(); };
    EXPECT_EQ(heightOf(uitest::findByOutlet(screen->view(), "kindScrollView")), 443 - 88);
    EXPECT_EQ(heightOf(screen->navScrollView()), 479 - 88);
    EXPECT_EQ(screen->newsUIView()->frame().origin.y, 453 - 88);
    EXPECT_EQ(screen->kindListTableView()->frame().height(), 443 - 88);
}

TEST_F(MarketViewTest, MarketChosenDuringALoadIsLoadedAtOnceAndOnlyItsRowsShow)
{
    // SGE answers late; its reply must never stand under another name.
    market.script(Page::List, [&](const ns::Value& fields) -> std::optional<Reply> {
        // An empty optional leaves the request to the fake's usual answer, so just SGE is late.
        if (fields["excode"] != "SGE")
            return std::nullopt;
        Reply late(simulation->quotes("SGE").dump());
        // The delay has to outlast the second choice below, which is made right after the tap on
        // SGE.
        late.delay = 0.4;
        return late;
    });
    showTab();
    waitLoaded();
    storeWatchList({ { "WGJS", "XAU" }, { "COMEX", "GC" } });

    struct Case {
        const char* then;
        Strings shown;
        std::string subscribed;
    };
    const Case cases[] = {
        { "WGJS", namesOf("WGJS"), "1001,WGJS" },      // the same kind of load: the late reply is dropped
        { "CUSTOM", { "伦敦金", "美黄金" }, "1001,XAU|GC" },  // another kind: the late reply is ignored
    };
    // Each round starts on a market other than SGE, first JZCEC and then WGJS, so the tap on SGE
    // starts a load both times.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        tapTopBar(2);  // SGE
        EXPECT_TRUE(shownNames(*screen->kindListTableView()).empty()) << "no rows of the market before";
        // The busy overlay takes the finger; the button's action still runs
        // (a second finger, a key press).
        topBarButton(c.then == std::string("WGJS") ? 3 : 0)->sendActionsForControlEvents(ui::Control::TouchUpInside);
        EXPECT_EQ(screen->kindNameLab()->text(), *AFMarketNetData::nameWithExcode(c.then));
        waitLoaded();
        ASSERT_TRUE(heard(c.subscribed));
        // Cleared after the expected subscription has arrived, so a command sent because of the
        // late reply would stand alone in the list.
        push.clearCommands();
        ASSERT_TRUE(settle());  // the late SGE reply comes and goes
        EXPECT_EQ(screen->shownExcode(), c.then);
        EXPECT_EQ(shownNames(*screen->kindListTableView()), c.shown);
        EXPECT_FALSE(busy());
        EXPECT_EQ(push.commandTexts(), Strings {}) << "no subscription after the late reply";
        // substr(5) cuts off "1001,", so "1001,XAU|GC" leaves "XAU|GC" as the codes the feed
        // manager must still hold.
        EXPECT_EQ(AFUdpManager::code(), std::string(c.subscribed).substr(5));
    }
}

TEST_F(MarketViewTest, LoadThatEndsAfterTheTabWasLeftSubscribesNothing)
{
    market.script(Page::List, [&](const ns::Value& fields) -> std::optional<Reply> {
        if (fields["excode"] != "SGE")
            return std::nullopt;
        Reply late(simulation->quotes("SGE").dump());
        late.delay = 0.3;
        return late;
    });
    auto tabs = showAsFirstTab();
    tapTopBar(2);
    // The tab is left while the SGE reply is still 0.3 s away, so the load ends with the other tab
    // showing.
    tabs->setSelectedIndex(1);
    waitLoaded();
    ASSERT_TRUE(settle());
    // The load itself is not thrown away: its market counts as shown, and just the subscription is
    // left out.
    EXPECT_EQ(screen->shownExcode(), "SGE");
    // The commands are not cleared in this test, so the list is the whole history: the first
    // subscription and its end, with no "1001,SGE" after them.
    EXPECT_EQ(push.commandTexts(), (Strings { "1001,JZCEC", "3001" }));
}

// Another screen that loads a list (the trading tab) becomes the quote
// service's one list delegate, also while the quotes tab's own load runs:
// the tab's next showing still ends its load and subscribes.
TEST_F(MarketViewTest, ListLoadsOfAnotherScreenLeaveTheTabItsLoadEndsAndItsFeed)
{
    auto trading = std::make_shared<TradingTab>();
    // Setting the delegate before the load makes the end of that load go to the trading tab. The
    // count is taken first, so an earlier end cannot satisfy the wait, and a timeout returns
    // false.
    auto tradingLoads = [&](const std::string& excode) {
        int before = trading->loads;
        AFMarketNetData::manager()->setListDataDelegate(trading);
        AFMarketNetData::manager()->listDataLoadWithExcode(excode);
        return waitFor([&] { return trading->loads > before; });
    };
    auto tabs = showAsFirstTab();

    // First case: the tab has no load of its own running when the other screen takes the delegate.
    // Its next showing has to become the delegate again, or its load would never end.
    tabs->setSelectedIndex(1);
    ASSERT_TRUE(tradingLoads("SGE"));
    push.clearCommands();
    tabs->setSelectedIndex(0);
    waitLoaded();
    EXPECT_FALSE(busy());
    EXPECT_EQ(shownNames(*screen->kindListTableView()), namesOf("JZCEC"));
    EXPECT_TRUE(heard("1001,JZCEC"));

    // The tab left while its load runs, and the trading tab's load takes that
    // load's end: the next showing loads again instead of waiting for ever.
    tabs->setSelectedIndex(1);
    market.script(Page::List, [&](const ns::Value& fields) -> std::optional<Reply> {
        if (fields["excode"] != "JZCEC")
            return std::nullopt;
        // The reply is held back until market.release(), so the order of events is fixed by the
        // test and not by a delay.
        return Reply(simulation->quotes("JZCEC").dump()).holdAt(10);
    });
    std::size_t requests = listRequestCount();
    tabs->setSelectedIndex(0);
    // Waiting until the server has seen the request makes sure that the load is really under way
    // when the tab is left.
    ASSERT_TRUE(waitFor([&] { return listRequestCount() > requests; }));
    tabs->setSelectedIndex(1);
    ASSERT_TRUE(tradingLoads("SGE"));
    market.release();
    ASSERT_TRUE(settle());
    // The loading flag is still set although no load will end for this tab any more. A showing
    // that trusted the flag would wait without end, and the steps below check that it loads
    // afresh.
    ASSERT_TRUE(screen->isLoading()) << "its end went to the trading tab";
    // Removing the script lets the repeated JZCEC request be answered normally.
    market.script(Page::List, nullptr);
    push.clearCommands();
    tabs->setSelectedIndex(0);
    waitLoaded();
    EXPECT_FALSE(busy());
    EXPECT_EQ(shownNames(*screen->kindListTableView()), namesOf("JZCEC"));
    EXPECT_TRUE(heard("1001,JZCEC"));
}

TEST_F(MarketViewTest, LoadingTheViewLeavesTheRunningLoadOfAnotherScreenItsEnd)
{
    auto trading = std::make_shared<TradingTab>();
    AFMarketNetData::manager()->setListDataDelegate(trading);
    AFMarketNetData::manager()->listDataLoadWithExcode("SGE");
    // A pushed route makes the screen load its view before it shows.
    screen = std::make_shared<MarketView>();
    // Asking for the view loads it without a showing. If loading the view already took over the
    // list delegate, the end of the SGE load would go to this screen and the trading count would
    // stay at 0.
    ASSERT_TRUE(screen->view());
    EXPECT_TRUE(waitFor([&] { return trading->loads == 1; }));
}

TEST_F(MarketViewTest, UnusableRepliesEndTheOverlayAndKeepTheScreenUsable)
{
    showTab();
    waitLoaded();
    // The cases fail at different points: text that is not JSON, no text, JSON that is an object
    // and not a list, and a valid empty list under status 500, where the status alone has to make
    // the load fail.
    const std::pair<const char*, Reply> replies[] = {
        { "garbage", Reply("\x01\x02not json at all") },
        { "empty body", Reply("") },
        { "object", Reply(R"({"Code":"AUTD"})") },
        { "server error", Reply("[]", 500) },
    };
    int index = 2;
    for (const auto& [what, reply] : replies) {
        SCOPED_TRACE(what);
        market.setReply(Page::List, reply);
        // The taps alternate, WGJS first, because choosing the market already selected does
        // nothing. Without this the second round would send no request and raise no alert.
        index = index == 2 ? 3 : 2;  // SGE and WGJS in turn
        tapTopBar(index);
        waitLoaded();
        EXPECT_FALSE(busy());
        EXPECT_EQ(shownNames(*screen->kindListTableView()), Strings {}) << "no rows of another market";
        // The title follows the tapped button even though the load failed.
        EXPECT_EQ(screen->kindNameLab()->text(), topBarButton(index)->currentTitle());
        auto alert = uitest::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), AppViewController::kNetworkFailure);
        // The alert is closed so that the one found in the next round belongs to that round.
        alert->clickButtonAtIndex(0);
    }
    // No answer at all (the server stopped) tells the same.
    market.stop();
    // The four rounds ended on index 2, so index 3 is again a new choice and does send a request.
    tapTopBar(3);
    // Both conditions are waited for together: the overlay has to go and the alert has to be up.
    ASSERT_TRUE(waitFor([&] { return !busy() && uitest::topAlert(); }));
    EXPECT_EQ(uitest::topAlert()->message(), AppViewController::kNetworkFailure);
    uitest::topAlert()->clickButtonAtIndex(0);
}

TEST_F(MarketViewTest, AGoodListAfterFailuresShowsItsMarket)
{
    showTab();
    waitLoaded();
    market.setReply(Page::List, Reply("[]", 500));
    tapTopBar(2);
    waitLoaded();
    ASSERT_TRUE(uitest::topAlert());
    uitest::topAlert()->clickButtonAtIndex(0);
    // The next good reply shows its market.
    market.script(Page::List, nullptr);
    // The failing reply set above has to be replaced as well, so the body is built from LME's
    // quotes to match the market tapped next.
    market.setReply(Page::List, Reply(simulation->quotes("LME").dump()));
    tapTopBar(4);
    waitLoaded();
    EXPECT_EQ(shownNames(*screen->kindListTableView()), namesOf("LME"));
    EXPECT_TRUE(heard("1001,LME"));
}

TEST_F(MarketViewTest, PushedTicksRecolourAndFlashTheRowAndLeavingTheTabEndsTheFeed)
{
    auto other = std::make_shared<ui::ViewController>();
    screen = std::make_shared<MarketView>();
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ screen, other });
    show(tabs);
    waitLoaded();
    ASSERT_EQ(commands(1), Strings { "1001,JZCEC" });

    // Row 1 is the one pushed, so row 0 can serve as the control that must not flash.
    ns::Value row = screen->excodeListArray()[1].toValue();
    std::string code = ns::stringForKey(row, "Code");
    float lastClose = ns::floatValue(ns::stringForKey(row, "LastClose"));
    // A price 37 above the last close puts Last and High on the rising side, while the pushed Low
    // of 1 falls below it. A last close of 4000 would give "4037".
    std::string up = ns::format("%.0f", double(lastClose) + 37);
    push.push({ { "Code", code }, { "Last", up }, { "High", up }, { "Low", "1" }, { "QuoteTime", "1700000000" } });
    auto cell = cellAt(1);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->code(), code);
    // The label shows the price in the cell's own decimal format, so the expected text is
    // formatted the same way and not compared with the raw pushed string.
    std::string shownUp = ns::format(cell->decimalFormat(), ns::doubleValue(up));
    ASSERT_TRUE(waitFor([&] { return cell->lastLabel()->text() == shownUp; }));
    // The flash is checked right after the wait, before the run loop moves on. During the flash
    // the text is white on the pattern, and its direction colour comes back later.
    EXPECT_EQ(cell->lastLabel()->patternImage().name(), "market_up_bg");
    EXPECT_EQ(cell->lastLabel()->textColor(), ui::Color::white());
    // The colours follow the comparison with the last close: red for a value above it, green for
    // one below.
    EXPECT_EQ(cell->upDownLabel()->textColor(), ui::Color::red());
    EXPECT_EQ(cell->highLabel()->textColor(), ui::Color::red());
    EXPECT_EQ(cell->lowLabel()->textColor(), ui::Color::green());
    EXPECT_EQ(cell->openLabel()->text(), ns::format(cell->decimalFormat(), ns::doubleValue(ns::stringForKey(row, "Open"))))
        << "no open in the push";
    EXPECT_EQ(cellAt(0)->lastLabel()->patternImage().name(), "");
    // The service's rows carry the push, so a redrawn row shows it too.
    EXPECT_EQ(screen->excodeListArray()[1].text(AFQuote::Last), up);
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("quotes-tab-flashed-row.png")));
    // The other four columns, scrolled sideways.
    auto scroller = std::dynamic_pointer_cast<ui::ScrollView>(uitest::findByOutlet(screen->view(), "kindScrollView"));
    ASSERT_TRUE(scroller);
    // The table is 640 points wide, so an offset of 320 brings its second half into view.
    scroller->setContentOffset({ 320, 0 });
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("quotes-tab-scrolled.png")));
    scroller->setContentOffset({ 0, 0 });

    // Half a second is enough for the flash to end: the pattern goes and the white text turns red,
    // the colour of a rise.
    ns::RunLoop::main().advance(0.5);
    EXPECT_EQ(cell->lastLabel()->patternImage().name(), "");
    EXPECT_EQ(cell->lastLabel()->textColor(), ui::Color::red());

    push.clearCommands();
    tabs->setSelectedIndex(1);
    EXPECT_EQ(commands(1), Strings { "3001" });
}

TEST_F(MarketViewTest, DetailRoundTripKeepsTheFeedAndReloadsOnlyWhenTheWatchListChanged)
{
    storeWatchList({ { "WGJS", "XAU" }, { "SGE", "AUTD" } });
    showTab();
    waitLoaded();
    tapTopBar(0);
    waitLoaded();
    ASSERT_EQ(shownNames(*screen->kindListTableView()), (Strings { "伦敦金", "黄金T+D" }));
    ASSERT_TRUE(heard("1001,XAU|AUTD"));

    auto openDetail = [&](int row) {
        // Cleared before the tap, so a 3001 sent on the way to the detail screen would be caught
        // by the check that no command came.
        push.clearCommands();
        auto name = cellAt(row)->nameLabel();
        uitest::tap(*window, name->convertPointToWindow(name->bounds().mid()));
        ASSERT_TRUE(screen->isGoDetailView());
        ns::RunLoop::main().advance(0.4);
        ASSERT_EQ(navigation->topViewController(), screen->marketDetailView());
    };
    auto back = [&] {
        navigation->popViewController(false);
        // The wait returns at once when the return started no load, so the same helper serves the
        // unchanged and the changed watch list.
        waitLoaded();
    };

    openDetail(1);
    // Row 1 is the second stored code, so the detail screen has to receive AUTD together with its
    // own market SGE.
    EXPECT_EQ(screen->marketDetailView()->excode(), "SGE");
    EXPECT_EQ(ns::stringForKey(screen->marketDetailView()->codeDict(), "Code"), "AUTD");
    ASSERT_TRUE(settle());
    EXPECT_EQ(push.commandTexts(), Strings {}) << "the feed stays for the detail screen";
    // The watch list has been loaded before, so the count is compared with this value and not with
    // zero.
    std::size_t customLoads = market.requests("/custom.php").size();
    back();
    EXPECT_EQ(market.requests("/custom.php").size(), customLoads) << "nothing changed: no reload";

    // A code added on the detail screen shows after returning.
    openDetail(0);
    AFDbManager::dbManager()->insertDataWithExCode("COMEX", "GC");
    back();
    EXPECT_EQ(shownNames(*screen->kindListTableView()), (Strings { "伦敦金", "黄金T+D", "美黄金" }));
    EXPECT_TRUE(heard("1001,XAU|AUTD|GC"));

    // One removed and one added: the same count, still a change.
    openDetail(0);
    // The list holds three codes before and three after: XAU, AUTD, GC becomes XAU, GC, EURUSD. A
    // check by count alone would keep the old rows.
    AFDbManager::dbManager()->deleteDataWithCode("AUTD");
    AFDbManager::dbManager()->insertDataWithExCode("WH", "EURUSD");
    back();
    EXPECT_EQ(shownNames(*screen->kindListTableView()), (Strings { "伦敦金", "美黄金", "欧元美元" }));
}

// Another tab chosen over the detail screen ends the tab's feed (the
// start-up does); back on the list the feed comes again without a reload.
TEST_F(MarketViewTest, ListReachedFromTheDetailScreenAfterAnotherTabSubscribesAgain)
{
    storeWatchList({ { "SGE", "AUTD" } });  // unchanged on the way back: no reload
    screen = std::make_shared<MarketView>();
    // The tab gets a navigation stack of its own, so the detail screen is pushed inside the tab
    // and the other tab can be chosen over it.
    auto stack = std::make_shared<ui::NavigationController>(screen);
    stack->setNavigationBarHidden(true);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ stack, std::make_shared<ui::ViewController>() });
    show(tabs);
    waitLoaded();
    ASSERT_TRUE(heard("1001,JZCEC"));
    auto name = cellAt(0)->nameLabel();
    uitest::tap(*window, name->convertPointToWindow(name->bounds().mid()));
    ns::RunLoop::main().advance(0.4);
    ASSERT_EQ(stack->topViewController(), screen->marketDetailView());

    tabs->setSelectedIndex(1);
    // The test plays the start-up's part here, because opening the detail screen has left the feed
    // running. The feed is ended in the name of the screen's own feed user.
    AFUdpManager::udpManager()->udpEnd(screen->feedUser());
    ASSERT_TRUE(heard("3001"));
    // The pop happens while the other tab is selected, so the list is on top of its stack again
    // before it is shown.
    stack->popViewController(false);
    std::size_t loads = listRequestCount();
    push.clearCommands();
    // The return from the detail screen normally relies on a feed that kept running. This one was
    // ended meanwhile, so the showing has to subscribe again, and the request count shows that it
    // does so without a list load.
    tabs->setSelectedIndex(0);
    EXPECT_TRUE(heard("1001,JZCEC"));
    EXPECT_EQ(listRequestCount(), loads);
}

// The article screen the banner opens, keeping what it was handed.
class ArticlePage : public ui::ViewController, public NewsArticlePage {
public:
    void isRemoteNotification() override {}
    void initDataWithNewsColumn(const std::string& column, const ns::Value& record) override
    {
        // The parameters have the same names as the members, so `this->` is needed for the values
        // to reach the members that the test reads later.
        this->column = column;
        this->record = record;
    }
    std::string column;
    ns::Value record;
};

TEST_F(MarketViewTest, ImportantLiveFlashItemsShowTheBannerForEightSecondsAndItsTapOpensTheArticle)
{
    fakes::FakeLiveFlashServer liveFlash(0);
    // The feed address is redirected before udpStart() below, so that the client subscribes to the
    // fake.
    testsupport::sendUdpFeedsTo({ "liveFlash.host" }, push, liveFlash);
    showTab();
    waitLoaded();
    std::shared_ptr<ArticlePage> article;
    // The factory keeps the page it makes in the local `article`, which it captures by reference.
    // The manager therefore has to be taken away again before this test returns.
    SharedActions::setManager(std::make_shared<SharedActions>(navigation, nullptr, [&] {
        article = std::make_shared<ArticlePage>();
        return article;
    }));
    // The start-up starts the live-flash feed with the quote tab.
    M1005Udp::udpManager()->udpStart(this);
    // An item pushed before the client has subscribed would have nobody to go to.
    ASSERT_TRUE(waitFor([&] { return liveFlash.subscribers().size() == 1; }));
    // Returns once the item has joined the service's list. That makes the checks after it
    // meaningful, above all the one that the banner stays hidden.
    auto send = [&](const char* id, const char* level, const char* type) {
        std::size_t before = M1005Udp::udpManager()->items().size();
        liveFlash.push(fakes::FakeLiveFlashServer::item(id, std::string("美联储维持利率不变 ") + id, level, type));
        ASSERT_TRUE(waitFor([&] { return M1005Udp::udpManager()->items().size() > before; })) << id;
    };

    // Each of the two items fails on one point: the first has type 119 but level 1, the second has
    // level 3 but type 118. Item 3 below, with level 2 and type 119, does show.
    send("1", "1", "119");
    send("2", "3", "118");
    EXPECT_TRUE(screen->newsUIView()->isHidden()) << "low level and data releases show nothing";

    send("3", "2", "119");
    EXPECT_FALSE(screen->newsUIView()->isHidden());
    EXPECT_EQ(screen->newsTile()->text(), "美联储维持利率不变 3");
    ns::RunLoop::main().advance(5);
    send("4", "3", "0");  // restarts the 8 s
    EXPECT_EQ(screen->newsTile()->text(), "美联储维持利率不变 4");
    ns::RunLoop::main().advance(0.3);  // the bounce is over
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("quotes-tab-live-flash-banner.png")));
    // Together with the 0.3 s above this makes 7.9 s since item 4, and 12.9 s since item 3, so a
    // banner still showing proves the restart. The next 0.2 s bring it to 8.1 s, past the limit.
    ns::RunLoop::main().advance(7.6);
    EXPECT_FALSE(screen->newsUIView()->isHidden());
    ns::RunLoop::main().advance(0.2);
    EXPECT_TRUE(screen->newsUIView()->isHidden());

    // A tap on the banner opens the item through the shared actions.
    send("5", "2", "0");
    ASSERT_TRUE(uitest::tap(uitest::findByOutlet(screen->view(), "newsBut")));
    // The tap hides the banner at once, without waiting for its 8 s to run out.
    EXPECT_TRUE(screen->newsUIView()->isHidden());
    ASSERT_TRUE(article);
    EXPECT_EQ(article->column, "NEWS_KUAI_XUN");
    EXPECT_EQ(ns::stringForKey(article->record, "NewsID"), "5");
    EXPECT_EQ(ns::stringForKey(article->record, "NewsTitle"), "美联储维持利率不变 5");
    EXPECT_EQ(ns::stringForKey(article->record, "FirstColImage"), "");
    // The article is presented over the navigation controller and not pushed onto its stack.
    EXPECT_EQ(navigation->presentedViewController(), article);

    // The feed is ended under the same user that started it, and then the shared manager is reset,
    // so that its items do not carry over into a later test.
    M1005Udp::udpManager()->udpEnd(this);
    M1005Udp::resetUdpManager();
    SharedActions::setManager(nullptr);
}

}  // namespace
