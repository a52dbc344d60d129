// The pending-orders tab in a window against the fake trading server on
// loopback, its refresh timer on the virtual clock.

#include "tests/trading/TradingFixture.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "tests/quotes/ScreenTesting.h"
#include "trading/QVTradeOrderView.h"
#include "trading/QVTradeRecordCell.h"

#include <gtest/gtest.h>

namespace {

using namespace tradingtest;
namespace t = ui::testing;
using testsupport::waitFor;
using Fault = fakes::FakePeer::Fault;
using Alert = screentest::AlertText;
using screentest::nextAlert;

// id|tradeid|ticketid|ordertype|opentime|code|buysell|units|limitprice|sl|tp|frozenmargin|frozencommission
const std::string kSilver = "11|T1|O1|2|2026-12-12 10:05:00|AG|1|1.9|5800|5850|5700|1900.00|3.80";
const std::string kOil = "12|T1|O2|2|2026-12-12 10:06:00|OIL|0|2.0|0.85|0|0|170.00|0.40";
const std::string kCopper = "13|T1|O3|2|2026-12-12 10:07:00|CU|0|1|66000|0|0|6600.00|6.60";

class QVTradeOrderViewTest : public screentest::ScreenTest, public TradingFixture {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        setOrders({ kSilver, kOil, kCopper });
        ASSERT_TRUE(openSession());
        show(tab);
        ASSERT_TRUE(waitFor([&] { return rows() == 3; })) << "no orders";
    }

    void TearDown() override
    {
        while (auto alert = t::topAlert())
            alert->dismissWithClickedButtonIndex(0, false);
        tab->destroy();
        ScreenTest::TearDown();
    }

    void setOrders(std::vector<std::string> orders)
    {
        auto account = *trading.account(kUser);
        account.orders = std::move(orders);
        trading.setAccount(kUser, std::move(account));
    }
    std::vector<std::string> serverOrders() const { return trading.account(kUser)->orders; }

    int rows() const { return tab->listTableView()->numberOfRows(0); }
    std::shared_ptr<QVTradeRecordCell> cell(int row) const
    {
        tab->listTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<QVTradeRecordCell>(tab->listTableView()->cellForRow({ 0, row }));
    }
    void tapRow(int row)
    {
        auto target = cell(row);
        ASSERT_TRUE(target) << row;
        ASSERT_TRUE(t::tap(*target)) << row;
        ns::RunLoop::main().advance(1);
    }
    // One tick, and waits for its refresh.
    void refresh()
    {
        std::size_t before = requests("/getorderdata.aspx");
        ns::RunLoop::main().advance(QVTradeOrderView::kRefreshInterval);
        ASSERT_TRUE(waitFor([&] { return requests("/getorderdata.aspx") == before + 1 && !tab->isRun(); }));
    }
    void pressCancel(int row)
    {
        auto target = cell(row);
        ASSERT_TRUE(target) << row;
        auto button = std::dynamic_pointer_cast<ui::Button>(t::findByText(target, "撤销"));
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
    }
    // Answers the cancel question with the button at `index`.
    void answer(int index)
    {
        ASSERT_TRUE(waitFor([] { return t::topAlert() != nullptr; }));
        auto alert = t::topAlert();
        EXPECT_EQ((Alert { alert->title(), alert->message() }), (Alert { "提示", "是否撤销委托单?" }));
        alert->clickButtonAtIndex(index);
    }

    std::shared_ptr<QVTradeOrderView> tab = std::make_shared<QVTradeOrderView>();
};

TEST_F(QVTradeOrderViewTest, RowsShowTheOrdersAndTheDetailRowFollowsItsTicket)
{
    EXPECT_EQ(cell(0)->text(1), "现货白银 卖/1.9手");
    EXPECT_EQ(cell(0)->text(2), "5800");
    EXPECT_EQ(cell(1)->text(1), "OIL 买/2.0手");  // not one of the exchange's products: the code

    tapRow(1);
    ASSERT_EQ(tab->insertRow(), 2);
    ASSERT_EQ(rows(), 4);
    EXPECT_FALSE(tab->listTableView()->isScrollEnabled());
    std::vector<std::string> detail;
    for (int label = 1; label <= 9; ++label)
        detail.push_back(cell(2)->text(label));
    EXPECT_EQ(detail,
        (std::vector<std::string> { "O2", "买", "2.0", "0.85", "0", "0", "170.00", "0.40", "2026-12-12 10:06:00" }));
    t::writePNG(*window, screentest::pngPath("trading_orders.png"));

    // The order above goes: the detail row moves up with its own order.
    setOrders({ kOil, kCopper });
    refresh();
    EXPECT_EQ(tab->insertRow(), 1);
    EXPECT_EQ(cell(1)->text(1), "O2");
    // Another order takes its place: the detail row closes.
    setOrders({ kCopper, kSilver });
    refresh();
    EXPECT_EQ(tab->insertRow(), -1);
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(tab->listTableView()->isScrollEnabled());

    // Any tap while a detail row is open closes it.
    tapRow(0);
    ASSERT_EQ(tab->insertRow(), 1);
    tapRow(2);
    EXPECT_EQ(tab->insertRow(), -1);
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(tab->listTableView()->isScrollEnabled());
}

