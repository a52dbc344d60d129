/*
 * Runs the quote service against a fake market server and checks what each reply leaves behind in
 * the lists, the chart model and the callbacks. The fixture points the base URL at the fake,
 * empties the stored watch list and registers one screen. A test then starts a load, waits for a
 * number of log entries and compares the service's state with the simulation. Manager, chart
 * model, database and configuration outlive a single test, so set-up and tear-down put them back
 * between them. Several tests walk one table of unusable replies and undo each arrangement before
 * the next row.
 */
#include "AFLib/AFMarketNetData.h"

#include "AFLib/AFDbManager.h"
#include "AFLib/AFMarketData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/fakes/FakeMarketSimulation.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fakes::FakeMarketDataServer;
using Page = FakeMarketDataServer::Page;
using Reply = FakeMarketDataServer::Reply;
using Strings = std::vector<std::string>;
using Rows = std::vector<std::pair<std::string, std::string>>;  // excode, code

using testsupport::waitFor;

// Leaves the other reply fields at their defaults; a test that needs a late answer sets the delay
// on the result itself.
Reply reply(int status, std::string body)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Keeps the row order, so comparing two results also checks the order of the rows, while prices
// and times are ignored.
Strings codesOf(const ns::Value& rows)
{
    Strings codes;
    for (const ns::Value& row : rows)
        codes.push_back(ns::stringForKey(row, "Code"));
    return codes;
}

// A screen of every kind; it writes what it hears into a shared log.
class Screen : public AFMarketListDataDelegate, public AFMarketSelfCodeDataDelegate, public AFMarketDetaileDataDelegate {
public:
    // Two screens may share one log. The name in front tells them apart, and the order of the
    // entries shows who was called first.
    Screen(std::string name, std::shared_ptr<Strings> log) : m_name(std::move(name)), m_log(std::move(log)) {}

    void marketListDataLoadEnd() override { m_log->push_back(m_name + ":list"); }
    void marketSelfCodeDataLoadEnd() override { m_log->push_back(m_name + ":self"); }
    void marketTimeDataLoadEnd() override { m_log->push_back(m_name + ":time"); }
    // The bars come as an argument, so the screen keeps them for the test to read after the
    // callback. Each call replaces them, so they show the last reply that got through.
    void marketKLineDataLoadEnd(ns::Value& bars) override
    {
        m_log->push_back(m_name + ":kline");
        this->bars = bars;
    }

    ns::Value bars;

private:
    std::string m_name;
    std::shared_ptr<Strings> m_log;
};

// The quote service against the fake market server, whose content is a
// simulated market standing still on a virtual clock.
class AFMarketNetDataTest : public testsupport::MainLoopTest {
protected:
    // The members are built before this runs, so the service exists before its address is set. The
    // address has to be in place before the first load of a test.
    void SetUp() override
    {
        ns::Configuration::shared().set("market.baseUrl", market.url(""));
        market.setContent(simulation);
        AFDbManager::dbManager()->deleteAllData();
        service->setListDataDelegate(screen);
        service->setDetaileDataDelegate(screen);
    }

    // Lets go of the manager's service and the chart model, so that the next test starts with new
    // ones, and reloads the configuration to undo the address set above.
    void TearDown() override
    {
        AFMarketNetData::resetManager();
        AFMarketData::resetData();
        ns::Configuration::shared().reload();
        MainLoopTest::TearDown();
    }

    // Waits for `count` callbacks and answers what was heard.
    Strings heard(std::size_t count)
    {
        // Waits for at least `count` entries but returns the whole log, so a surplus callback that
        // has already come shows up in the caller's comparison. A timeout is a non-fatal failure,
        // and the short log is still returned.
        EXPECT_TRUE(waitFor([&] { return log->size() >= count; })) << "heard " << log->size();
        return *log;
    }

    // Replaces the stored table only. Rows the service has already loaded stay as they are, which
    // is how the change test makes the two differ.
    void storeWatchList(const Rows& rows)
    {
        AFDbManager::dbManager()->deleteAllData();
        for (const auto& [excode, code] : rows)
            AFDbManager::dbManager()->insertDataWithExCode(excode, code);
    }

    void loadWatchList(const Rows& rows)
    {
        storeWatchList(rows);
        // Cleared before the load and not after it: with an empty watch list the callback comes
        // inside the call, and a later clear would lose it.
        log->clear();
        service->marketSelfCodeDataLoad();
        heard(1);
    }

    // ASSERT returns from this helper only, so after a failure here the calling test still goes
    // on.
    void loadList(const std::string& excode)
    {
        log->clear();
        service->listDataLoadWithExcode(excode);
        ASSERT_EQ(heard(1), Strings { "screen:list" });
    }

