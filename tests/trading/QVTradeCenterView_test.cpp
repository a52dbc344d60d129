// The products tab after a login through the entry screen, and the walk a
// user takes from it: a market open from a product row, the position in
// holdings, its close through the ticket and the trade in history. Against
// the fake trading server on loopback, following its prices.

#include "tests/trading/TradingFixture.h"

#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/standins/PlaceholderScreen.h"
#include "trading/QVTradeCenterCell.h"
#include "trading/QVTradeCenterView.h"
#include "trading/QVTradeHistroyView.h"
#include "trading/QVTradeHoldView.h"
#include "trading/QVTradeMainView.h"
#include "trading/QVTradeOpenCloseView.h"
#include "trading/QVTradeRecordCell.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tradingtest;
namespace t = ui::testing;
using testsupport::waitFor;
using Alert = screentest::AlertText;
using screentest::nextAlert;
using Strings = std::vector<std::string>;

// code|buy|sell|high|low|...: a buy pays the higher price, a sell gets the lower.
constexpr const char* kSilver = "AG|5765|5761|5790|5730|1765500000|5|2\r\n";
constexpr const char* kOil = "OIL|521.0|520.5|523.0|518.0|1765500000|0.5|0.2\r\n";

class QVTradeCenterViewTest : public screentest::ScreenTest, public TradingFixture {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Oil has no price yet.
        // The server's threads may still ask for prices while the test ends.
        trading.setPriceSource([prices = m_prices] {
            std::lock_guard lock(prices->mutex);
            return prices->text;
        });
        trading.setFollowPrices(true);
        auto account = *trading.account(kUser);
        account.positions.clear();
        trading.setAccount(kUser, std::move(account));
        show(root);
        navigation->pushViewController(entry, false);
        ns::RunLoop::main().advance(1);
        ASSERT_TRUE(waitFor([&] { return !QVTradeData::manager()->host().empty(); })) << "no configuration";
        for (auto [outlet, text] : { std::pair { "user", kUser }, std::pair { "password", kPassword } }) {
            auto field = std::dynamic_pointer_cast<ui::TextField>(t::findByOutlet(entry->view(), outlet));
            ASSERT_TRUE(field);
            field->setText(text);
        }
        press(entry->view(), "登录");
        ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == entry->tabBarController(); }));
        ns::RunLoop::main().advance(1);
        ASSERT_TRUE(waitFor(
            [&] { return requests("/getnewpriceall.aspx") == 1 && !QVTradeData::manager()->isPollInFlight(); }));
        products = std::dynamic_pointer_cast<QVTradeCenterView>(tab(QVTradeMainView::kProductsTab));
        ASSERT_TRUE(products);
    }

    void TearDown() override
    {
        while (auto alert = t::topAlert())
            alert->dismissWithClickedButtonIndex(
                alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0, false);
        entry->destroy();
        ScreenTest::TearDown();
    }

    void setPrices(std::string prices)
    {
        std::lock_guard lock(m_prices->mutex);
        m_prices->text = std::move(prices);
    }
    std::shared_ptr<ui::ViewController> tab(std::size_t index) const
    {
        return entry->tabBarController()->viewControllers()[index];
    }
    static void press(const std::shared_ptr<ui::View>& root, std::string_view title)
    {
        auto button = std::dynamic_pointer_cast<ui::Button>(t::findByText(root, title));
        ASSERT_TRUE(button) << title;
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
    }
    // The rows of a tab's list; -1 while the tab's view has not loaded.
    template <typename Tab>
    static int rows(const std::shared_ptr<Tab>& tab)
    {
        return tab && tab->isViewLoaded() ? tab->listTableView()->numberOfRows(0) : -1;
    }
    template <typename Cell>
    std::shared_ptr<Cell> cell(const std::shared_ptr<ui::TableView>& table, int row) const
    {
        if (!table)
            return nullptr;
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<Cell>(table->cellForRow({ 0, row }));
    }
    Strings prices(int row) const
    {
        auto shown = cell<QVTradeCenterCell>(products->listTableView(), row);
        if (!shown)
            return { "(no cell)" };
        return { shown->text("codeName"), shown->text("buy"), shown->text("sell"), shown->text("high"),
            shown->text("low") };
    }
    // Waits for the ticket a button presented.
    std::shared_ptr<QVTradeOpenCloseView> presentedTicket() const
    {
        EXPECT_TRUE(waitFor([&] { return t::visibleViewController(*window) != nullptr; }));
        ns::RunLoop::main().advance(1);
        return std::dynamic_pointer_cast<QVTradeOpenCloseView>(t::visibleViewController(*window));
    }
    // Takes down the alert of an accepted order by its button.
    void acceptAlert(const char* message)
    {
        ASSERT_TRUE(waitFor([] { return t::topAlert() != nullptr; }));
        auto alert = t::topAlert();
        EXPECT_EQ(alert->message(), message);
        alert->clickButtonAtIndex(0);
        ns::RunLoop::main().advance(1);
    }

    std::shared_ptr<PlaceholderScreen> root = std::make_shared<PlaceholderScreen>("root");
    std::shared_ptr<QVTradeMainView> entry = std::make_shared<QVTradeMainView>();
    std::shared_ptr<QVTradeCenterView> products;

