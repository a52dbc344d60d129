// The order ticket presented in a window against the fake trading server on
// loopback: its band and stop bounds, keystroke filters, checks and the
// field list each order type hands to the server.

#include "tests/trading/TradingFixture.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/standins/PlaceholderScreen.h"
#include "trading/QVTradeOpenCloseView.h"

#include <gtest/gtest.h>

namespace {

using namespace tradingtest;
namespace t = ui::testing;
using testsupport::waitFor;
using Fault = fakes::FakePeer::Fault;
using Alert = screentest::AlertText;
using screentest::nextAlert;
using Fields = std::vector<std::string>;

// code|buy|sell|high|low|quotetime|limitpoint|buyselldc; EU trades below 1.0.
constexpr const char* kPrices = "AG|5761|5765|5790|5730|1765500000|5|2\r\n"
                                "EU|0.8512|0.8516|0.8530|0.8490|1765500000|0.0006|0.0002\r\n";
// A sell position of 1.5 units and a buy one of 2.
const std::string kSellSilver = "1|T1|P1|1|2026-12-12 10:00:00|AG|1|1.5|0|0|0|5800|5761|58.50|1|2900.00";
// The third field is the position's id, which a close order sends back. The seventh is its side, 0
// for buy and 1 for sell, and the eighth its units.
const std::string kBuyEuro = "2|T1|P2|1|2026-12-12 10:01:00|EU|0|2|0|0|0|0.8400|0.8516|0.02|1|0.08";

// One ticket object serves a whole test and is set up and presented again for each order, as a
// screen reused by its presenter would be. What it sends is read back from the fake server's
// recorded calls.
class QVTradeOpenCloseViewTest : public screentest::ScreenTest, public TradingFixture {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The server hands out the same prices that are fed to the client below, so a poll during
        // a test doesn't move the expected figures.
        trading.setPriceSource([] { return std::string(kPrices); });
        // This is a copy; the new positions reach the server through setAccount.
        auto account = *trading.account(kUser);
        account.positions = { kSellSilver, kBuyEuro };
        trading.setAccount(kUser, std::move(account));
        ASSERT_TRUE(openSession());
        // Feeding the reply by hand puts the prices in place at once, with no wait for the first
        // poll.
        ASSERT_TRUE(QVTradeData::manager()->takePriceReply(kPrices));
        show(root);
    }

    void TearDown() override
    {
        while (auto alert = t::topAlert())
            alert->dismissWithClickedButtonIndex(0, false);
        // The ticket is taken down before the window and navigation it is presented in.
        ticket->destroy();
        ScreenTest::TearDown();
    }

    // Presents the ticket as the products tab (an open) or holdings (a close) does.
    void open(unsigned type, const std::string& code, int side)
    {
        // The dictionary holds just the code; the side is given apart, as there is no record to
        // take it from.
        ticket->initDataWithHttpType(type, { { "code", code } }, side);
        present();
    }
    void close(unsigned type, const std::string& line)
    {
        auto position = QVTradeRecord::fromLine(QVTradeRecord::Kind::Position, line);
        ASSERT_TRUE(position);
        // kSideOfRecord leaves the side to the record: the ticket takes the opposite of the
        // position's, so closing a sell is a buy.
        ticket->initDataWithHttpType(type, position->dictionary(), QVTradeOpenCloseView::kSideOfRecord);
        present();
    }
    void present()
    {
        // A ticket still up from an earlier order is taken down before it is presented again. The
        // order's data was set just before this, so it has to outlast destroy().
        if (ticket->presentingViewController())
            ticket->destroy();
        root->presentViewController(ticket, false);
        ns::RunLoop::main().advance(1);
    }

