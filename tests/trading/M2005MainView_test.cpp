// The binary-option trading screen against the market server, the push
// feed and the binary-option service on loopback, under a virtual clock:
// the stepper and submit rules, the first load, calls and puts, failures of
// every request, the chart's history and live ticks, and the asset banner.
#include "trading/binaryoption/M2005MainView.h"

#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewTransition.h"
#include "shell/SVWaitingView.h"
#include "tests/trading/M2005Testing.h"
#include "trading/binaryoption/M2005Asset.h"
#include "trading/binaryoption/M2005OrderInfoView.h"
#include "trading/binaryoption/M2005Service.h"
#include "trading/binaryoption/M2005TimeQuartzView.h"

namespace {

using namespace m2005test;
namespace uitest = ui::testing;

TEST(M2005MainViewRules, Stepper)
{
    // A step is 5. Down stops at 25: 30 gives 25, 25 stays, and 31 gives 26, with no rounding to a
    // multiple of 5. Up stops at the balance in the rows with 100 and 25, while the balances of 20
    // and 0 do not hold the step back: 20 + 5 gives 25 at a balance of 20.
    const struct {
        int n;
        bool add;
        double balance;
        double expected;
    } cases[] = {
        { 30, false, 100, 25 },
        { 25, false, 100, 25 },
        { 31, false, 100, 26 },
        { 95, true, 100, 100 },
        { 100, true, 100, 100 },
        { 90, true, 100, 95 },
        { 10, true, 20, 15 },
        { 20, true, 20, 25 },
        { 25, true, 0, 30 },
        { 25, true, 25, 25 },  // a balance of exactly 25 caps 25 + 5
    };
    for (const auto& c : cases)
        EXPECT_EQ(M2005MainView::steppedInvestment(c.n, c.add, c.balance), c.expected)
            << c.n << (c.add ? " + " : " - ") << "at balance " << c.balance;
    // The income includes the stake: 25 at 77% is 25 + 19.25 = 44.25. The text has two decimals
    // even for whole amounts and zero.
    EXPECT_EQ(M2005MainView::potentialIncomeText(25, 77), "44.25");
    EXPECT_EQ(M2005MainView::potentialIncomeText(100, 80), "180.00");
    EXPECT_EQ(M2005MainView::potentialIncomeText(0, 78), "0.00");
}

TEST(M2005MainViewRules, SubmitChecks)
{
    const long long now = 1'700'000'000;
    // Fifteen minutes ahead is well past the five-minute limit, so rows using it are decided by
    // the investment and the balance.
    const long long later = now + 900;
    // Blank text is no number either, so the check for emptiness has to come before the one for
    // illegal input. The stake must stay below the balance: 99 of 100 passes, 100 of 100 does not.
    // Spaces around a number are ignored, and a lone newline between spaces counts as empty.
    const struct {
        const char* investment;
        long long expiry;
        double balance;
        std::optional<std::string> refusal;
    } cases[] = {
        { "", later, 100, M2005MainView::kEmptyInvestment },
        { " \n ", later, 100, M2005MainView::kEmptyInvestment },
        { "12a", later, 100, M2005MainView::kIllegalInvestment },
        { "1.5", later, 100, M2005MainView::kIllegalInvestment },
        { "-", later, 100, M2005MainView::kIllegalInvestment },
        { "0", later, 100, M2005MainView::kInvestmentBelowOne },
        { "-5", later, 100, M2005MainView::kInvestmentBelowOne },
        { "25", now + 300, 100, M2005MainView::kClosedPeriod },
        { "25", now - 60, 100, M2005MainView::kClosedPeriod },
        { "101", later, 100, M2005MainView::kInsufficientBalance },
        { "1", later, 0.5, M2005MainView::kInsufficientBalance },
        { "100", later, 100, M2005MainView::kInsufficientBalance },  // the whole balance
        { "1", later, 1, M2005MainView::kInsufficientBalance },
        { "99", later, 100, std::nullopt },
        { " 25 ", later, 100, std::nullopt },
    };
    // The balance check compares with fractions kept: a stake of 1 at a balance of 0.5 is refused,
    // which a balance rounded up to a whole number would hide less clearly.
    for (const auto& c : cases)
        EXPECT_EQ(M2005MainView::submitRefusal(c.investment, c.expiry, now, c.balance), c.refusal)
            << "\"" << c.investment << "\" at balance " << c.balance;
}

// The servers, the clock and the window come from M2005Test; this adds the screen under test and
// helpers that read it by outlet name or button title. A test sets balances and configuration
// first and then calls open(), because the screen reads them as it loads.
class M2005MainViewTest : public M2005Test {
protected:
    // Shows the screen and returns once its first load is over. The balance at the service must be
    // above 0, or the last wait runs out. A failed ASSERT in here ends this helper, not the test
    // that called it.
    void open()
    {
        screen = std::make_shared<M2005MainView>();
        screen->setNowPriceFrom("1230.40");
        show(screen);
        // The count has to be exactly 1, so this also catches a screen that asks for the user's
        // data twice while opening.
        ASSERT_TRUE(waitFor([&] {
            return screen->isVisible() && !screen->isLoading() && requestCount(M2005Service::kUserInfoPath) == 1;
        }));
        // A request counted at the server may still have its reply on the way. The balance shows
        // that the reply has been taken in.
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->balance() > 0; }));
    }
    std::string text(const char* outlet) { return screen->label(outlet)->text(); }
    // Null when the view found under the title is not a button. Callers dereference the result, so
    // the title has to be one that is on the screen.
    std::shared_ptr<ui::Button> button(const char* title)
    {
        return std::dynamic_pointer_cast<ui::Button>(uitest::findByText(screen->view(), title));
    }
    // Taps call or put and waits for the reply.
    void tapAndWait(const char* title)
    {
        // The count is taken before the tap so that the wait needs a new request as well as an
        // idle screen. Idle alone would also hold after a tap refused by the input checks; such a
        // tap sends nothing, and this helper would fail on it.
        std::size_t before = requestCount(M2005Service::kSubmitPath);
        ASSERT_TRUE(uitest::tap(*button(title)));
        ASSERT_TRUE(
            waitFor([&] { return requestCount(M2005Service::kSubmitPath) > before && !screen->isSubmitting(); }));
    }
    // The last K-line request's fields.
    ns::Value lastKLineRequest()
    {
        auto requests = market.requests("/kline.php");
        EXPECT_FALSE(requests.empty());
        // With no request yet the result is an empty object: the expectation above has recorded
        // the failure, and back() must not be called on an empty list. A query that cannot be
        // decoded gives no fields either.
        ns::Value fields = ns::Value::object();
        if (!requests.empty())
            for (const auto& [name, value] :
                fakes::FakePeer::decodeFields(requests.back().query).value_or(fakes::FakePeer::Fields {}))
                fields[name] = value;
        return fields;
    }
    // The default open is not zero because the screen drops quotes whose open is 0. A test of that
    // rule passes its own.
    ns::Value quote(const char* code, const char* last, const char* open = "1930.00")
    {
        return { { "Code", code }, { "Last", last }, { "Open", open }, { "High", "1990.00" }, { "Low", "1900.00" },
            { "QuoteTime", "1700000000" } };
    }

    std::shared_ptr<M2005MainView> screen;
};