TEST_F(QVTradeOrderViewTest, RefreshesWhileShownOneRequestAtATime)
{
    refresh();
    EXPECT_EQ(requests("/getorderdata.aspx"), 2u);

    // A held reply: the ticks meanwhile are dropped, not stacked; a failed
    // reply lets the next tick run and keeps the list.
    trading.setFault(Fault::Stall);
    ns::RunLoop::main().advance(5);
    ASSERT_TRUE(waitFor([&] { return requests("/getorderdata.aspx") == 3; }));
    ns::RunLoop::main().advance(5);
    ns::RunLoop::main().advance(5);
    tab->viewWillAppear(false);  // shown again meanwhile
    EXPECT_TRUE(tab->isRun());
    trading.setFault(Fault::Fail);
    trading.release();
    ASSERT_TRUE(waitFor([&] { return !tab->isRun(); }));
    EXPECT_EQ(requests("/getorderdata.aspx"), 3u);
    EXPECT_EQ(rows(), 3);
    trading.setFault(Fault::None);
    setOrders({ kOil });
    refresh();
    EXPECT_EQ(rows(), 1);

    // Hidden: no refresh.
    tab->viewWillDisappear(false);
    EXPECT_FALSE(tab->isRefreshing());
    ns::RunLoop::main().advance(30);
    EXPECT_EQ(requests("/getorderdata.aspx"), 4u);

    // Leaving the client drops a request on its way; the tab asks again
    // when it shows next time.
    tab->viewWillAppear(false);
    QVTradeHttp::manager()->destroy();
    tab->destroy();
    EXPECT_FALSE(tab->isRun());
    EXPECT_EQ(rows(), 0);  // nothing of this session stays for the next
    ASSERT_TRUE(openSession());
    setOrders({ kOil, kCopper });
    tab->viewWillAppear(false);
    EXPECT_TRUE(waitFor([&] { return rows() == 2 && !tab->isRun(); }));
}

TEST_F(QVTradeOrderViewTest, CancelAsksFirstAndSendsTheOrderWithWholeUnits)
{
    // "取消" sends nothing.
    pressCancel(0);
    answer(0);
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(count("placeorder"), 0u);

    // "撤销": the eight fields, the units as their integer part (1.9 sends 1, 2.0 sends 2).
    struct Case {
        int row;
        std::vector<std::string> fields;
    } cases[] = {
        { 0, { "Cancelled", "AG", "1", "5800", "1", "O1" } },
        { 0, { "Cancelled", "OIL", "2", "0.85", "0", "O2" } },
    };
    for (const auto& c : cases) {
        pressCancel(c.row);
        answer(1);
        EXPECT_EQ(nextAlert(), (Alert { "提示", "撤销委托单成功!" })) << c.fields[5];
        auto fields = c.fields;
        fields.push_back(kUser);
        fields.push_back(*trading.tokenOf(kUser));
        EXPECT_EQ(trading.calls("placeorder").back().fields, fields);
        EXPECT_FALSE(tab->isBusy());
        refresh();  // the list changes at the next refresh
    }
    EXPECT_EQ(serverOrders(), (std::vector<std::string> { kCopper }));
    EXPECT_EQ(rows(), 1);
}

TEST_F(QVTradeOrderViewTest, CancelRefusalsAndFailuresAreShown)
{
    // Gone on the server meanwhile: the server's code.
    setOrders({ kOil, kCopper });
    pressCancel(0);
    answer(1);
    EXPECT_EQ(nextAlert(), (Alert { "提示", "委托单不存在" }));

    trading.setFault(Fault::Fail);
    pressCancel(1);
    answer(1);
    EXPECT_EQ(nextAlert(), (Alert { "提示", "网络请求异常!" }));
    EXPECT_FALSE(tab->isBusy());
    trading.setFault(Fault::None);
}

}  // namespace
