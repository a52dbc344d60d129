// The holdings tab in a window against the fake trading server on
// loopback, its refresh timer on the virtual clock.

#include "tests/trading/TradingFixture.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Label.h"
#include "tests/quotes/ScreenTesting.h"
#include "trading/QVTradeHoldView.h"
#include "trading/QVTradeOpenCloseView.h"
#include "trading/QVTradeRecordCell.h"

#include <gtest/gtest.h>

namespace {

using namespace tradingtest;
namespace t = ui::testing;
using testsupport::waitFor;
using Fault = fakes::FakePeer::Fault;
using Alert = screentest::AlertText;
using screentest::nextAlert;

// id|tradeid|ticketid|ordertype|opentime|code|buysell|units|limitprice|sl|tp|keepprice|lastprice|floatpl|earnrstcoef|usedmargin
const std::string kSellSilver = "1|T1|P1|1|2026-12-12 10:00:00|AG|1|1.5|5800|0|1.5|5800|5761|58.50|1|2900.00";
// A level of 0 means that stop is not set: this position has a stop loss at 510 and no take
// profit. The profit fits the prices: (521 - 520) x 2 = 2.00.
const std::string kBuyOil = "2|T1|P2|1|2026-12-12 10:01:00|OIL|0|2|520|510|0|520|521|2.00|1|104.00";
// Has both stops set, so its trade sheet offers both cancels.
const std::string kBuySilver = "3|T1|P3|1|2026-12-12 10:02:00|AG|0|1|5750|5700|5900|5750|5761|11.00|1|1150.00";

// Starts with three positions that differ in which stops are set: row 0 has only a take profit,
// row 1 only a stop loss, row 2 both. The tests address them by these row numbers.
class QVTradeHoldViewTest : public screentest::ScreenTest, public TradingFixture {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        setPositions({ kSellSilver, kBuyOil, kBuySilver });
        ASSERT_TRUE(openSession());
        show(tab);
        // Waits for the chain to end too, not just for the rows: a refresh tick during a running
        // chain starts nothing, and the request counts in the tests would be off.
        ASSERT_TRUE(waitFor([&] { return rows() == 3 && !tab->isRun(); })) << "no positions";
    }

    void TearDown() override
    {
        // Closes alerts until none is left. One without a cancel button reports a negative index,
        // and its first button is used instead.
        while (auto alert = t::topAlert())
            alert->dismissWithClickedButtonIndex(
                alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0, false);
        // Also takes down a ticket the tab still presents, before the window goes away.
        tab->destroy();
        ScreenTest::TearDown();
    }

    void setPositions(std::vector<std::string> positions)
    {
        // Replaces the positions in a copy of the account and stores it back whole. The tab shows
        // them after its next chain, so tests call refresh() afterwards.
        auto account = *trading.account(kUser);
        account.positions = std::move(positions);
        trading.setAccount(kUser, std::move(account));
    }
    int rows() const { return tab->listTableView()->numberOfRows(0); }
    std::shared_ptr<QVTradeRecordCell> cell(int row) const
    {
        tab->listTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<QVTradeRecordCell>(tab->listTableView()->cellForRow({ 0, row }));
    }
    std::string summary(const char* field) const
    {
        auto label = std::dynamic_pointer_cast<ui::Label>(t::findByOutlet(tab->view(), field));
        // A missing label gives a text that no summary shows, so the comparison fails with a
        // readable message.
        return label ? label->text() : "(none)";
    }
    void refresh()
    {
        // One interval on the virtual clock gives one tick, and the wait ends when that tick's
        // positions request has arrived and the chain is over. The tab must be idle when this is
        // called, or the tick is dropped and the count never rises.
        std::size_t before = requests("/getorderdata.aspx");
        ns::RunLoop::main().advance(QVTradeHoldView::kRefreshInterval);
        ASSERT_TRUE(waitFor([&] { return requests("/getorderdata.aspx") == before + 1 && !tab->isRun(); }));
    }
    // Presses the row's trade button and tells the sheet's buttons.
    std::vector<std::string> openSheet(int row)
    {
        // Uses EXPECT with early returns because the ASSERT macros return without a value and
        // cannot stand in a function that returns one. An empty result means that no sheet was
        // opened.
        auto target = cell(row);
        EXPECT_TRUE(target) << row;
        if (!target)
            return {};
        auto button = std::dynamic_pointer_cast<ui::Button>(t::findByText(target, "交易"));
        EXPECT_TRUE(button);
        if (!button)
            return {};
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
        auto sheet = t::topAlert();
        std::vector<std::string> titles;
        for (int i = 0; sheet && i < sheet->numberOfButtons(); ++i)
            titles.push_back(sheet->buttonTitleAtIndex(i));
        return titles;
    }
    void choose(const std::string& title)
    {
        auto sheet = t::topAlert();
        ASSERT_TRUE(sheet);
        // Looks for the title, not a fixed index: the buttons for cancelling stops come and go
        // with the position, so the last button is at index 3 for row 0 but 4 for row 2.
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title) {
                sheet->clickButtonAtIndex(i);
                return;
            }
        FAIL() << title;
    }

    std::shared_ptr<QVTradeHoldView> tab = std::make_shared<QVTradeHoldView>();
};

