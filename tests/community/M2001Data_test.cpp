// The K-line game model: the series request against the game fake (which
// checks the parts, their order, the signature and the user), what counts
// as a playable series, the reveal of the last 60 bars, and the position
// arithmetic in 32-bit floats.

#include "community/game/M2001Data.h"

#include "AFLib/MUserData.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeGameService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr const char* kKey = "test_community_key_1";

struct Listener : M2001DataDelegate {
    void m2001DataLoadFinashWithStatus(int status) override { statuses.push_back(status); }
    void m2001Rate(float rate) override { rates.push_back(rate); }
    std::vector<int> statuses;
    std::vector<float> rates;
};

ns::Value bar(double open, double high, double low, double close)
{
    return { { "Open", open }, { "High", high }, { "Low", low }, { "Close", close } };
}

// A playable series whose last bars are `last`, after flat bars at 100.
M2001Data::Series seriesEndingWith(const std::vector<ns::Value>& last)
{
    ns::Value bars = ns::Value::array();
    for (std::size_t i = last.size(); i < std::size_t(M2001Data::kPlayBars); ++i)
        bars.push_back(bar(100, 100, 100, 100));
    for (const auto& b : last)
        bars.push_back(b);
    ns::Value reply = { { "Code", 0 }, { "kline", { { "decimal", 2 } } }, { "kline_type", "day" },
        { "kline_data", bars } };
    return *M2001Data::seriesFromReply(reply);
}

class M2001DataTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        site.addAccount("13800000001", "secret1", "张三");
        user = *site.userByMobile("13800000001");
        MUserData::manager()->setUserDict({ { "user_id", user.userId }, { "token", user.token }, { "name", "张三" } });
        ns::Configuration::shared().set("community.baseUrl", service.url(""));
        ns::Configuration::shared().set("community.signingKey", kKey);
        model->setDelegate(listener);
    }
    void TearDown() override
    {
        MUserData::manager()->setUserDict(ns::Value());
        ns::Configuration::shared().reload();
        MainLoopTest::TearDown();
    }

    // Starts a game and waits for the model's answer.
    int load()
    {
        std::size_t before = listener->statuses.size();
        model->kLineDataLoadWithKindKey();
        EXPECT_TRUE(testsupport::waitFor([&] { return listener->statuses.size() > before; }));
        return listener->statuses.empty() ? 0 : listener->statuses.back();
    }

    // Plays bars up to (and including) window index `index`.
    void revealTo(int index)
    {
        while (model->drawCount() <= index)
            model->addDrawLine();
    }

    ns::LogCapture log;
    fakes::FakeProductSite site;
    fakes::FakeCommunityService service { site, kKey };
    fakes::FakeGameService game { service, site, kKey };
    fakes::FakeProductSite::CommunityUser user;
    std::shared_ptr<M2001Data> model = std::make_shared<M2001Data>();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(M2001DataTest, LoadsASignedRandomSeriesAndRevealsItsLast60Bars)
{
    ns::Value bars = fakes::FakeGameService::randomBars(200, 1800, 5);
    game.setSeriesSource([&] {
        return fakes::FakeGameService::Series { { { "code", "XAU" }, { "code_name", "伦敦金" }, { "excode", "WGJS" },
                                                    { "excode_name", "国际黄金" }, { "decimal", 3 } },
            "min15", bars };
    });
    ASSERT_EQ(load(), M2001Data::kStatusAnswered);
    EXPECT_EQ(model->klineArrayCount(), 200);
    EXPECT_EQ(model->drawStartCount(), 140);
    EXPECT_EQ(model->decimalFormat(), "%.3f");
    EXPECT_EQ(model->getKLineDataInfoDict()["kline_type"], "min15");
    EXPECT_EQ(model->getKLineDataInfoDict()["kline"]["code_name"], "伦敦金");

    EXPECT_EQ(model->drawCount(), 0);
    int revealed = 0;
    while (model->canDraw()) {
        model->addDrawLine();
        ++revealed;
    }
    EXPECT_EQ(revealed, 60);
    model->addDrawLine();  // past the end: nothing
    EXPECT_EQ(model->drawCount(), 60);
    EXPECT_FLOAT_EQ(model->drawBar(0).close, ns::floatValue(bars[140]["Close"]));
    EXPECT_FLOAT_EQ(model->drawBar(59).high, ns::floatValue(bars[199]["High"]));
    EXPECT_EQ(model->dateRate(), 0);  // no trade, no return

    // The next game starts from nothing.
    unsigned generation = model->seriesGeneration();
    ASSERT_EQ(load(), M2001Data::kStatusAnswered);
    EXPECT_EQ(model->drawCount(), 0);
    EXPECT_NE(model->seriesGeneration(), generation);
}