    // Declared first, so time already stands still when the server, the simulation and the service
    // are built, and the clock goes last when the fixture is destroyed.
    ns::ScopedVirtualClock clock;
    FakeMarketDataServer market;
    std::shared_ptr<fakes::FakeMarketSimulation> simulation = std::make_shared<fakes::FakeMarketSimulation>();
    std::shared_ptr<AFMarketNetData> service = AFMarketNetData::manager();
    std::shared_ptr<Strings> log = std::make_shared<Strings>();
    // The fixture's pointer keeps the screen alive; a test that resets it plays a screen that has
    // been closed.
    std::shared_ptr<Screen> screen = std::make_shared<Screen>("screen", log);
};

// Replies the client must treat as failures, each set up on one page.
struct Unusable {
    const char* what;
    std::function<void(FakeMarketDataServer&, Page)> arrange;
};
// The rows fail for different reasons: status, JSON type, text encoding, missing body and
// signature. The last row ignores its page because the key belongs to the whole server, so a loop
// over this table has to restore the key as well as the page.
const Unusable kUnusable[] = {
    { "server error", [](FakeMarketDataServer& m, Page p) { m.setReply(p, reply(500, "[]")); } },
    { "JSON object", [](FakeMarketDataServer& m, Page p) { m.setReply(p, reply(200, R"({"Code":"AUTD"})")); } },
    { "not UTF-8", [](FakeMarketDataServer& m, Page p) { m.setReply(p, reply(200, "[\"\xff\"]")); } },
    { "empty body", [](FakeMarketDataServer& m, Page p) { m.setReply(p, reply(200, "")); } },
    { "wrong signing key", [](FakeMarketDataServer& m, Page) { m.setSigningKey("another_key"); } },
};

TEST_F(AFMarketNetDataTest, ExchangeTableHoldsTheWatchListAndTwentyEightExchanges)
{
    // 29 is the 28 exchanges plus the CUSTOM entry, which stands for the watch list.
    EXPECT_EQ(AFMarketNetData::marketExcodeDict().size(), 29u);
    EXPECT_EQ(AFMarketNetData::nameWithExcode("CUSTOM"), "自选");
    EXPECT_EQ(AFMarketNetData::nameWithExcode("TJPME"), "津贵所");
    EXPECT_EQ(AFMarketNetData::nameWithExcode("NOPE"), std::nullopt);
    for (const std::string& excode : fakes::FakeMarketSimulation::excodes())
        EXPECT_TRUE(AFMarketNetData::nameWithExcode(excode)) << excode;
}

TEST_F(AFMarketNetDataTest, ExchangeListLoadEndsWithItsCallbackAndKeepsRowsOnFailure)
{
    loadList("SGE");
    Strings loaded = codesOf(service->listData());
    EXPECT_EQ(loaded, codesOf(simulation->quotes("SGE")));
    // The good load above gives the rows to compare with. Each bad reply must still end in a
    // callback, or loadList would time out, and must leave those rows in place.
    for (const Unusable& c : kUnusable) {
        c.arrange(market, Page::List);
        loadList("SGE");
        EXPECT_EQ(codesOf(service->listData()), loaded) << c.what;
        // Undoes both kinds of arrangement, so that the next row fails for its own reason alone.
        market.script(Page::List, nullptr);
        market.setSigningKey(std::nullopt);
    }
}

// Loading the exchange CUSTOM takes the watch-list route. For SGE AUTD and WH EURUSD the request
// carries "SGE|AUTD,WH|EURUSD", with a bar inside a pair and a comma between pairs, while the
// service itself joins the bare codes to "AUTD|EURUSD".
TEST_F(AFMarketNetDataTest, WatchListLoadBuildsTheCodeListAndTellsBothScreens)
{
    auto watchScreen = std::make_shared<Screen>("watch", log);
    service->setSelfDataDelegate(watchScreen);
    struct Case {
        Rows rows;
        std::string codeField, selfCode;
    };
    const Case cases[] = {
        { { { "SGE", "AUTD" }, { "WH", "EURUSD" } }, "SGE|AUTD,WH|EURUSD", "AUTD|EURUSD" },
        { { { "TJPME", "TJPMEAG" } }, "TJPME|TJPMEAG", "TJPMEAG" },
    };
    for (const Case& c : cases) {
        storeWatchList(c.rows);
        log->clear();
        service->listDataLoadWithExcode("CUSTOM");
        // The order counts: the list screen hears of the end before the watch screen does.
        EXPECT_EQ(heard(2), (Strings { "screen:self", "watch:self" })) << c.selfCode;
        auto fields = FakeMarketDataServer::decodeFields(market.requests("/custom.php").back().query);
        ASSERT_TRUE(fields);
        // The position is checked along with the value: the code has to be the second field of the
        // decoded query.
        EXPECT_EQ((*fields)[1], (std::pair<std::string, std::string>("code", c.codeField)));
        EXPECT_EQ(service->marketCustomCode(), c.selfCode);
        Strings codes;
        for (const auto& [excode, code] : c.rows) {
            codes.push_back(code);
            EXPECT_EQ(service->marketCustomExcodeWithCode(code), excode);
        }
        EXPECT_EQ(codesOf(service->marketCustomCodeData()), codes);
    }
    // The second case loaded TJPMEAG alone, so a lookup that only grew from load to load would
    // still find AUTD here.
    EXPECT_EQ(service->marketCustomExcodeWithCode("AUTD"), std::nullopt) << "left the watch list";
}