// Follows one detail row through two refreshes. It belongs to a ticket, not to a row number, so it
// moves with its position and goes when that position is gone.
TEST_F(QVTradeHoldViewTest, SummaryRowsAndTheDetailRowKeptByTicket)
{
    EXPECT_EQ(summary("currentequity"), "100000.00");
    EXPECT_EQ(summary("riskrate"), "4.00 %");
    EXPECT_EQ(cell(0)->text(1), "现货白银 卖/1.5手");
    EXPECT_EQ(cell(0)->text(2), "5800 -> 5761");
    EXPECT_EQ(cell(0)->text(3), "58.50");
    // The chain: the account record, then the positions.
    EXPECT_EQ(requests("/getuserdata.aspx"), 1u);
    EXPECT_EQ(requests("/getorderdata.aspx"), 1u);

    // The detail row is inserted below the tapped one, so a tap on row 1 puts it at 2 and pushes
    // the third position down to 3.
    t::tap(*cell(1));
    ASSERT_EQ(tab->insertRow(), 2);
    std::vector<std::string> detail;
    for (int label = 1; label <= 11; ++label)
        detail.push_back(cell(2)->text(label));
    EXPECT_EQ(detail,
        (std::vector<std::string> {
            "P2", "买", "2", "520", "520", "521", "510", "0", "2.00", "104.00", "2026-12-12 10:01:00" }));
    // The list does not scroll while a detail row is open; closing it brings scrolling back, as
    // checked at the end.
    EXPECT_FALSE(tab->listTableView()->isScrollEnabled());
    t::writePNG(*window, screentest::pngPath("trading_holdings.png"));

    // The position above closes: the detail row stays with its own.
    setPositions({ kBuyOil, kBuySilver });
    // With P1 gone P2 moves up from row 1 to row 0, and its detail row from 2 to 1.
    refresh();
    EXPECT_EQ(tab->insertRow(), 1);
    EXPECT_EQ(cell(1)->text(1), "P2");
    // A list without it (but long enough) closes the detail row.
    setPositions({ kBuySilver, kSellSilver });
    // Two positions would still leave room for a detail row at 1; it closes because P2 is not
    // among them.
    refresh();
    EXPECT_EQ(tab->insertRow(), -1);
    EXPECT_TRUE(tab->listTableView()->isScrollEnabled());
}

