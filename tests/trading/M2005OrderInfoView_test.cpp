// The binary-option positions against the service and the push feed on
// loopback: open rows newest first with their live prices and flashes,
// expired rows won and lost, a late reply of the other segment, failures.
#include "trading/binaryoption/M2005OrderInfoView.h"

#include "AFLib/AFUdpManager.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/SegmentedControl.h"
#include "quotes/PatternLabel.h"
#include "tests/trading/M2005Testing.h"
#include "trading/binaryoption/M2005OrderCell.h"
#include "trading/binaryoption/M2005PositionRecord.h"
#include "trading/binaryoption/M2005ReachedOrderCell.h"
#include "trading/binaryoption/M2005Service.h"

namespace {

using namespace m2005test;
namespace uitest = ui::testing;

TEST(M2005ReachedOrderModel, WonAndLost)
{
    // Call (0) wins when the expiry price is at or above the order price, put when it is at or
    // below, so a tie wins both ways. Prices compare as numbers: "1.26370" ties with "1.2637", and
    // 100.02 stands above 99.98 although its text sorts first, which makes the last row a lost
    // put.
    const struct {
        int direction;
        const char* expiry;
        const char* price;
        bool won;
    } cases[] = {
        { 0, "1.2655", "1.2637", true }, { 1, "1.2655", "1.2637", false }, { 0, "1.2637", "1.2655", false },
        { 1, "1.2637", "1.2655", true }, { 0, "1.2637", "1.2637", true }, { 1, "1.2637", "1.26370", true },
        { 7, "100.02", "99.98", false },  // any direction but 0 is a put
    };
    for (const auto& c : cases) {
        ns::Value record = { { "direction", c.direction }, { "expiryprice", c.expiry }, { "price", c.price } };
        EXPECT_EQ(M2005ReachedOrderModel::m2005ReachedOrderModelWithDict(record).isWon(), c.won)
            << c.direction << " " << c.expiry << " against " << c.price;
    }
    // Texts as the service may send them: numbers, strings, nothing.
    testsupport::ScopedTimeZone zone("Asia/Shanghai");
    // The zone has to be set before this call. 1700000000 is 22:13:20 UTC on 14 November, which is
    // 06:13 on the 15th in Shanghai.
    M2005OrderModel model = M2005OrderModel::m2005OrderModelWithDict(
        { { "code_name", "现货黄金" }, { "code", "XAU" }, { "position_id", 1001 }, { "price", 1930.5 },
            { "investment", "25" }, { "unixtime", "1700000000" }, { "expiryunixtime", nullptr } });
    EXPECT_EQ(model.position, "1001");
    EXPECT_EQ(model.nowPrice, "1930.5");
    EXPECT_EQ(model.time, "2023/11/15 06:13");
    // A null time gives an empty text, not a date in 1970.
    EXPECT_EQ(model.expirationTime, "");
    // The record has no direction, and a missing one reads as 0, the same value as a call.
    EXPECT_EQ(model.direction, 0);
}

class M2005OrderInfoViewTest : public M2005Test {
protected:
    // Places a position through the service, as the trading screen does.
    void place(const char* excode, const char* code, const char* name, M2005Service::Direction direction,
        const char* price, long long expiry, const char* investment = "25")
    {
        // The comparison goes through std::string because two const char pointers would compare by
        // address. The payout of 44.25 comes back in the balance check of the expired test.
        M2005Service::Submission s { excode, code, excode == std::string("WGJS") ? "国际黄金" : "外汇", name, expiry,
            direction, price, "44.25", investment };
        bool answered = false;
        // The flag is set even when no balance comes back, so a refused order is reported under
        // its name instead of running out the wait.
        M2005Service(kUserId, kToken).submit(s, [&](std::optional<double> balance) {
            EXPECT_TRUE(balance) << name;
            answered = true;
        });
        // Waiting here puts the positions on the service in call order, which the newest-first
        // checks build on.
        ASSERT_TRUE(waitFor([&] { return answered; }));
    }
    void open(const char* balance = "10000.0")
    {
        screen = std::make_shared<M2005OrderInfoView>();
        screen->setBalanceStr(balance);
        show(screen);
        // Not loading alone is not enough: a screen that has yet to appear could pass for one that
        // has finished.
        ASSERT_TRUE(waitFor([&] { return screen->isVisible() && !screen->isLoading(); }));
    }
    void select(int segment)
    {
        // The index goes first, since segmentChanged is not told which segment was picked.
        screen->reachOrUnderOptions()->setSelectedSegmentIndex(segment);
        screen->segmentChanged();
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    }
    template <class Cell>
    std::shared_ptr<Cell> row(int index)
    {
        screen->optionsTableView()->layoutIfNeeded();
        // The cast gives null for a cell of the other class, so a check on the result also proves
        // which kind of row the segment shows.
        return std::dynamic_pointer_cast<Cell>(screen->optionsTableView()->cellForRow({ 0, index }));
    }
    Strings names()
    {
        Strings out;
        for (const ns::Value& record : screen->orderArray())
            out.push_back(ns::stringForKey(record, "code_name"));
        return out;
    }
    ns::Value quote(const char* code, const char* last)
    {
        // QuoteTime is the same in each quote, so a later push must take effect through its price,
        // not through a newer time.
        return { { "Code", code }, { "Last", last }, { "Open", last }, { "High", last }, { "Low", last },
            { "QuoteTime", "1700000000" } };
    }
    // Counts from the virtual clock, so an expiry stays ahead of the test's time however far the
    // clock has been moved.
    long long later(int minutes) { return static_cast<long long>(clock.clock().now()) + minutes * 60; }