TEST_F(AFMarketNetDataTest, EmptyWatchListEndsAtOnceWithoutARequest)
{
    service->marketSelfCodeDataLoad();
    // Read without running the loop, so the entry can only come from inside the call. A caller
    // must be ready for its callback before the load returns.
    EXPECT_EQ(*log, Strings { "screen:self" }) << "before the load returns";
    EXPECT_TRUE(market.requests("/custom.php").empty());
    EXPECT_TRUE(service->marketCustomCodeData().empty());
}

TEST_F(AFMarketNetDataTest, UnusableWatchListReplyStillEndsTheLoad)
{
    for (const Unusable& c : kUnusable) {
        c.arrange(market, Page::Custom);
        loadWatchList({ { "SGE", "AUTD" } });
        EXPECT_EQ(*log, Strings { "screen:self" }) << c.what;
        // No usable load comes first, so the empty list means that a bad reply stores no rows.
        EXPECT_TRUE(service->marketCustomCodeData().empty()) << c.what;
        market.script(Page::Custom, nullptr);
        market.setSigningKey(std::nullopt);
    }
}

TEST_F(AFMarketNetDataTest, TimeShareReplyReplacesTheSeriesOnlyWhenUsable)
{
    service->timeDataLoadWithExcode("SGE", "AUTD");
    ASSERT_EQ(heard(1), Strings { "screen:time" });
    ns::Value series = simulation->timeShare("SGE", "AUTD");
    // An empty expectation could match a model that nothing was loaded into, so it is ruled out
    // first.
    ASSERT_FALSE(series.empty());
    EXPECT_TRUE(AFMarketData::data()->serverTimeListArray() == series);
    for (const Unusable& c : kUnusable) {
        c.arrange(market, Page::Time);
        log->clear();
        service->timeDataLoadWithExcode("SGE", "AUTD");
        EXPECT_EQ(heard(1), Strings { "screen:time" }) << c.what;
        EXPECT_TRUE(AFMarketData::data()->serverTimeListArray() == series) << c.what;
        market.script(Page::Time, nullptr);
        market.setSigningKey(std::nullopt);
    }
}

TEST_F(AFMarketNetDataTest, KLineReplyReachesTheScreenEmptyWhenUnusable)
{
    service->kLineDataLoadWithExcode("SGE", "AUTD", "day");
    ASSERT_EQ(heard(1), Strings { "screen:kline" });
    EXPECT_TRUE(screen->bars == simulation->kline("SGE", "AUTD", "day"));
    EXPECT_EQ(screen->bars.size(), 200u);
    // A bad reply hands the screen an empty array, whereas the time series keeps its old value.
    // The screen still holds 200 bars when the loop begins, so an empty result shows that the
    // callback passed a new value.
    for (const Unusable& c : kUnusable) {
        c.arrange(market, Page::KLine);
        log->clear();
        service->kLineDataLoadWithExcode("SGE", "AUTD", "day");
        EXPECT_EQ(heard(1), Strings { "screen:kline" }) << c.what;
        EXPECT_EQ(screen->bars, ns::Value::array()) << c.what;
        market.script(Page::KLine, nullptr);
        market.setSigningKey(std::nullopt);
    }
}