private:
    struct Prices {
        std::mutex mutex;
        std::string text = kSilver;
    };
    std::shared_ptr<Prices> m_prices = std::make_shared<Prices>();
};

// Every price a product is quoted at shows whole in its column, and the
// buy and sell prices stand apart (six-digit ones ran together).
TEST(QVTradeCenterCell, PricesShowWholeAndApart)
{
    auto cell = QVTradeCenterCell::loadFromLayout();
    ASSERT_TRUE(cell);
    cell->setFrame({ 0, 0, 320, 82 });
    cell->layoutIfNeeded();
    auto label = [&](const char* outlet) {
        return std::dynamic_pointer_cast<ui::Label>(t::findByOutlet(cell, outlet));
    };
    auto buy = label("buy"), sell = label("sell"), high = label("high");
    ASSERT_TRUE(buy && sell && high);
    for (const char* price : { "5761", "520.5", "2930.50", "127886", "210500" }) {
        SCOPED_TRACE(price);
        for (const auto& shown : { buy, sell, high }) {
            shown->setText(price);
            EXPECT_LE(shown->sizeThatFits({ 1000, 1000 }).width, shown->frame().width());
        }
        // Both centred in their columns: the gap between the two texts.
        double width = buy->sizeThatFits({ 1000, 1000 }).width;
        EXPECT_GE(sell->frame().midX() - buy->frame().midX() - width, 8);
    }
}

// The row is dark from edge to edge, at the layout's width and wider, where
// the text and buttons leave it bare.
TEST(QVTradeCenterCell, TheRowIsDarkEdgeToEdge)
{
    for (double width : { 320.0, 375.0 }) {
        SCOPED_TRACE(width);
        auto cell = QVTradeCenterCell::loadFromLayout();
        ASSERT_TRUE(cell);
        cell->setFrame({ 0, 0, width, 82 });
        cell->layoutIfNeeded();
        auto picture = t::render(*cell, 2);
        ASSERT_TRUE(picture);
        for (ui::Point at : { ui::Point { 1, 1 }, { width - 1, 1 }, { 5, 40 }, { width - 2, 40 }, { 1, 80 },
                 { width - 1, 80 }, { 150, 36 } }) {
            const auto shown = picture->colorAt(at);
            EXPECT_TRUE(std::lround(shown.r() * 255) == 35 && std::lround(shown.g() * 255) == 35
                && std::lround(shown.b() * 255) == 40 && shown.a() == 1)
                << at.x << "," << at.y;
        }
    }
}

TEST_F(QVTradeCenterViewTest, RowsFollowEveryPriceAndTheButtonsOpenTheTicket)
{
    EXPECT_EQ(products->codeArray(), (Strings { "AG", "OIL" }));
    EXPECT_EQ(prices(0), (Strings { "现货白银", "5765", "5761", "5790", "5730" }));
    EXPECT_EQ(prices(1), (Strings { "现货原油", "", "", "", "" }));  // no price yet
    t::writePNG(*window, screentest::pngPath("trading_products.png"));

    // Each price notification redraws the rows.
    setPrices(std::string("AG|5775|5771|5790|5730|1765500000|5|2\r\n") + kOil);
    ns::RunLoop::main().advance(QVTradeData::kPollInterval);
    ASSERT_TRUE(
        waitFor([&] { return requests("/getnewpriceall.aspx") == 2 && !QVTradeData::manager()->isPollInFlight(); }));
    EXPECT_EQ(prices(0), (Strings { "现货白银", "5775", "5771", "5790", "5730" }));
    EXPECT_EQ(prices(1), (Strings { "现货原油", "521.0", "520.5", "523.0", "518.0" }));

    // Sell opens the ticket with side 1, buy with side 0; one ticket, kept.
    struct Case {
        int row;
        const char* button;
        int side;
        std::string code;
    } cases[] = { { 1, "卖出", 1, "OIL" }, { 0, "买入", 0, "AG" } };
    std::shared_ptr<QVTradeOpenCloseView> first;
    for (const auto& c : cases) {
        press(cell<QVTradeCenterCell>(products->listTableView(), c.row), c.button);
        auto ticket = presentedTicket();
        ASSERT_TRUE(ticket) << c.button;
        EXPECT_EQ(ticket->tradeHttpType(), QVTradeOpenCloseView::kMarketOpen);
        EXPECT_EQ(ticket->buySell(), c.side);
        EXPECT_EQ(ticket->code(), c.code);
        if (!first)
            first = ticket;
        EXPECT_EQ(ticket, first);
        press(ticket->view(), "返回");
        ns::RunLoop::main().advance(1);
    }
    EXPECT_EQ(count("placeorder"), 0u);
}

