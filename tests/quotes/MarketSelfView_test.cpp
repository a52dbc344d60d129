// The watch-list screen against the fake market and push servers: the
// stored codes in order with their subscription, the round trip through the
// detail screen with codes removed and added, and leaving backwards.
#include "quotes/MarketSelfView.h"

#include "quotes/MarketDetailView.h"
#include "shell/SVWaitingView.h"
#include "tests/quotes/QuoteScreenTesting.h"

namespace {

using namespace quotetest;
namespace uitest = ui::testing;

// Each test stores its watch list first and opens the screen afterwards, because the push shows
// the screen and starts its load at once. The tests then act on the shared `screen`, which stays
// alive here after back() has popped it, so its state can still be read.
class MarketSelfViewTest : public QuoteScreenTest {
protected:
    // The watch list pushed above a first screen, as the home screens do.
    void open()
    {
        // The plain controller is the root of the stack. It gives back() a screen to return to,
        // since a navigation root cannot be popped.
        show(std::make_shared<ui::ViewController>());
        screen = std::make_shared<MarketSelfView>();
        navigation->pushViewController(screen, false);
    }
    // A failed ASSERT in a void helper ends the helper and not the calling test, so the checks
    // after a timeout still run.
    void waitLoaded() { ASSERT_TRUE(waitFor([&] { return screen->isLoadDataEnd(); })); }
    Strings shown() { return shownNames(*screen->codeListTableView()); }
    std::size_t customRequests() { return market.requests("/custom.php").size(); }
    void openDetail(int row)
    {
        // The table is laid out first so that the row has a cell to look up. A missing cell then
        // fails at the cast check.
        screen->codeListTableView()->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<MarketCell>(screen->codeListTableView()->cellForRow({ 0, row }));
        ASSERT_TRUE(cell);
        // The tap is given in window coordinates, so the middle of the label is converted out of
        // the label's own bounds.
        uitest::tap(*window, cell->nameLabel()->convertPointToWindow(cell->nameLabel()->bounds().mid()));
        ASSERT_TRUE(screen->isGoDetailView());
        ASSERT_EQ(navigation->topViewController(), screen->marketDetailView());
    }
    void back() { navigation->popViewController(false); }