TEST_F(M2005MainViewTest, OpensOnTheSharedAssetWithItsHistoryAndTheBalance)
{
    open();
    EXPECT_EQ(screen->balance(), fakes::FakeBinaryOptionService::kStartBalance);
    EXPECT_EQ(text("assetNow"), "现货黄金");
    EXPECT_EQ(text("potentialNow"), "77%");
    // The screen opens with a stake of 25, hence 25 × 1.77.
    EXPECT_EQ(text("potentialIncome"), "44.25") << "25 at 77%";
    ns::Value kline = lastKLineRequest();
    EXPECT_EQ(kline["excode"], "WGJS");
    EXPECT_EQ(kline["code"], "XAU");
    EXPECT_EQ(kline["type"], "min1");
    EXPECT_TRUE(heard("1001,XAU"));

    // The last 160 minutes of the reply; the price is the newest close.
    ns::Value bars = simulation->kline("WGJS", "XAU", "min1");
    // The chart's model is shared, not owned by the screen, so the test can compare its points
    // with the bars of the simulation directly.
    auto model = AFMarketData::data();
    ASSERT_EQ(model->timePoints().size(), std::size_t(M2005MainView::kDraw));
    EXPECT_EQ(text("nowPrice"), ns::stringForKey(bars.back(), "Close"));
    // The first scale label is the top of the price range and the fifth the bottom, both taken
    // from the model's own high and low.
    EXPECT_EQ(text("timeLab1"), ns::format("%.2f", double(model->timeHigh())));
    EXPECT_EQ(text("timeLab5"), ns::format("%.2f", double(model->timeLow())));
    // Each minute in the model also needs its projected point, or the line would be shorter than
    // the data.
    EXPECT_EQ(model->timePricePoints().size(), std::size_t(M2005MainView::kDraw));
    EXPECT_TRUE(screen->isTimerRunning());

    // userinfo: the fields in order, signed with the token.
    auto requests = host.requests(M2005Service::kUserInfoPath);
    ASSERT_EQ(requests.size(), 1u);
    Strings fields = fieldsOf(requests[0]);
    // The order of the fields is part of what is checked, so they are compared by position. For
    // the time and the key just the names are compared, not the values.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], std::string("user_id=") + kUserId);
    EXPECT_EQ(fields[2], std::string("token=") + kToken);
    EXPECT_EQ(fields[1].substr(0, 5), "time=");
    EXPECT_EQ(fields[3].substr(0, 4), "key=");
}

