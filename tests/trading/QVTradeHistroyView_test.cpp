// The history tab in a window against the fake trading server on loopback.

#include "tests/trading/TradingFixture.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "tests/quotes/ScreenTesting.h"
#include "trading/QVTradeHistroyView.h"
#include "trading/QVTradeRecordCell.h"

#include <gtest/gtest.h>

namespace {

using namespace tradingtest;
namespace t = ui::testing;
using testsupport::waitFor;
using Fault = fakes::FakePeer::Fault;

// id|tradeid|ticketid|ordertype|closetime|code|buysell|units|openprice|closeprice|profitloss|commision|keepprice
const std::string kSilver = "21|T1|C1|1|2026-12-11 15:00:00|AG|1|1.5|5800|5780|30.00|2.00|5800";
// Fields go by position. Side 0 shows as 买, and the row carries the close price 0.80, not the
// opening 0.85.
const std::string kOil = "22|T1|C2|1|2026-12-11 16:00:00|OIL|0|2|0.85|0.80|-10.00|0.40|0.85";

class QVTradeHistroyViewTest : public screentest::ScreenTest, public TradingFixture {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The trade has to be on the server before the tab is shown: the tab loads once on
        // appearing and does not poll for later changes.
        setTrades({ kSilver });
        ASSERT_TRUE(openSession());
        show(tab);
        ASSERT_TRUE(waitFor([&] { return rows() == 1; })) << "no history";
    }

    void setTrades(std::vector<std::string> trades)
    {
        // Works on a copy and stores the whole account back; the tab notices only with its next
        // request.
        auto account = *trading.account(kUser);
        account.closedTrades = std::move(trades);
        trading.setAccount(kUser, std::move(account));
    }
    int rows() const { return tab->listTableView()->numberOfRows(0); }
    std::vector<std::string> texts(int row) const
    {
        tab->listTableView()->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<QVTradeRecordCell>(tab->listTableView()->cellForRow({ 0, row }));
        std::vector<std::string> all;
        // Without a cell the loop ends at once and the list stays empty, so the caller's
        // comparison fails instead of crashing.
        for (int label = 1; cell && label <= 6; ++label)
            all.push_back(cell->text(label));
        return all;
    }
    void pressRefresh()
    {
        auto button = std::dynamic_pointer_cast<ui::Button>(t::findByText(tab->view(), "刷新"));
        ASSERT_TRUE(button);
        // Counted before the press, so the wait below is for this request. It ends when the server
        // has the request, not when the list has changed, so callers wait for the outcome
        // themselves.
        std::size_t before = requests("/getorderdata.aspx");
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
        ASSERT_TRUE(waitFor([&] { return requests("/getorderdata.aspx") == before + 1; }));
    }

    std::shared_ptr<QVTradeHistroyView> tab = std::make_shared<QVTradeHistroyView>();
};

TEST_F(QVTradeHistroyViewTest, LoadsOnceAndReloadsOnRefresh)
{
    EXPECT_EQ(texts(0),
        (std::vector<std::string> {
            "现货白银", "30.00", "卖/1.5手/5780", "2026-12-11 15:00:00", "单号 21", "手续费 2.00" }));
    // No polling.
    ns::RunLoop::main().advance(30);
    // Still the one request of the first load, after 30 seconds on the virtual clock.
    EXPECT_EQ(requests("/getorderdata.aspx"), 1u);

    setTrades({ kSilver, kOil });
    pressRefresh();
    ASSERT_TRUE(waitFor([&] { return rows() == 2; }));
    EXPECT_EQ(texts(1),
        (std::vector<std::string> { "OIL", "-10.00", "买/2手/0.80", "2026-12-11 16:00:00", "单号 22", "手续费 0.40" }));
    t::writePNG(*window, screentest::pngPath("trading_history.png"));

    // A failed reload keeps the last list and shows nothing.
    setTrades({});
    // The server's list was emptied first: a failure mistaken for an empty reply would show as 0
    // rows.
    trading.setFault(Fault::Fail);
    pressRefresh();
    // The row count is not meant to change, so the end of the request is the thing to wait for.
    ASSERT_TRUE(waitFor([] { return QVTradeHttp::manager()->requestsInFlight() == 0; }));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(t::topAlert(), nullptr);
    trading.setFault(Fault::None);

    // Leaving the client clears the list; the next session's tab loads again.
    tab->destroy();
    EXPECT_EQ(rows(), 0);
    setTrades({ kOil });
    // Called by hand, as the view stays in the window; after destroy() this starts a load as the
    // first showing did.
    tab->viewWillAppear(false);
    ASSERT_TRUE(waitFor([&] { return rows() == 1; }));
    EXPECT_EQ(texts(0)[0], "OIL");
}

}  // namespace