TEST_F(QVTradeCenterViewTest, OpenAPositionSeeItInHoldingsCloseItAndFindItInHistory)
{
    // Buy one unit of silver at market: accepted, and the holdings tab shows it.
    press(cell<QVTradeCenterCell>(products->listTableView(), 0), "买入");
    auto ticket = presentedTicket();
    ASSERT_TRUE(ticket);
    press(ticket->view(), "确定");
    acceptAlert("市价建仓成功!");
    EXPECT_EQ(entry->tabBarController()->selectedIndex(), std::size_t(QVTradeMainView::kHoldingsTab));
    auto holdings = std::dynamic_pointer_cast<QVTradeHoldView>(tab(QVTradeMainView::kHoldingsTab));
    ASSERT_TRUE(waitFor([&] { return rows(holdings) == 1 && !holdings->isRun(); }));
    auto row = cell<QVTradeRecordCell>(holdings->listTableView(), 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(1), "现货白银 买/1手");
    // Bought at the buy price, marked at the sell price: at once it has lost the spread.
    EXPECT_EQ(row->text(2), "5765 -> 5761");
    EXPECT_EQ(row->text(3), "-4.00");
    t::writePNG(*window, screentest::pngPath("trading_holdings_opened.png"));

    // The price moves; closing at market sells at the sell price then.
    setPrices("AG|5805|5801|5810|5730|1765500000|5|2\r\n");
    ns::RunLoop::main().advance(QVTradeData::kPollInterval);
    ASSERT_TRUE(waitFor([&] { return !QVTradeData::manager()->isPollInFlight() && !holdings->isRun(); }));
    press(row, "交易");
    auto sheet = t::topAlert();
    ASSERT_TRUE(sheet);
    sheet->clickButtonAtIndex(0);  // 市价平仓
    ticket = presentedTicket();
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->tradeHttpType(), QVTradeOpenCloseView::kMarketClose);
    EXPECT_EQ(ticket->buySell(), 1);
    press(ticket->view(), "确定");
    acceptAlert("市价平仓成功!");
    EXPECT_EQ(entry->tabBarController()->selectedIndex(), std::size_t(QVTradeMainView::kHoldingsTab));
    auto fields = trading.calls("placeorder").back().fields;
    EXPECT_EQ((Strings(fields.begin(), fields.begin() + 5)), (Strings { "MarketClose", "AG", "1", "5801", "1" }));
    ns::RunLoop::main().advance(QVTradeHoldView::kRefreshInterval);
    ASSERT_TRUE(waitFor([&] { return rows(holdings) == 0 && !holdings->isRun(); }));

    // History: the closed trade first, with its profit.
    entry->tabBarController()->setSelectedIndex(QVTradeMainView::kHistoryTab);
    auto history = std::dynamic_pointer_cast<QVTradeHistroyView>(tab(QVTradeMainView::kHistoryTab));
    ASSERT_TRUE(waitFor([&] { return rows(history) == 3; }));
    auto trade = cell<QVTradeRecordCell>(history->listTableView(), 0);
    ASSERT_TRUE(trade);
    EXPECT_EQ(trade->text(1), "现货白银");
    EXPECT_EQ(trade->text(2), "36.00");  // (5801 - 5765) x 1
    EXPECT_EQ(trade->text(3), "买/1手/5801");
    t::writePNG(*window, screentest::pngPath("trading_history_closed.png"));
}

}  // namespace