TEST_F(M2005MainViewTest, PlaysACallAndAPut)
{
    // Set before open(), which reads the balance. With 100 the stepper can reach the whole balance
    // in one step from 95.
    service.setBalance(kUserId, 100);
    open();
    ASSERT_EQ(screen->balance(), 100);
    // The second mark, from the list.
    screen->showExpirationTimeList();
    ASSERT_FALSE(screen->expirationTimeTableView()->isHidden());
    screen->didSelectRow(*screen->expirationTimeTableView(), { 0, 1 });
    EXPECT_TRUE(screen->expirationTimeTableView()->isHidden());
    // A copy, so that the request and the panel can be compared with the chosen mark later,
    // whatever happens to the list in between.
    const M2005ExpiryMarks::Mark mark = screen->expirationTimeArray()[1];
    EXPECT_EQ(screen->expirationTime()->text(), mark.text);

    // 95 + 5 is the whole balance, which may not be bet.
    screen->limits()->setText("95");
    // The step also recalculates the income: 100 × 1.77 = 177.00.
    ASSERT_TRUE(uitest::tap(*button("+")));
    EXPECT_EQ(screen->limits()->text(), "100");
    EXPECT_EQ(text("potentialIncome"), "177.00");
    ASSERT_TRUE(uitest::tap(*button("看涨")));
    EXPECT_EQ(takeAlert(), M2005MainView::kInsufficientBalance);
    // The refusal comes from the screen itself, before anything is sent.
    EXPECT_EQ(requestCount(M2005Service::kSubmitPath), 0u);
    // A typed amount counts once the return key ends the entry.
    screen->limits()->setText("");
    // The field was emptied first, so the typed digits do not join the 100 left there. The newline
    // is the return key, which gives up the focus and brings the income to 50 × 1.77 = 88.50.
    ASSERT_TRUE(uitest::type(screen->limits(), "50\n"));
    ASSERT_EQ(text("potentialIncome"), "88.50");
    EXPECT_FALSE(screen->limits()->isFirstResponder());

    // Both are read before the tap: the position is where the panel has to return to, and the
    // price is the one the order has to carry.
    const double popY = screen->popView()->frame().origin.y;
    const std::string price = text("nowPrice");
    ASSERT_TRUE(uitest::tap(*button("看涨")));
    // Checked before the wait lets the reply in. Both buttons are off while one order is under
    // way, so a second tap cannot send another, in either direction.
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(button("看涨")->isEnabled());
    EXPECT_FALSE(button("看跌")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !screen->isSubmitting(); }));
    EXPECT_EQ(requestCount(M2005Service::kSubmitPath), 1u);
    EXPECT_EQ(takeAlert(), std::nullopt);
    // 100 - 50, the new balance after the accepted call.
    EXPECT_EQ(screen->balance(), 50);
    Strings fields = fieldsOf(host.requests(M2005Service::kSubmitPath).back());
    ASSERT_EQ(fields.size(), 13u);
    // The first ten fields are compared whole and in order, with direction 0 for a call. The
    // expiry is the mark's epoch, not its text, and the payout is the text shown. The remaining
    // three are merely counted.
    EXPECT_EQ(Strings(fields.begin(), fields.begin() + 10),
        (Strings { std::string("user_id=") + kUserId, "excode=WGJS", "code=XAU", "excode_name=国际黄金",
            "code_name=现货黄金", ns::format("expiryunixtime=%lld", mark.epoch), "direction=0", "price=" + price,
            "potentialpayout=88.50", "investment=50" }));

    // The panel comes up with what was sent and goes down 3 s after.
    EXPECT_EQ(screen->popView()->frame().origin.y, popY - screen->popView()->frame().size.height);
    EXPECT_EQ(text("assetLabel"), "现货黄金");
    EXPECT_EQ(text("expiratyTimeLabel"), mark.text);
    EXPECT_EQ(text("investmentLabel"), "50");
    EXPECT_EQ(text("potentialLabel"), "88.50");
    EXPECT_EQ(text("priceLabel"), price);
    // This moves the virtual clock, so the panel's four seconds cost no real waiting.
    ns::RunLoop::main().advance(1.0 + 3.0);
    EXPECT_EQ(screen->popView()->frame().origin.y, popY);

    // What is left, staked whole: the put is refused here, by the screen.
    ASSERT_TRUE(uitest::tap(*button("看跌")));
    EXPECT_EQ(takeAlert(), M2005MainView::kInsufficientBalance);
    EXPECT_EQ(requestCount(M2005Service::kSubmitPath), 1u);

    service.setBalance(kUserId, 60);
    // A change at the service does not reach the screen by itself; it has to ask again.
    screen->getUserInfo();
    ASSERT_TRUE(waitFor([&] { return screen->balance() == 60; }));
    screen->limits()->setText("30");
    ASSERT_TRUE(uitest::tap(*button("-")));
    EXPECT_EQ(screen->limits()->text(), "25");
    tapAndWait("看跌");
    // 60 - 25: the put is staked with the stepped-down amount, not the 30 typed before it.
    EXPECT_EQ(screen->balance(), 35);
    fields = fieldsOf(host.requests(M2005Service::kSubmitPath).back());
    EXPECT_EQ(fields[6], "direction=1");
    EXPECT_EQ(fields[9], "investment=25");
    // The call and the put. The two refused taps left no position behind.
    EXPECT_EQ(service.positionsOf(kUserId).size(), 2u);
}