// Each value of the detail row sits beside the caption of its own field: a
// market position's limit price of 0 does not read as its opening price.
TEST_F(QVTradeHoldViewTest, EachDetailValueSitsBesideTheCaptionOfItsField)
{
    // A market position with limit price 0 and opening price 518. Apart from the side, the values
    // under test all differ from one another, so a value shown in the wrong place cannot pass for
    // its neighbour.
    setPositions({ "4|T1|P4|0|2026-12-12 10:03:00|OIL|0|3|0|505|540|518|521|9.00|1|156.00" });
    refresh();
    t::tap(*cell(0));
    ASSERT_EQ(tab->insertRow(), 1);
    auto detail = cell(1);
    ASSERT_TRUE(detail);
    struct Case {
        const char* field;
        const char* value;
        const char* caption;
    } cases[] = {
        { "ticketid", "P4", "单号" },
        { "buysell", "买", "方向" },
        { "units", "3", "手数" },
        { "limitprice", "0", "指价" },
        { "keepprice", "518", "持仓价" },
        { "lastprice", "521", "最新价" },
        { "sl", "505", "止损" },
        { "tp", "540", "止盈" },
        { "floatpl", "9.00", "浮动盈亏" },
        { "usedmargin", "156.00", "占用保证金" },
        { "opentime", "2026-12-12 10:03:00", "开仓时间" },
    };
    auto labels = t::findAllOfClass<ui::Label>(detail);
    for (const Case& c : cases) {
        auto value = t::findByText(detail, c.value);
        ASSERT_TRUE(value) << c.field;
        std::string caption = "(none)";
        // A caption is the label whose right edge touches the value's left edge at the same top.
        // The comparison is exact, so a gap or a shifted line in the layout leaves "(none)".
        for (const auto& label : labels)
            if (label->frame().maxX() == value->frame().minX() && label->frame().minY() == value->frame().minY())
                caption = label->text();
        EXPECT_EQ(caption, c.caption) << c.field;
    }
}

TEST_F(QVTradeHoldViewTest, OneChainAtATimeAndFailuresKeepTheList)
{
    // A held account reply: ticks meanwhile and showing again start nothing.
    trading.setFault(Fault::Stall);
    // This tick sends the second account request, the first being the one from SetUp, and its
    // reply is held.
    ns::RunLoop::main().advance(5);
    ASSERT_TRUE(waitFor([&] { return requests("/getuserdata.aspx") == 2; }));
    ns::RunLoop::main().advance(5);
    tab->viewWillAppear(false);
    // Set before the release: the held account reply still goes out, and the positions request
    // that follows it meets the failure.
    trading.setFault(Fault::Fail);
    trading.release();
    ASSERT_TRUE(waitFor([&] { return !tab->isRun(); }));
    // The held account reply went on to the positions, which failed.
    EXPECT_EQ(requests("/getuserdata.aspx"), 2u);
    // One from SetUp and the failed one. The tick and the viewWillAppear during the hold added
    // none.
    EXPECT_EQ(requests("/getorderdata.aspx"), 2u);
    EXPECT_EQ(rows(), 3);

    // The next tick runs again.
    trading.setFault(Fault::None);
    setPositions({ kBuyOil });
    refresh();
    EXPECT_EQ(rows(), 1);

    tab->viewWillDisappear(false);
    ns::RunLoop::main().advance(30);
    // The third request came from refresh() above; 30 seconds after the tab has disappeared there
    // is no fourth.
    EXPECT_EQ(requests("/getuserdata.aspx"), 3u);
}