    std::shared_ptr<MarketSelfView> screen;
};

TEST_F(MarketSelfViewTest, ShowsTheStoredCodesInOrderAndSubscribesThem)
{
    // The stored order decides both the row order and the order of the codes in the 1001 command.
    storeWatchList({ { "SGE", "AUTD" }, { "WGJS", "XAU" }, { "WH", "EURUSD" } });
    open();
    EXPECT_FALSE(screen->svWaitingView()->isHidden());
    waitLoaded();
    EXPECT_TRUE(screen->svWaitingView()->isHidden());
    EXPECT_EQ(shown(), (Strings { "黄金T+D", "伦敦金", "欧元美元" }));
    EXPECT_TRUE(heard("1001,AUTD|XAU|EURUSD"));
    EXPECT_EQ(screen->codeListTableView()->frame().width(), 640);
    EXPECT_EQ(stats().calls.last("beginLogPageView")->args, Strings { "Custom" });
    ASSERT_TRUE(uitest::writePNG(*window, pngPath("watch-list.png")));

    // Pushes of its codes move its rows.
    push.push({ { "Code", "XAU" }, { "Last", "2001.25" }, { "High", "2001.25" }, { "Low", "1900" } });
    // Row 1 is XAU, the second stored code. The cell is fetched once and its label polled, so the
    // push has to change the cell that is already showing.
    auto cell = std::dynamic_pointer_cast<MarketCell>(screen->codeListTableView()->cellForRow({ 0, 1 }));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(waitFor([&] { return cell->lastLabel()->text() == "2001.25"; }));
}

TEST_F(MarketSelfViewTest, EmptyWatchListEndsAtOnceWithoutARequest)
{
    open();
    // There is no wait here: with nothing stored the load has ended by the time the push returns.
    // The subscription is still sent, with nothing after its comma.
    EXPECT_TRUE(screen->isLoadDataEnd());
    EXPECT_TRUE(screen->svWaitingView()->isHidden());
    EXPECT_EQ(shown(), Strings {});
    EXPECT_EQ(customRequests(), 0u);
    EXPECT_TRUE(heard("1001,"));
}

TEST_F(MarketSelfViewTest, BackFromTheDetailScreenDropsRemovedCodesAndLoadsAddedOnes)
{
    storeWatchList({ { "SGE", "AUTD" }, { "WGJS", "XAU" }, { "WH", "EURUSD" } });
    open();
    waitLoaded();
    ASSERT_TRUE(heard("1001,AUTD|XAU|EURUSD"));

    openDetail(1);
    EXPECT_EQ(screen->marketDetailView()->excode(), "WGJS");
    auto detail = screen->marketDetailView();
    // This drops the first subscription, so the later check for an empty command list covers both
    // returns from the detail screen.
    push.clearCommands();
    back();
    EXPECT_EQ(customRequests(), 1u) << "nothing changed: no reload";

    // Removed: the row goes without a request; the same detail screen opens again.
    openDetail(0);
    EXPECT_EQ(screen->marketDetailView(), detail);
    AFDbManager::dbManager()->deleteDataWithCode("AUTD");
    back();
    EXPECT_EQ(shown(), (Strings { "伦敦金", "欧元美元" }));
    EXPECT_EQ(customRequests(), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(push.commandTexts(), Strings {}) << "the feed was never ended";

    // Added, with another removed: a full load shows it.
    openDetail(0);
    // The list goes from XAU and EURUSD to EURUSD and GC. The count stays at two, so comparing
    // counts alone would miss the change.
    AFDbManager::dbManager()->deleteDataWithCode("XAU");
    AFDbManager::dbManager()->insertDataWithExCode("COMEX", "GC");
    back();
    waitLoaded();
    EXPECT_EQ(shown(), (Strings { "欧元美元", "美黄金" }));
    EXPECT_EQ(customRequests(), 2u);
    EXPECT_TRUE(heard("1001,EURUSD|GC"));
}

TEST_F(MarketSelfViewTest, LeavingBackwardsEndsTheFeedAndFreesTheRows)
{
    storeWatchList({ { "SGE", "AUTD" } });
    open();
    waitLoaded();
    ASSERT_TRUE(heard("1001,AUTD"));
    push.clearCommands();
    back();
    EXPECT_EQ(commands(1), Strings { "3001" });
    EXPECT_TRUE(AFMarketNetData::manager()->marketCustomCodeData().is_null());
    EXPECT_EQ(stats().calls.last("endLogPageView")->args, Strings { "Custom" });
}

TEST_F(MarketSelfViewTest, LoadThatEndsAfterLeavingSubscribesNothing)
{
    storeWatchList({ { "SGE", "AUTD" } });
    // The delay keeps the reply on its way while the screen is opened and popped, so the load ends
    // with the screen already left.
    Reply late(simulation->quotes("SGE").dump());
    late.delay = 0.3;
    market.setReply(Page::Custom, late);
    open();
    auto kept = screen;  // a home screen keeps the watch list it pushed
    back();
    ASSERT_TRUE(waitFor([&] { return screen->isLoadDataEnd(); }));
    ASSERT_TRUE(settle());
    // rfind with position 0 tests the start of the text: a command such as "1001,AUTD" gives 0 and
    // fails, while "3001" gives npos and passes.
    for (const std::string& command : push.commandTexts())
        EXPECT_NE(command.rfind("1001", 0), 0u) << command;
    EXPECT_FALSE(AFUdpManager::udpManager()->isUdp());
}

TEST_F(MarketSelfViewTest, UnusableReplyEndsTheOverlayWithNoRows)
{
    storeWatchList({ { "SGE", "AUTD" } });
    market.setReply(Page::Custom, Reply("<html>busy</html>"));
    open();
    waitLoaded();
    EXPECT_TRUE(screen->svWaitingView()->isHidden());
    EXPECT_EQ(shown(), Strings {});
}

}  // namespace