TEST_F(M2005MainViewTest, InputChecksAlertAndSendNothing)
{
    open();
    const struct {
        const char* investment;
        const char* alert;
    } cases[] = { { "  ", M2005MainView::kEmptyInvestment }, { "12a", M2005MainView::kIllegalInvestment },
        { "1.5", M2005MainView::kIllegalInvestment }, { "0", M2005MainView::kInvestmentBelowOne },
        { "20000", M2005MainView::kInsufficientBalance } };
    // The balance is the service's starting one here, and 20000 has to stay at or above it for the
    // last row to be refused.
    for (const auto& c : cases) {
        screen->limits()->setText(c.investment);
        ASSERT_TRUE(uitest::tap(*button("看涨")));
        // The alert's title and button are read before takeAlert, which answers the message and
        // clears the way for the next case.
        auto alert = uitest::topAlert();
        ASSERT_TRUE(alert) << c.investment;
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        EXPECT_EQ(takeAlert(), c.alert) << c.investment;
    }
    // The first mark comes within five minutes as time goes by.
    screen->limits()->setText("25");
    const M2005ExpiryMarks::Mark first = screen->selectedExpiry();
    // Moves to 300 seconds before the mark, the last distance still refused. The current time is
    // cut to whole seconds, so any fraction carries the clock slightly past that point, where the
    // refusal still holds.
    ns::RunLoop::main().advance(double(first.epoch - 300 - static_cast<long long>(clock.clock().now())));
    ASSERT_TRUE(uitest::tap(*button("看涨")));
    EXPECT_EQ(takeAlert(), M2005MainView::kClosedPeriod);
    // Counted over the whole test, so it covers every case above as well as the closed period.
    EXPECT_EQ(requestCount(M2005Service::kSubmitPath), 0u);
}