// The empty reply is named in the log, and the screen still hears the end of
// its load (its busy overlay comes down); other unusable replies are not
// called empty.
TEST_F(AFMarketNetDataTest, EmptyChartRepliesAreLoggedAndStillEndTheLoad)
{
    const char* kEmpty = "-- server return 空数据--";
    ns::LogCapture captured;
    service->timeDataLoadWithExcode("SGE", "AUTD");
    service->kLineDataLoadWithExcode("SGE", "AUTD", "day");
    heard(2);
    // Usable replies must not write the line, so the matches counted at the end come from the
    // empty replies.
    EXPECT_FALSE(captured.contains(kEmpty));
    for (Page page : { Page::Time, Page::KLine })
        market.setReply(page, reply(200, ""));
    log->clear();
    service->timeDataLoadWithExcode("SGE", "AUTD");
    service->kLineDataLoadWithExcode("SGE", "AUTD", "day");
    Strings ends = heard(2);
    // The two loads are under way together and may end in either order, so the entries are sorted
    // before the comparison.
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (Strings { "screen:kline", "screen:time" }));
    EXPECT_EQ(screen->bars, ns::Value::array());
    auto lines = captured.lines();
    // Whole lines are compared, and two are expected: one for each chart load.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line == kEmpty; }), 2);
}

TEST_F(AFMarketNetDataTest, QilukeKLinesStartWithTwentyCopiesOfTheFirstBar)
{
    ns::Value bars = simulation->kline("QILUCE", "QILUCEAG", "min5");
    // Relies on the simulation giving at least 50 bars. The known length makes the padding easy to
    // count: 20 copies and 50 bars give 70.
    bars.erase(bars.begin() + 50, bars.end());
    market.setReply(Page::KLine, reply(200, bars.dump()));
    service->kLineDataLoadWithExcode("QILUCE", "QILUCEAG", "min5");
    ASSERT_EQ(heard(1), Strings { "screen:kline" });
    ASSERT_EQ(screen->bars.size(), 70u);
    // Indices 0 to 19 are the copies and index 20 is the real first bar, so 21 equal bars are
    // found. The slice from index 20 on is then the reply as it was sent.
    for (std::size_t i = 0; i < 21; ++i)
        EXPECT_EQ(screen->bars[i], bars[0]) << i;
    EXPECT_EQ(ns::Value(screen->bars.begin() + 20, screen->bars.end()), bars);

    // Another exchange's bars arrive as sent.
    service->kLineDataLoadWithExcode("SGE", "AUTD", "min5");
    // The log was not cleared, so this waits for the second entry in total. The page still gives
    // the same 50 bars, so only the exchange differs between the two loads.
    ASSERT_EQ(heard(2).back(), "screen:kline");
    EXPECT_EQ(screen->bars, bars);
}

TEST_F(AFMarketNetDataTest, ReplyOvertakenByANewerRequestIsDropped)
{
    // The first instrument's reply comes late, after the second one's.
    auto byCode = [](const ns::Value& fields) -> std::optional<Reply> {
        // Code OLD gets Close 1 with a delay of 0.3 and any other code gets Close 2 with none, so
        // the value left at the end tells which reply won.
        bool old = fields["code"] == "OLD";
        Reply r = reply(200, ns::Value::array({ { { "Close", old ? "1" : "2" } } }).dump());
        r.delay = old ? 0.3 : 0;
        return r;
    };
    market.script(Page::Time, byCode);
    market.script(Page::KLine, byCode);
    struct Case {
        const char* kind;
        std::function<void(const std::string& code)> load;
        std::function<ns::Value()> result;
    };
    // The time series is read from the shared model and the bars from the screen, since that is
    // where each load delivers its result.
    const Case cases[] = {
        { "time", [&](const std::string& code) { service->timeDataLoadWithExcode("SGE", code); },
          [] { return AFMarketData::data()->serverTimeListArray(); } },
        { "kline", [&](const std::string& code) { service->kLineDataLoadWithExcode("SGE", code, "day"); },
          [&] { return screen->bars; } },
    };
    for (const Case& c : cases) {
        ns::LogCapture capture;
        log->clear();
        c.load("OLD");
        c.load("NEW");
        // Waits for the callback and for the log line about the drop. Checking after the callback
        // alone could end the test before the late reply arrived.
        ASSERT_TRUE(waitFor([&] { return !log->empty() && capture.contains("dropped"); })) << c.kind;
        // One entry for two loads: a dropped reply does not call the screen.
        EXPECT_EQ(*log, Strings { std::string("screen:") + c.kind });
        EXPECT_EQ(ns::stringForKey(c.result()[0], "Close"), "2") << c.kind;
    }
}