// Replies without a playable series leave the model empty, answered (200)
// unless the request failed in transport (-1).
TEST_F(M2001DataTest, RepliesWithoutAPlayableSeries)
{
    ns::Value bars59 = fakes::FakeGameService::randomBars(59, 10, 1);
    ns::Value bars60 = fakes::FakeGameService::randomBars(60, 10, 1);
    struct Case {
        std::string body;
        int status;
        int status500 = 200;
    };
    const Case cases[] = {
        { ns::Value { { "code", 0 }, { "kline_data", bars60 } }.dump(), M2001Data::kStatusAnswered },
        { ns::Value { { "Code", 1 }, { "kline_data", bars60 } }.dump(), M2001Data::kStatusAnswered },
        { ns::Value { { "Code", "" }, { "kline_data", bars60 } }.dump(), M2001Data::kStatusAnswered },
        { ns::Value { { "Code", 0 }, { "kline_data", bars59 } }.dump(), M2001Data::kStatusAnswered },
        { ns::Value { { "Code", 0 }, { "kline_data", "many" } }.dump(), M2001Data::kStatusAnswered },
        { ns::Value::array({ ns::Value { { "Code", 0 }, { "kline_data", bars60 } } }).dump(),
            M2001Data::kStatusAnswered },
        { "<html>", M2001Data::kStatusAnswered },
        { "", M2001Data::kStatusFailed, 500 },
    };
    for (const Case& c : cases) {
        service.on("POST", M2001Data::kSeriesPath, fakes::FakeHttpServer::Reply(c.body, c.status500));
        EXPECT_EQ(load(), c.status) << c.body.substr(0, 40);
        EXPECT_EQ(model->klineArrayCount(), 0) << c.body.substr(0, 40);
        EXPECT_FALSE(model->canDraw());
        model->addDrawLine();
        model->addBuySell(M2001Data::Long, false);
        EXPECT_EQ(model->drawCount(), 0);
    }
    // Exactly 60 bars play, and a numeric-text code counts.
    service.on("POST", M2001Data::kSeriesPath,
        fakes::FakeHttpServer::Reply(ns::Value { { "Code", "0" }, { "kline_data", bars60 } }.dump()));
    EXPECT_EQ(load(), M2001Data::kStatusAnswered);
    EXPECT_EQ(model->klineArrayCount(), 60);
    EXPECT_EQ(model->drawStartCount(), 0);
}