TEST_F(M2005MainViewTest, RefusalsFailuresAndGarbageAreShown)
{
    using Reply = fakes::FakeHttpServer::Reply;
    // A message from the server is shown as it is, and a refusal without one gets the standard
    // text. Code 0 without a balance counts as a refusal too, since there is no new balance to
    // show. A bad status or an unreadable body gives the network message.
    const struct {
        const char* what;
        Reply reply;
        std::string message;
    } replies[] = {
        { "refusal", Reply(R"({"code":8,"msg":"请重新登录"})").type("application/json"), "请重新登录" },
        { "refusal without a message", Reply(R"({"code":8})").type("application/json"), M2005Service::kRefused },
        { "success without a balance", Reply(R"({"code":0,"msg":"ok"})").type("application/json"),
            M2005Service::kRefused },
        { "500", Reply("<html>500</html>", 500), "网络请求异常，请稍后再试!" },
        { "garbage", Reply(fakes::FakeHttpServer::garbage(64)).type("application/json"), "网络请求异常，请稍后再试!" },
    };
    open();
    // Kept to show that a failed request leaves the last known balance standing.
    const double balance = screen->balance();
    for (const auto& r : replies) {
        // Both paths get the same reply, so each failure is tried on the load of the balance and
        // on an order.
        host.on("POST", M2005Service::kUserInfoPath, r.reply);
        host.on("POST", M2005Service::kSubmitPath, r.reply);
        std::size_t before = requestCount(M2005Service::kUserInfoPath);
        screen->getUserInfo();
        // Waiting for the alert as well as the request matters: the request is counted before its
        // reply has been handled.
        ASSERT_TRUE(waitFor([&] { return requestCount(M2005Service::kUserInfoPath) > before && uitest::topAlert(); }))
            << r.what;
        EXPECT_EQ(takeAlert(), r.message) << "userinfo, " << r.what;
        tapAndWait("看涨");
        ASSERT_TRUE(waitFor([&] { return uitest::topAlert() != nullptr; })) << r.what;
        EXPECT_EQ(takeAlert(), r.message) << "submit, " << r.what;
        // A failure has to turn the buttons on again, or the next round could not place its order.
        EXPECT_TRUE(button("看涨")->isEnabled()) << r.what;
        EXPECT_EQ(screen->balance(), balance) << r.what;
    }
    // A client with another signing key is refused by the service.
    service.serve();
    ns::Configuration::shared().set("community.signingKey", "not_the_services_key");
    tapAndWait("看涨");
    ASSERT_TRUE(waitFor([&] { return uitest::topAlert() != nullptr; }));
    EXPECT_EQ(takeAlert(), "签名错误");
}

TEST_F(M2005MainViewTest, AnEmptyOrUnreadableHistoryStopsTheOverlay)
{
    open();
    // An empty list, an empty body, an object where a list belongs, broken JSON and a server
    // error: all five have to end the same way.
    const quotetest::Reply replies[] = { quotetest::Reply("[]").type("application/json"), quotetest::Reply(""),
                                         quotetest::Reply("{\"Open\":1}").type("application/json"),
                                         quotetest::Reply("[[[").type("application/json"),
                                         quotetest::Reply("<html>500</html>", 500) };
    for (const quotetest::Reply& reply : replies) {
        const std::string body = reply.body;
        market.setReply(quotetest::Page::KLine, reply);
        screen->timeDataLoad();
        // The load is marked as begun within the call. Without that, the wait below could pass
        // before anything had been requested.
        EXPECT_TRUE(screen->isLoading());
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); })) << body;
        EXPECT_EQ(takeAlert(), M2005MainView::kNoChartData) << body;
        // open() had filled the points and the price, so empty ones here mean that the failed load
        // cleared them. Old prices do not stay up as if they were current.
        EXPECT_TRUE(AFMarketData::data()->timePricePoints().empty()) << body;
        EXPECT_EQ(text("nowPrice"), "") << body;
    }
}