// The service let go (as each screen test does at its end) while its chart
// loads are on their way: their replies reach neither the shared model,
// which the next user of a new service holds, nor the screen.
TEST_F(AFMarketNetDataTest, RepliesToAServiceLetGoAreDropped)
{
    // Another instrument's series is put in first, so a late reply that got through would show as
    // a change.
    AFMarketData::data()->initServerTimeListArray(simulation->timeShare("WGJS", "XAU"));
    const ns::Value held = AFMarketData::data()->serverTimeListArray();
    ASSERT_FALSE(held.empty());
    service->timeDataLoadWithExcode("SGE", "AUTD");
    service->kLineDataLoadWithExcode("SGE", "AUTD", "day");
    AFMarketNetData::resetManager();
    // The manager and the fixture each hold the service, so both have to let go before it can be
    // destroyed.
    service.reset();
    // Sent replies still have to be taken in by the client. Waiting for the loop to fall idle as
    // well keeps the checks from passing merely because nothing has arrived yet.
    ASSERT_TRUE(waitFor([&] { return market.repliesSent() >= 2; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_TRUE(AFMarketData::data()->serverTimeListArray() == held);
    EXPECT_EQ(*log, Strings {});
}

TEST_F(AFMarketNetDataTest, PushedQuoteMovesOnlyTheFieldsItCarriesInBothLists)
{
    loadList("SGE");
    loadWatchList({ { "SGE", "AUTD" }, { "WH", "EURUSD" } });
    // Whole lists are kept for comparison, so a field that was added or changed by mistake fails
    // the test as surely as a missing update.
    ns::Value list = service->listData(), watch = service->marketCustomCodeData();

    // Quotes that match no row, or carry no code, change nothing.
    for (const ns::Value& quote : { ns::Value { { "Code", "NONE" }, { "Last", "1" } }, ns::Value { { "Last", "1" } },
                                    ns::Value::array({ "AUTD" }), ns::Value { { "Code", 42 }, { "Last", "1" } } }) {
        service->listDataRefershWithUdpData(quote);
        EXPECT_EQ(service->listData(), list) << quote.dump();
        EXPECT_EQ(service->marketCustomCodeData(), watch) << quote.dump();
    }

    service->listDataRefershWithUdpData({ { "Code", "AUTD" }, { "Last", "999.99" }, { "Volume", "7" } });
    // AUTD is the first row of both lists, so the expected change is made at index 0 in each. The
    // pushed Volume is left out on purpose.
    list[0]["Last"] = watch[0]["Last"] = "999.99";
    EXPECT_EQ(service->listData(), list) << "High, Low and QuoteTime stay; Volume is not a row field";
    EXPECT_EQ(service->marketCustomCodeData(), watch);
}

// The check also trims the loaded list. With AUTD, AGTD and EURUSD loaded and AUTD, AGTD and
// USDJPY stored, it answers true and drops EURUSD, but does not add USDJPY: a stored code without
// a loaded row appears after the next load.
TEST_F(AFMarketNetDataTest, WatchListChangeComparesTheCodes)
{
    const Rows loaded = { { "SGE", "AUTD" }, { "SGE", "AGTD" }, { "WH", "EURUSD" } };
    struct Case {
        const char* what;
        Rows stored;
        bool changed;
        Strings left;
    };
    // The second and third cases keep the count at three, so comparing sizes alone would miss the
    // change.
    const Case cases[] = {
        { "same codes", loaded, false, { "AUTD", "AGTD", "EURUSD" } },
        { "same count, other codes", { { "WH", "USDJPY" }, { "WH", "GBPUSD" }, { "SGE", "AU9999" } }, true, {} },
        { "one swapped", { { "SGE", "AUTD" }, { "SGE", "AGTD" }, { "WH", "USDJPY" } }, true, { "AUTD", "AGTD" } },
        { "one removed", { { "SGE", "AUTD" }, { "WH", "EURUSD" } }, true, { "AUTD", "EURUSD" } },
        { "all removed", {}, true, {} },
    };
    for (const Case& c : cases) {
        loadWatchList(loaded);
        storeWatchList(c.stored);
        EXPECT_EQ(service->marketSelfCodeIsChange(), c.changed) << c.what;
        EXPECT_EQ(codesOf(service->marketCustomCodeData()), c.left) << c.what;
    }
    // Nothing loaded: nothing to compare.
    storeWatchList(loaded);
    // The table holds three rows and the service none. That counts as no change, not as three new
    // codes.
    service->customDataDestroy();
    EXPECT_FALSE(service->marketSelfCodeIsChange());
}

TEST_F(AFMarketNetDataTest, ScreenThatWentAwayIsNeverCalled)
{
    screen.reset();
    service->listDataLoadWithExcode("SGE");
    // No callback will come, so the wait watches the data instead. It relies on the list not being
    // an array before its first load.
    ASSERT_TRUE(waitFor([&] { return service->listData().is_array(); }));
    EXPECT_TRUE(log->empty());
}

}  // namespace