// A cancel button appears only for a level other than 0, between the two closes and the final 取消.
// Whole lists are compared, so the order of the buttons is checked as well.
TEST_F(QVTradeHoldViewTest, TheTradeSheetOffersTheCancelsOfTheStopsThatAreSet)
{
    struct Case {
        int row;
        std::vector<std::string> titles;
    } cases[] = {
        { 0, { "市价平仓", "指价平仓", "撤销止盈", "取消" } },  // sl 0, tp 1.5
        { 1, { "市价平仓", "指价平仓", "撤销止损", "取消" } },  // sl 510, tp 0
        { 2, { "市价平仓", "指价平仓", "撤销止损", "撤销止盈", "取消" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openSheet(c.row), c.titles) << c.row;
        choose("取消");
    }
    EXPECT_EQ(count("placeorder"), 0u);
}

// Fields run kind, code, units, price, side, stop loss, take profit, ticket. Cancelling one stop
// sends 0 for it and repeats the other: P3 loses its stop loss and keeps 5900.
TEST_F(QVTradeHoldViewTest, CancellingAStopSendsThePositionWithThatLevelZero)
{
    struct Case {
        int row;
        const char* choice;
        std::vector<std::string> fields;  // before user and token
        std::string line;  // the position on the server afterwards
    } cases[] = {
        // A sell position closes with a buy ("0"); its units go as a whole number (1.5 sends 1).
        { 0, "撤销止盈", { "LimitClose", "AG", "1", "5800", "0", "0", "0", "P1" },
            "1|T1|P1|1|2026-12-12 10:00:00|AG|1|1.5|5800|0|0|5800|5761|58.50|1|2900.00" },
        { 2, "撤销止损", { "LimitClose", "AG", "1", "5750", "1", "0", "5900", "P3" },
            "3|T1|P3|1|2026-12-12 10:02:00|AG|0|1|5750|0|5900|5750|5761|11.00|1|1150.00" },
    };
    for (const auto& c : cases) {
        openSheet(c.row);
        choose(c.choice);
        EXPECT_EQ(nextAlert(), (Alert { "提示", "操作成功!" })) << c.choice;
        auto fields = c.fields;
        // User and token are added here because the token is only known once the session is open.
        fields.push_back(kUser);
        fields.push_back(*trading.tokenOf(kUser));
        EXPECT_EQ(trading.calls("placeorder").back().fields, fields);
        auto positions = trading.account(kUser)->positions;
        // Looks for the complete record, so a change to another field fails too: P1 keeps its 1.5
        // units although 1 was sent.
        EXPECT_NE(std::find(positions.begin(), positions.end(), c.line), positions.end()) << c.choice;
        EXPECT_FALSE(tab->isBusy());
    }

    // A failure only ends the spinner.
    trading.setFault(Fault::Fail);
    // Row 1 is the oil position, whose stop loss is still set after the two cancels above.
    openSheet(1);
    choose("撤销止损");
    ASSERT_TRUE(waitFor([&] { return !tab->isBusy(); }));
    EXPECT_EQ(t::topAlert(), nullptr);
    trading.setFault(Fault::None);
}

// The loop destroys the tab and shows it again between the two choices, so it also checks that the
// ticket object outlives destroy() and is set up anew for the second close.
TEST_F(QVTradeHoldViewTest, TheClosesOpenTheTicketWithThePosition)
{
    struct Case {
        const char* choice;
        unsigned type;
    } cases[] = { { "市价平仓", QVTradeOpenCloseView::kMarketClose },
        { "指价平仓", QVTradeOpenCloseView::kLimitClose } };
    std::shared_ptr<QVTradeOpenCloseView> first;
    for (const auto& c : cases) {
        openSheet(0);  // the sell position P1 of 1.5 units
        choose(c.choice);
        ns::RunLoop::main().advance(1);
        auto ticket = tab->openCloseView();
        ASSERT_TRUE(ticket) << c.choice;
        EXPECT_EQ(tab->presentedViewController(), ticket) << c.choice;
        EXPECT_EQ(ticket->tradeHttpType(), c.type) << c.choice;
        EXPECT_EQ(ticket->code(), "AG");
        EXPECT_EQ(ticket->buySell(), 0) << "a sell closes with a buy";
        if (!first)
            first = ticket;
        EXPECT_EQ(ticket, first) << "one ticket, kept";
        // Leaving the client takes the ticket down with the tab.
        tab->destroy();
        EXPECT_EQ(tab->presentedViewController(), nullptr) << c.choice;
        tab->viewWillAppear(false);
        // The list has to be back before the next round presses the button in row 0.
        ASSERT_TRUE(waitFor([&] { return rows() == 3 && !tab->isRun(); }));
    }
    // Opening the ticket places no order by itself.
    EXPECT_EQ(count("placeorder"), 0u);
}

}  // namespace