    // Looks up a view of the ticket by outlet name; the typed helpers below cast the result, which
    // also yields null for a view of another kind.
    std::shared_ptr<ui::View> outlet(const char* name) const { return t::findByOutlet(ticket->view(), name); }
    std::string label(const char* name) const
    {
        auto view = std::dynamic_pointer_cast<ui::Label>(outlet(name));
        return view ? view->text() : "(none)";
    }
    std::string field(const char* name) const
    {
        auto view = std::dynamic_pointer_cast<ui::TextField>(outlet(name));
        return view ? view->text() : "(none)";
    }
    // Sets the text directly instead of key by key, so a test can enter a value and leave the
    // verdict to the checks made on submit.
    void setField(const char* name, const std::string& text)
    {
        auto view = std::dynamic_pointer_cast<ui::TextField>(outlet(name));
        ASSERT_TRUE(view) << name;
        view->setText(text);
    }
    void press(const char* name)
    {
        auto button = std::dynamic_pointer_cast<ui::Button>(outlet(name));
        ASSERT_TRUE(button) << name;
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
    }
    void submit()
    {
        auto button = std::dynamic_pointer_cast<ui::Button>(t::findByText(ticket->view(), "确定"));
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
    }
    // An order as a user fills it in: the ticket as the presenter opens it,
    // the variant, then the fields (units left as they are when empty).
    struct Form {
        // 6 is a market open, 7 a limit open, 8 a market close and 9 a limit close.
        unsigned type;
        // A product code for an open, a whole position line for a close. For a close the side
        // below is ignored, since it follows from the position.
        std::string codeOrPosition;
        int side;
        std::string units, price, stopLoss, stopProfit;
    };
    void fill(const Form& form)
    {
        // Relies on both closing types being numbered from kMarketClose upwards.
        bool closing = form.type >= QVTradeOpenCloseView::kMarketClose;
        if (closing)
            close(QVTradeOpenCloseView::kMarketClose, form.codeOrPosition);
        else
            open(QVTradeOpenCloseView::kMarketOpen, form.codeOrPosition, form.side);
        // The ticket is opened as its market variant, and this button then turns type 6 into 7 or
        // 8 into 9, the way a user gets there.
        if (form.type == QVTradeOpenCloseView::kLimitOpen || form.type == QVTradeOpenCloseView::kLimitClose)
            press("tradeTradeBut2");
        // An open gets its units even when empty, which the check for no units needs. A close with
        // empty units keeps those of the position.
        if (!closing || !form.units.empty())
            setField("units", form.units);
        // Other types don't have a price typed: the ticket fills it from the current prices.
        if (form.type == QVTradeOpenCloseView::kLimitOpen)
            setField("price", form.price);
        setField("stopLoss", form.stopLoss);
        setField("stopProfit", form.stopProfit);
        // The stop bounds of a limit open depend on the price just filled in, so the ticket is
        // refreshed once the fields are set.
        ticket->refreshCodeData();
    }

    // The stop bounds as shown: sign and bound of the stop-loss, then of the take-profit.
    Fields bounds() const
    {
        return { label("stopLossSign"), label("stopLossPrice"), label("stopProfitSing"), label("stopProfitPrice") };
    }
    Fields lastOrder() const
    {
        // Without a recorded order the list is empty, so a comparison fails instead of reading
        // past the end.
        auto orders = trading.calls("placeorder");
        return orders.empty() ? Fields {} : orders.back().fields;
    }
    Fields withSession(Fields fields) const
    {
        // The user and the session token close the field list of an order. The token is read from
        // the server at this point, as it differs by session.
        fields.push_back(kUser);
        fields.push_back(*trading.tokenOf(kUser));
        return fields;
    }

    std::shared_ptr<PlaceholderScreen> root = std::make_shared<PlaceholderScreen>("products");
    std::shared_ptr<QVTradeOpenCloseView> ticket = std::make_shared<QVTradeOpenCloseView>();
};