TEST_F(M2005MainViewTest, LiveTicksMoveThePriceAndTheLine)
{
    open();
    // The subscription has to have reached the feed before the first push, or the quote would go
    // to nobody.
    ASSERT_TRUE(heard("1001,XAU"));
    auto model = AFMarketData::data();
    const std::size_t points = model->timePoints().size();
    const double shown = ns::doubleValue(text("nowPrice"));
    // The quote carries the day's open, 1930.00, which must not replace the open of the minute.
    const std::string minuteOpen = model->timePoints().back().row.description(AFChartRow::Open);

    // A rise: the price on red, the newest point moves to it.
    std::string up = ns::format("%.2f", shown + 25);
    push.push(quote("XAU", up.c_str()));
    ASSERT_TRUE(waitFor([&] { return text("nowPrice") == up; }));
    EXPECT_EQ(screen->label("nowPrice")->backgroundColor(), ui::Color::red());
    // The tick changed the newest point in place, so the number of points is the same.
    EXPECT_EQ(model->timePoints().size(), points);
    EXPECT_FLOAT_EQ(model->timePoints().back().close, float(shown + 25));
    EXPECT_EQ(model->timePoints().back().row.description(AFChartRow::Open), minuteOpen) << "the minute keeps its open";
    float y = model->timePricePoints().back().y;
    // In the chart's 32-bit floats the top may come out a few units of the
    // last place away from 0.
    EXPECT_NEAR(y, 0, 1e-3) << "the new high is the top of the chart";

    // Other codes and quotes with an open of 0 are dropped.
    push.push(quote("XAG", "20.00"));
    push.push(quote("XAU", "1.00", "0"));
    // Below the last tick but still above the first price. The colour changes all the same, and
    // the minute's close falls while its high stays at the first price plus 25.
    std::string down = ns::format("%.2f", shown + 5);
    push.push(quote("XAU", down.c_str()));
    ASSERT_TRUE(waitFor([&] { return text("nowPrice") == down; }));
    EXPECT_EQ(screen->label("nowPrice")->backgroundColor(), ui::Color::fromRGB255(84, 132, 22));
    EXPECT_FLOAT_EQ(model->timePoints().back().close, float(shown + 5));
    EXPECT_FLOAT_EQ(model->timePoints().back().high, float(shown + 25)) << "the minute keeps its high";

    // Every fifth minute a tick adds a point; the oldest minute goes.
    const float firstClose = model->timePoints()[1].close;
    ns::RunLoop::main().advance(5 * M2005MainView::kMinuteTick);
    EXPECT_EQ(screen->timerCount(), 5);
    std::string next = ns::format("%.2f", shown + 6);
    // The feed's heartbeats of those minutes may not have reached the server
    // yet, which drops a silent subscriber: push until the quote gets there.
    ASSERT_TRUE(waitFor([&] { return push.push(quote("XAU", next.c_str())) > 0; }));
    ASSERT_TRUE(waitFor([&] { return text("nowPrice") == next; }));
    // One point came and one went, so the chart keeps its width.
    EXPECT_EQ(model->timePoints().size(), points);
    EXPECT_FLOAT_EQ(model->timePoints().front().close, firstClose);
    EXPECT_FLOAT_EQ(model->timePoints().back().close, float(shown + 6));
    // The former newest point is now second to last and keeps its last close; the new tick went to
    // the new point alone.
    EXPECT_FLOAT_EQ(model->timePoints()[points - 2].close, float(shown + 5));

    screen->view()->layoutIfNeeded();
    EXPECT_TRUE(uitest::writePNG(*window, quotetest::pngPath("M2005MainView.png")));
}