    std::shared_ptr<M2005OrderInfoView> screen;
};

TEST_F(M2005OrderInfoViewTest, OpenPositionsNewestFirstWithLivePrices)
{
    place("WGJS", "XAU", "现货黄金", M2005Service::Call, "1930.50", later(30));
    place("WH", "EURUSD", "EUR/USD", M2005Service::Put, "1.08542", later(45));
    place("WH", "USDJPY", "USD/JPY", M2005Service::Call, "99.98", later(60));
    // 9925.0 is 10000 less three stakes of 25. The screen gets it as text from here and shows it
    // unchanged.
    open("9925.0");
    EXPECT_EQ(names(), (Strings { "USD/JPY", "EUR/USD", "现货黄金" }));
    EXPECT_EQ(screen->username()->text(), "小明");
    EXPECT_EQ(screen->balance()->text(), "9925.0");
    // One subscription holding every asset's code, in list mode.
    EXPECT_TRUE(heard(std::string("1001,") + M2005OrderInfoView::udpCodes()));
    EXPECT_EQ(AFUdpManager::mode(), AFUdpManager::kModeList);

    // These two cells are held through the quotes below, so a push has to update them in place. If
    // the table swapped in new cells, the waits on yen would run out.
    auto yen = row<M2005OrderCell>(0);
    auto euro = row<M2005OrderCell>(1);
    ASSERT_TRUE(yen && euro);
    EXPECT_EQ(yen->nowPrice()->text(), "99.98");
    EXPECT_EQ(yen->kindColor(), ui::Color::green()) << "no live price yet";
    EXPECT_EQ(yen->direction()->image().name(), "m2005positionUp");
    EXPECT_EQ(euro->direction()->image().name(), "m2005positionDown");

    // 100.02 after 99.98 is a rise: red, flashing on the red pattern.
    push.push(quote("USDJPY", "100.02"));
    ASSERT_TRUE(waitFor([&] { return yen->nowPrice()->text() == "100.02"; }));
    // result is 1 for a rise, -1 for a fall and 0 for no change.
    EXPECT_EQ(yen->result(), 1);
    EXPECT_EQ(yen->kindColor(), ui::Color::red());
    EXPECT_EQ(yen->nowPrice()->textColor(), ui::Color::white());
    EXPECT_EQ(yen->nowPrice()->patternImage().name(), "market_up_bg");
    EXPECT_EQ(euro->nowPrice()->text(), "1.08542") << "another code leaves the row alone";

    // A second quote 0.3 s later keeps the flash until 0.5 s after it.
    ns::RunLoop::main().advance(0.3);
    // Counted from the first quote, its own flash would end at 0.5 s and this one's at 0.8 s. The
    // row must still flash at 0.6 s, when a leftover first timer would have cleared it, and be
    // plain at 0.85 s.
    push.push(quote("USDJPY", "99.90"));
    ASSERT_TRUE(waitFor([&] { return yen->nowPrice()->text() == "99.90"; }));
    EXPECT_EQ(yen->result(), -1);
    EXPECT_EQ(yen->nowPrice()->patternImage().name(), "market_down_bg");
    ns::RunLoop::main().advance(0.3);
    EXPECT_TRUE(yen->isFlashing());
    ns::RunLoop::main().advance(0.25);
    EXPECT_FALSE(yen->isFlashing());
    EXPECT_TRUE(yen->nowPrice()->patternImage().isNull());
    // With the flash over, the text goes from white to the colour of the last move, green for a
    // fall.
    EXPECT_EQ(yen->nowPrice()->textColor(), ui::Color::green());

    // An unchanged price turns white and does not flash.
    push.push(quote("USDJPY", "99.90"));
    // The text was 99.90 already, so the wait watches result and colour to know the quote arrived.
    // A result of 0 also shows that the comparison is with the previous quote: against the order
    // price of 99.98 it would be a fall.
    ASSERT_TRUE(waitFor([&] { return yen->result() == 0 && yen->kindColor() == ui::Color::white(); }));
    EXPECT_TRUE(yen->nowPrice()->patternImage().isNull());

    screen->view()->layoutIfNeeded();
    EXPECT_TRUE(uitest::writePNG(*window, quotetest::pngPath("M2005OrderInfoView_open.png")));

    screen->viewWillDisappear(false);
    EXPECT_TRUE(heard("3001"));
}

TEST_F(M2005OrderInfoViewTest, ExpiredPositionsWonAndLost)
{
    // The fixture's service settles at this same Last, looked up by code. The tie below therefore
    // needs XAU to be the first WGJS row and its price to hold still until expiry.
    const std::string last = ns::stringForKey(simulation->quotes("WGJS").at(0), "Last");
    // Four stakes of 25 leave the balance, the open position's included, and two wins bring 88.50
    // back, so the account ends 11.50 down.
    place("WGJS", "XAU", "现货黄金", M2005Service::Call, "1.00", later(15));  // won
    place("WGJS", "XAU", "现货黄金", M2005Service::Put, "1.00", later(15));  // lost
    place("WGJS", "XAU", "现货黄金", M2005Service::Put, last.c_str(), later(15));  // a tie: won
    place("WGJS", "XAU", "现货黄金", M2005Service::Call, last.c_str(), later(30));  // still open
    // Twenty minutes take the three 15-minute positions past their expiry and leave the 30-minute
    // one open.
    ns::RunLoop::main().advance(20 * 60);
    open();
    EXPECT_EQ(screen->orderArray().size(), 1u);

    select(1);
    ASSERT_EQ(screen->orderArray().size(), 3u);
    Strings results;
    for (int i = 0; i < 3; ++i) {
        auto cell = row<M2005ReachedOrderCell>(i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->m2005ReachedOrderModel().expirationPrice, last);
        results.push_back(cell->gainOrLoss()->text());
    }
    // From the newest: the tied put gained (盈), the put at 1.00 lost (亏), the call at 1.00 gained.
    EXPECT_EQ(results, (Strings { "盈", "亏", "盈" })) << "newest first";
    // The service paid the two wins.
    EXPECT_EQ(service.balanceOf(kUserId), fakes::FakeBinaryOptionService::kStartBalance - 100 + 2 * 44.25);
    screen->view()->layoutIfNeeded();
    EXPECT_TRUE(uitest::writePNG(*window, quotetest::pngPath("M2005OrderInfoView_expired.png")));

    select(0);
    EXPECT_EQ(screen->orderArray().size(), 1u);
    EXPECT_TRUE(row<M2005OrderCell>(0));
}

TEST_F(M2005OrderInfoViewTest, AReplyOfTheOtherSegmentIsDropped)
{
    // After the 20 minutes below this position has expired, while the next one still has 40 to
    // run.
    place("WGJS", "XAU", "现货黄金", M2005Service::Call, "1.00", later(15));
    place("WGJS", "XAU", "现货黄金", M2005Service::Call, "1.00", later(60));
    ns::RunLoop::main().advance(20 * 60);
    service.settleDue();
    // The open list answers late.
    host.on("POST", M2005Service::kQueryPath, [this](const fakes::FakeHttpServer::Request& request) {
        bool open = !request.parts.empty() && request.parts[1].content == "0";
        ns::Value list = service.positionsOf(kUserId);
        // The list has the oldest first: index 0 is the expired 1001, index 1 the open one.
        // ns::Value::array keeps the single entry an array, which a braced value might not.
        ns::Value shown = ns::Value::array({ list[open ? 1 : 0] });
        return fakes::FakeHttpServer::Reply(ns::Value { { "code", 0 }, { "msg", shown } }.dump())
            .type("application/json")
            .after(open ? 0.3 : 0);
    });
    // The open() helper would wait until loading ends and so take in the late reply. This waits
    // for the screen to appear and switches segment while the open request is still pending.
    screen = std::make_shared<M2005OrderInfoView>();
    show(screen);
    ASSERT_TRUE(waitFor([&] { return screen->isVisible(); }));
    select(1);
    // Two requests prove that the open list was really asked for before the switch. Without the
    // first there would be no late reply to drop.
    ASSERT_EQ(requestCount(M2005Service::kQueryPath), 2u);
    ASSERT_EQ(screen->orderArray().size(), 1u);
    EXPECT_EQ(M2005PositionRecord::text(screen->orderArray()[0], "position_id"), "1001");
    EXPECT_TRUE(row<M2005ReachedOrderCell>(0));
}

TEST_F(M2005OrderInfoViewTest, FailuresLeaveTheListAndSaySo)
{
    place("WGJS", "XAU", "现货黄金", M2005Service::Call, "1.00", later(30));
    open();
    ASSERT_EQ(screen->orderArray().size(), 1u);
    using Reply = fakes::FakeHttpServer::Reply;
    // A refusal shows the service's own message. Code 0 with an object where the list belongs
    // counts as refused too, while an HTTP error and an unreadable body both give the network
    // message.
    const std::pair<Reply, std::string> replies[] = {
        { Reply(R"({"code":8,"msg":"请重新登录"})").type("application/json"), "请重新登录" },
        { Reply(R"({"code":0,"msg":{}})").type("application/json"), M2005Service::kRefused },
        { Reply("<html>500</html>", 500), "网络请求异常，请稍后再试!" },
        { Reply(fakes::FakeHttpServer::garbage(40)).type("application/json"), "网络请求异常，请稍后再试!" },
    };
    for (const auto& [reply, message] : replies) {
        host.on("POST", M2005Service::kQueryPath, reply);
        screen->getBinaryOptionsPositionWithType(M2005Service::Open);
        // This relies on loading being switched on within the call above; otherwise the wait would
        // end before the reply.
        ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        // takeAlert also dismisses the alert, so the next round cannot read this one's message.
        EXPECT_EQ(takeAlert(), message);
        // The row loaded by open() must outlive each failure.
        EXPECT_EQ(screen->orderArray().size(), 1u) << message;
    }
}

}  // namespace