TEST_F(QVTradeOpenCloseViewTest, TheBandAndTheStopBoundsAreDecimals)
{
    struct Case {
        const char* what;
        unsigned type;
        std::string codeOrPosition;
        int side;  // of an open
        std::string price;  // typed, for a limit open
        // The lower edge is the sell price less the limit point, the upper edge the buy price plus
        // it. For AG that is 5765 - 5 = 5760 and 5761 + 5 = 5766; for EU 0.8516 - 0.0006 = 0.851
        // and 0.8512 + 0.0006 = 0.8518.
        Fields band;  // below, above (limit opens)
        // For an open, the limit point and the buy-sell difference both count. A buy at 5700 has
        // its stop-loss below 5700 - 5 - 2 = 5693 and its take-profit above 5700 + 5 - 2 = 5703; a
        // sell mirrors this with 5707 and 5697. A close uses the limit point alone: 5761 + 5 =
        // 5766 and 5761 - 5 = 5756.
        Fields bounds;
    } cases[] = {
        { "limit buy", 7, "AG", 0, "5700", { "5760", "5766" }, { "<", "5693", ">", "5703" } },
        { "limit sell", 7, "AG", 1, "5700", { "5760", "5766" }, { ">", "5707", "<", "5697" } },
        { "limit buy below 1.0", 7, "EU", 0, "0.84", { "0.851", "0.8518" }, { "<", "0.8392", ">", "0.8404" } },
        { "limit sell below 1.0", 7, "EU", 1, "0.86", { "0.851", "0.8518" }, { ">", "0.8608", "<", "0.8596" } },
        { "no price typed", 7, "AG", 0, "", { "5760", "5766" }, { "<", "0", ">", "0" } },
        // A sell position closes with a buy at the buy price 5761.
        { "close a sell", 9, kSellSilver, 0, "", { "", "" }, { ">", "5766", "<", "5756" } },
        // A buy position closes with a sell at the sell price 0.8516.
        { "close a buy", 9, kBuyEuro, 0, "", { "", "" }, { "<", "0.851", ">", "0.8522" } },
    };
    for (const auto& c : cases) {
        if (c.type == QVTradeOpenCloseView::kLimitOpen) {
            open(QVTradeOpenCloseView::kMarketOpen, c.codeOrPosition, c.side);
            press("tradeTradeBut2");
            setField("price", c.price);
            // The text was set directly, so the end of editing is reported by hand; the bounds
            // shown have to follow the typed price.
            ticket->textFieldDidEndEditing(*std::dynamic_pointer_cast<ui::TextField>(outlet("price")));
        } else {
            close(QVTradeOpenCloseView::kMarketClose, c.codeOrPosition);
            press("tradeTradeBut2");
        }
        // The ticket was opened as a market order, so this also proves that the button switched
        // the type.
        EXPECT_EQ(ticket->tradeHttpType(), c.type) << c.what;
        EXPECT_EQ((Fields { label("sellPriceLab"), label("buyPriceLab") }), c.band) << c.what;
        EXPECT_EQ(bounds(), c.bounds) << c.what;
        EXPECT_FALSE(outlet("limitView")->isHidden()) << c.what;
    }
    t::writePNG(*window, screentest::pngPath("trading_ticket_limit_close.png"));
    // The ticket still shows the last case of the table, the buy position of 2 units.
    EXPECT_EQ(field("units"), "2");  // the position's units, a whole number
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::TextField>(outlet("units"))->isEnabled());

    // The market variants: the current price of the side, no stops.
    open(QVTradeOpenCloseView::kMarketOpen, "AG", 1);
    // Side 1 takes the sell price 5765, and side 0 takes the buy price 5761.
    EXPECT_EQ(field("price"), "5765");
    EXPECT_EQ(label("buyLab"), "5761");
    EXPECT_EQ(label("sellLab"), "5765");
    EXPECT_TRUE(outlet("limitView")->isHidden());
    EXPECT_EQ(label("tradeLab"), "市价开仓");
    t::writePNG(*window, screentest::pngPath("trading_ticket_market_open.png"));
    // A price notification moves the filled price.
    ASSERT_TRUE(QVTradeData::manager()->takePriceReply("AG|5771|5775|5790|5730|1765500000|5|2\n"));
    EXPECT_EQ(field("price"), "5775");
    // Switching the side takes the other price; a close takes the position's opposite side.
    press("tradeBuyBut");
    EXPECT_EQ(ticket->buySell(), 0);
    EXPECT_EQ(field("price"), "5771");
    close(QVTradeOpenCloseView::kMarketClose, kSellSilver);
    EXPECT_EQ(ticket->buySell(), 0);
    EXPECT_EQ(field("units"), "1");  // the integer part of 1.5
    // The side of a close is fixed by the position, so the button for the other side can't be
    // pressed.
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::Button>(outlet("tradeSellBut"))->isEnabled());
}