TEST_F(M2005MainViewTest, SwipesGoRoundTheAssets)
{
    open();
    // A swipe to the right goes back one asset. From index 0 it wraps to 4, the last, and the
    // swipe to the left further down wraps from there to 0.
    ASSERT_TRUE(uitest::swipe(*screen->horizontalView(), ui::SwipeGestureRecognizer::Right));
    EXPECT_EQ(M2005MainView::selectedIndex(), 4);
    // The banner turns as a cube, the new asset coming in from the left.
    auto turn = ui::ViewTransition::running(*screen->horizontalView());
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->subtype(), ui::ViewTransition::Subtype::FromLeft);
    EXPECT_EQ(turn->duration(), 1.0);
    // Half of the one-second turn, so the picture shows the cube between its two faces. The other
    // half ends the transition.
    ns::RunLoop::main().advance(0.5);
    EXPECT_TRUE(uitest::writePNG(*window, quotetest::pngPath("M2005MainView-cube.png")));
    ns::RunLoop::main().advance(0.5);
    EXPECT_FALSE(ui::ViewTransition::running(*screen->horizontalView()));
    EXPECT_EQ(text("assetNow"), "USD/JPY");
    EXPECT_EQ(screen->kindKey(), "WH");
    EXPECT_EQ(screen->codeCode(), "USDJPY");
    EXPECT_TRUE(heard("1001,USDJPY"));
    // The code of the last request is part of the condition, so an idle moment before the new
    // asset's request does not end the wait.
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && lastKLineRequest()["code"] == "USDJPY"; }));
    EXPECT_EQ(text("nowPrice"), ns::stringForKey(simulation->kline("WH", "USDJPY", "min1").back(), "Close"));

    ASSERT_TRUE(uitest::swipe(*screen->horizontalView(), ui::SwipeGestureRecognizer::Left));
    EXPECT_EQ(text("assetNow"), "现货黄金");
    ASSERT_TRUE(ui::ViewTransition::running(*screen->horizontalView()));
    EXPECT_EQ(
        ui::ViewTransition::running(*screen->horizontalView())->subtype(), ui::ViewTransition::Subtype::FromRight);

    // The asset list loads a row as the banner would.
    screen->showAssetList();
    ASSERT_FALSE(screen->underlyingAssetsTableView()->isHidden());
    // Row 2 is chosen directly, without passing the asset between, and brings its own payout rate
    // and subscription.
    screen->didSelectRow(*screen->underlyingAssetsTableView(), { 0, 2 });
    EXPECT_EQ(text("assetNow"), "EUR/USD");
    EXPECT_EQ(text("potentialNow"), "80%");
    EXPECT_TRUE(heard("1001,EURUSD"));

    // The index outlives the screen.
    auto next = std::make_shared<M2005MainView>();
    // Asking for the view loads it, and that is enough to pick up the asset; the second screen
    // need not be shown.
    next->view();
    EXPECT_EQ(next->codeCode(), "EURUSD");
}

TEST_F(M2005MainViewTest, TheShorterPhoneDrawsTheLowerBlockMovedUpAndAFifthShorter)
{
    // The height, the cached resolution and the window's frame have to change in this order and
    // before open(), since the screen lays itself out from them.
    ns::Configuration::shared().set("device.screenHeight", 480);
    AFUtils::resetResolution();
    window->setFrame(ui::Screen::main().bounds());
    open();
    auto low = uitest::findByOutlet(screen->view(), "lowView");
    ASSERT_TRUE(low);
    // frame() answers the laid-out rectangle without the transform. The scaling is seen in the
    // converted rectangle below.
    EXPECT_EQ(low->frame(), (ui::Rect { 0, 356, 320, 178 }));
    EXPECT_EQ(low->transform(), ui::AffineTransform::scaling(1.0, 0.8));
    // Drawn about its centre: 17.8 points in from the top and the bottom.
    ui::Rect drawn = low->convertRect(low->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(drawn.minX(), 0);
    EXPECT_DOUBLE_EQ(drawn.width(), 320);
    // 178 × 0.8 = 142.4, which leaves 35.6 to share between top and bottom: 356 + 17.8 = 373.8.
    // The tolerance is there because 0.8 has no exact binary form.
    EXPECT_NEAR(drawn.minY(), 373.8, 1e-9);
    EXPECT_NEAR(drawn.height(), 142.4, 1e-9);
    screen->view()->layoutIfNeeded();
    EXPECT_TRUE(uitest::writePNG(*window, quotetest::pngPath("M2005MainView-480.png")));
}

TEST_F(M2005MainViewTest, OpensThePositionsWithTheBalance)
{
    service.setBalance(kUserId, 1234.56);
    open();
    ASSERT_TRUE(uitest::tap(*button("我的持仓")));
    // The positions screen is the second on the stack, above the trading screen.
    ASSERT_TRUE(waitFor([&] { return navigation->viewControllers().size() == 2; }));
    auto positions = std::dynamic_pointer_cast<M2005OrderInfoView>(navigation->viewControllers().back());
    ASSERT_TRUE(positions);
    // The balance is handed over as text rounded to one decimal, so 1234.56 arrives as 1234.6.
    EXPECT_EQ(positions->balanceStr(), "1234.6");
}

}  // namespace