// Only the newest series request counts: the reply to an older one that
// comes after it changes nothing and tells the screen nothing.
TEST_F(M2001DataTest, AnOlderSeriesReplyThatComesLastChangesNothing)
{
    auto reply = [](const char* type, int bars) {
        return ns::Value {
            { "Code", 0 }, { "kline", { { "decimal", 2 } } }, { "kline_type", type },
            { "kline_data", fakes::FakeGameService::randomBars(bars, 1800, 3) }
        }.dump();
    };
    std::atomic<int> asked { 0 };
    service.on("POST", M2001Data::kSeriesPath,
        [&asked, older = reply("min30", 200), newer = reply("day", 120)](const fakes::FakeHttpServer::Request&) {
            // The first reply waits for release(); the second goes at once.
            return ++asked == 1 ? fakes::FakeHttpServer::Reply(older).holdAt(0) : fakes::FakeHttpServer::Reply(newer);
        });
    model->kLineDataLoadWithKindKey();
    ASSERT_TRUE(testsupport::waitFor([&] { return asked == 1; }));
    ASSERT_EQ(load(), M2001Data::kStatusAnswered);
    EXPECT_EQ(model->getKLineDataInfoDict()["kline_type"], "day");
    model->addDrawLine();

    service.release();
    ASSERT_TRUE(testsupport::waitFor([&] { return service.repliesSent() == 2; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(listener->statuses.size(), 1u);
    EXPECT_EQ(model->getKLineDataInfoDict()["kline_type"], "day");
    EXPECT_EQ(model->klineArrayCount(), 120);
    EXPECT_EQ(model->drawCount(), 1);
}

TEST_F(M2001DataTest, PriceDigitsBecomeTheFormatWithinBounds)
{
    for (auto [decimal, format] : std::vector<std::pair<ns::Value, std::string>> {
             { 2, "%.2f" }, { "5", "%.5f" }, { 0, "%.0f" }, { -3, "%.0f" }, { 400, "%.8f" }, { "x", "%.0f" } }) {
        auto series = M2001Data::seriesFromReply({ { "Code", 0 }, { "kline", { { "decimal", decimal } } },
            { "kline_data", fakes::FakeGameService::randomBars(60, 10, 2) } });
        ASSERT_TRUE(series);
        model->loadSeries(*series);
        EXPECT_EQ(model->decimalFormat(), format) << decimal.dump();
    }
}

// The worked examples: entries at the bar's Low (long) or High (short),
// valuations at later Highs (long) or Lows (short), compounding through
// the closed trades, measured against 100000.
TEST_F(M2001DataTest, PositionArithmetic)
{
    struct Trade {
        int atBar;  // window index of the bar the trade is made on
        int type;
        bool isClose;
    };
    struct Case {
        const char* name;
        std::vector<ns::Value> bars;  // the last bars of the window
        std::vector<Trade> trades;
        float useMoney;
        float rate;
        int holdType;
    };
    const Case cases[] = {
        { "long", { bar(100, 100.5, 100, 100.2), bar(100.2, 101, 100.1, 100.8) }, { { 58, 1, false } }, 101000, 1.0f,
            M2001Data::Long },
        { "short", { bar(100, 100, 99.5, 99.8), bar(99.8, 99.9, 99, 99.2) }, { { 58, 2, false } }, 101000, 1.0f,
            M2001Data::Short },
        // Closed at the last valuation (101000), then a short from there: the
        // short gains 1 % of 101000 on its next bar.
        { "close then short",
            { bar(100, 100.5, 100, 100.2), bar(100.2, 101, 100.1, 100.8), bar(100.8, 100, 100, 100),
                bar(100, 100, 99, 99.5) },
            { { 56, 1, false }, { 57, 2, true }, { 58, 2, false } }, 102010, 2.01f, M2001Data::Short },
        // A close on the entry bar settles at zero gain.
        { "close on the entry bar", { bar(100, 101, 99, 100), bar(100, 105, 100, 104) },
            { { 58, 1, false }, { 58, 2, true } }, 100000, 0, M2001Data::None },
        { "no trade", { bar(100, 120, 80, 110) }, {}, 0, 0, M2001Data::None },
        // Valued at more than twice the entry, a short loses more than it had.
        { "short doubled", { bar(100, 100, 100, 100), bar(100, 250, 240, 245) }, { { 58, 2, false } }, -40000, -140,
            M2001Data::Short },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->loadSeries(seriesEndingWith(c.bars));
        model->initData();
        for (const Trade& trade : c.trades) {
            revealTo(trade.atBar);
            model->addBuySell(trade.type, trade.isClose);
        }
        revealTo(59);
        EXPECT_FLOAT_EQ(model->useMoney(), c.useMoney);
        EXPECT_NEAR(model->dateRate(), c.rate, 1e-3);
        EXPECT_EQ(model->holdType(), c.holdType);
    }
}

TEST_F(M2001DataTest, OneMarkerPerBarAndARateReportForEveryTrade)
{
    model->loadSeries(seriesEndingWith({ bar(100, 100.5, 100, 100.2), bar(100.2, 101, 100.1, 100.8) }));
    revealTo(58);
    listener->rates.clear();
    model->addBuySell(M2001Data::Long, false);
    model->addBuySell(M2001Data::Short, true);  // closes on the same bar: the sell marker replaces the buy
    EXPECT_EQ(model->drawBuySellDict(), (std::map<int, int> { { 58, 2 } }));
    EXPECT_EQ(listener->rates, (std::vector<float> { 0, 0 }));
    model->addDrawLine();  // no position: no report
    EXPECT_EQ(listener->rates.size(), 2u);
    model->addBuySell(M2001Data::Short, false);
    EXPECT_EQ(model->drawBuySellDict(), (std::map<int, int> { { 58, 2 }, { 59, 2 } }));
}

}  // namespace