TEST_F(QVTradeOpenCloseViewTest, KeystrokesOutsideTheFieldsAlphabetAreRefused)
{
    open(QVTradeOpenCloseView::kMarketOpen, "AG", 0);
    // The limit variant is the one that shows the stop fields tried below.
    press("tradeTradeBut2");
    // Units take digits without a leading zero. Prices and stops take digits and one point, which
    // may not come first, while a leading zero is fine because 0.85 is a price. Deleting is
    // allowed in both kinds of field.
    struct Case {
        const char* field;
        std::string text;
        std::size_t location;
        std::string replacement;
        bool allowed;
    } cases[] = {
        { "units", "", 0, "0", false }, { "units", "1", 1, "0", true }, { "units", "", 0, "5", true },
        { "units", "1", 1, ".", false }, { "units", "1", 1, "a", false }, { "units", "12", 1, "", true },  // deleting
        { "price", "", 0, ".", false }, { "price", "5", 1, ".", true }, { "price", "5.1", 3, ".", false },
        { "price", "5", 1, "x", false }, { "price", "", 0, "0", true }, { "stopLoss", "", 0, ".", false },
        { "stopProfit", "0.5", 3, "7", true }, { "stopProfit", "0.5", 1, "", true },
        { "price", "5", 1, "12", false },  // one key at a time
    };
    for (const auto& c : cases) {
        auto view = std::dynamic_pointer_cast<ui::TextField>(outlet(c.field));
        ASSERT_TRUE(view) << c.field;
        view->setText(c.text);
        // An empty replacement stands for the delete key and covers one character; a typed key
        // inserts at the location and covers none. Deleting at 1 in "12" leaves "1".
        EXPECT_EQ(ticket->shouldChangeCharacters(*view, { c.location, c.replacement.empty() ? 1u : 0u }, c.replacement),
            c.allowed)
            << c.field << " \"" << c.text << "\" + \"" << c.replacement << "\"";
    }
}

TEST_F(QVTradeOpenCloseViewTest, StopFieldsLiftTheFormOnTheShortPhoneAndReturnWalksThemInTurn)
{
    for (int height : { 480, 568 }) {
        SCOPED_TRACE(height);
        // The height is set and the resolution reset before the ticket is opened, so that the
        // ticket meets the new screen size.
        ns::Configuration::shared().set("device.screenHeight", height);
        AFUtils::resetResolution();
        open(QVTradeOpenCloseView::kMarketOpen, "AG", 0);
        auto form = outlet("mainView");
        auto stopLoss = std::dynamic_pointer_cast<ui::TextField>(outlet("stopLoss"));
        auto stopProfit = std::dynamic_pointer_cast<ui::TextField>(outlet("stopProfit"));
        ASSERT_TRUE(form && stopLoss && stopProfit);
        const double restingY = form->frame().origin.y;
        // The form moves up on the 480-point screen; on the 568-point one it stays where it is.
        const double liftedY = height == 480 ? restingY - QVTradeOpenCloseView::kKeyboardLift : restingY;

        ASSERT_TRUE(t::type(stopLoss, "\n"));
        // The frame is compared after the animation's full length, when it has its final value.
        ns::RunLoop::main().advance(QVTradeOpenCloseView::kAnimationSeconds);
        // Focus has moved to the take-profit by now, so the form must stay lifted between the two
        // stop fields.
        EXPECT_EQ(form->frame().origin.y, liftedY);
        EXPECT_TRUE(stopProfit->isFirstResponder()) << "return in the stop-loss goes on to the take-profit";

        // Return in the last field gives up the focus, and the form goes back to where it rested.
        ASSERT_TRUE(t::type(stopProfit, "\n"));
        ns::RunLoop::main().advance(QVTradeOpenCloseView::kAnimationSeconds);
        EXPECT_EQ(form->frame().origin.y, restingY);
        EXPECT_FALSE(stopProfit->isFirstResponder());
    }
}

TEST_F(QVTradeOpenCloseViewTest, EachCheckSaysWhatIsWrongAndSendsNothing)
{
    struct Case {
        const char* what;
        // Empty texts mean fields left blank. The edges of the price band are refused themselves:
        // a limit price has to lie below 5760 or above 5766. Stops are tried one step beyond their
        // bound, 5694 against 5693 and 5702 against 5703.
        Form form;
        const char* message;
    } cases[] = {
        { "no units", { 6, "AG", 0, "", "", "", "" }, "手数必须大于零" },
        { "zero units", { 6, "AG", 0, "0", "", "", "" }, "手数必须大于零" },
        { "too many units", { 6, "AG", 0, "10001", "", "", "" }, "手数要求:最大10000手！" },
        { "no price", { 7, "AG", 0, "1", "", "", "" }, "价格不符合条件" },
        { "band's lower edge", { 7, "AG", 0, "1", "5760", "", "" }, "价格不符合条件" },
        { "band's upper edge", { 7, "AG", 1, "1", "5766", "", "" }, "价格不符合条件" },
        { "inside the band below 1.0", { 7, "EU", 0, "1", "0.8515", "", "" }, "价格不符合条件" },
        { "stop-loss above a buy's bound", { 7, "AG", 0, "1", "5700", "5694", "" }, "止损不符合条件" },
        { "take-profit below a buy's bound", { 7, "AG", 0, "1", "5700", "", "5702" }, "指盈不符合条件" },
        // A stop below 1 is still a stop: a sell's stop-loss must be above its price.
        { "stop-loss of 0.5 on a sell", { 7, "AG", 1, "1", "5700", "0.5", "" }, "止损不符合条件" },
        { "no stops on a limit close", { 9, kSellSilver, 0, "", "", "", "" }, "止损、止盈不符合条件" },
        { "zero stops on a limit close", { 9, kSellSilver, 0, "", "", "0.0", "0" }, "止损、止盈不符合条件" },
        // A sell position closes with a buy: its stop-loss lies above 5766.
        { "limit close stop-loss", { 9, kSellSilver, 0, "", "", "5765", "" }, "止损不符合条件" },
        { "limit close take-profit", { 9, kSellSilver, 0, "", "", "", "5757" }, "指盈不符合条件" },
    };
    for (const auto& c : cases) {
        fill(c.form);
        submit();
        EXPECT_EQ(nextAlert(), (Alert { "提示", c.message })) << c.what;
        // A failed check has to leave the ticket idle, ready for a corrected order.
        EXPECT_FALSE(ticket->isBusy()) << c.what;
    }
    // The last case closes the silver position, whose 1.5 units are shown as 1.
    EXPECT_EQ(field("units"), "1");
    open(QVTradeOpenCloseView::kMarketOpen, "AG", 0);
    setField("units", "10001");
    submit();
    // The message was compared in the table above; here the alert just has to come before the
    // field is read.
    nextAlert();
    EXPECT_EQ(field("units"), "1");  // a quantity too large starts again from 1
    // Gives an order sent by mistake time to go out before the server's calls are counted.
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(count("placeorder"), 0u);
}

TEST_F(QVTradeOpenCloseViewTest, EveryOrderReachesTheServerAsItsFieldList)
{
    struct Case {
        const char* what;
        Form form;
        // Order name, code, units, price and side come first. Limit orders then carry the
        // stop-loss and the take-profit, and closes end with the position's id, P1 or P2.
        Fields fields;  // before user and token
        const char* done;
    } cases[] = {
        { "market open", { 6, "AG", 1, "3", "", "", "" }, { "MarketOpen", "AG", "3", "5765", "1" }, "市价建仓成功!" },
        // Below 1.0 a price is a price; empty stops go as "0".
        { "limit open", { 7, "EU", 0, "10000", "0.84", "", "" }, { "LimitOpen", "EU", "10000", "0.84", "0", "0", "0" },
            "指价建仓成功!" },
        { "limit open with stops", { 7, "AG", 1, "2", "5770", "5790", "5700" },
            { "LimitOpen", "AG", "2", "5770", "1", "5790", "5700" }, "指价建仓成功!" },
        { "limit close", { 9, kSellSilver, 0, "", "", "5800", "5700" },
            { "LimitClose", "AG", "1", "5761", "0", "5800", "5700", "P1" }, "指价平仓成功!" },
        // A stop exactly on its bound passes: a buy's 5700 -5 -2 and +5 -2, a
        // buy closing a sell at 5761 +5 and -5.
        { "limit open with stops on their bounds", { 7, "AG", 0, "1", "5700", "5693", "5703" },
            { "LimitOpen", "AG", "1", "5700", "0", "5693", "5703" }, "指价建仓成功!" },
        { "limit close with stops on their bounds", { 9, kSellSilver, 0, "", "", "5766", "5756" },
            { "LimitClose", "AG", "1", "5761", "0", "5766", "5756", "P1" }, "指价平仓成功!" },
        { "market close", { 8, kBuyEuro, 0, "1", "", "", "" }, { "MarketClose", "EU", "1", "0.8516", "1", "P2" },
            "市价平仓成功!" },
    };
    for (const auto& c : cases) {
        fill(c.form);
        // The server keeps the orders of the earlier cases, so the count is taken before each
        // submit and has to grow by exactly one.
        std::size_t before = count("placeorder");
        submit();
        // Checked right after the press, while the reply is still outstanding.
        EXPECT_TRUE(ticket->isBusy()) << c.what;
        EXPECT_EQ(nextAlert(), (Alert { "提示", c.done })) << c.what;
        ASSERT_EQ(count("placeorder"), before + 1) << c.what;
        EXPECT_EQ(lastOrder(), withSession(c.fields)) << c.what;
        EXPECT_FALSE(ticket->isBusy()) << c.what;
    }
    // The server took them: the positions and the orders show it.
    auto account = *trading.account(kUser);
    // The two limit closes add nothing to either list, and the market open doesn't count as an
    // order here.
    EXPECT_EQ(account.orders.size(), 4u);  // the demo's own and the three limit opens
    EXPECT_EQ(account.closedTrades.size(), 3u);  // the demo's two and the euro closed
}

TEST_F(QVTradeOpenCloseViewTest, RefusalsAndFailuresKeepTheTicketOpen)
{
    open(QVTradeOpenCloseView::kMarketOpen, "AG", 0);
    // The server's code, in its words: no margin left.
    auto account = *trading.account(kUser);
    // A second copy, taken before the account line is changed, so the margin can be given back for
    // the submits that follow.
    auto funded = account;
    account.accountLine = "模拟账户|100000.00|0.00|0.00|100000.00|0.00|0.00|100.00";
    trading.setAccount(kUser, account);
    submit();
    EXPECT_EQ(nextAlert(), (Alert { "提示", "可用保证金不足" }));
    // A refusal leaves the ticket up with what was entered, so the same order can be sent again.
    EXPECT_TRUE(ticket->presentingViewController());
    trading.setAccount(kUser, funded);
    // A transport failure.
    trading.setFault(Fault::Fail);
    submit();
    EXPECT_EQ(nextAlert(), (Alert { "提示", "网络请求异常，请稍后再试!" }));
    EXPECT_FALSE(ticket->isBusy());
    EXPECT_TRUE(ticket->presentingViewController());
    // From here the server answers normally again, and the ticket that failed twice is submitted
    // once more without being reopened.
    trading.setFault(Fault::None);

    // An accepted order: the alert's button takes the ticket down.
    submit();
    // The alert itself is needed here, not just its text, since its button is what takes the
    // ticket down.
    ASSERT_TRUE(waitFor([] { return t::topAlert() != nullptr; }));
    auto accepted = t::topAlert();
    EXPECT_EQ(accepted->message(), "市价建仓成功!");
    accepted->clickButtonAtIndex(0);
    EXPECT_TRUE(waitFor([&] {
        // Each round moves the virtual clock on, so the dismissal can run to its end while the
        // test waits.
        ns::RunLoop::main().advance(1);
        return !ticket->presentingViewController();
    }));
}

}  // namespace
