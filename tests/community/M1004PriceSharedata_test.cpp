/*
 * Runs the warning checker against a scripted market server under a virtual clock and compares
 * what it leaves behind: stored warnings, messages and delivered local notifications. A typical
 * test writes records to the user defaults, sets the rows the server answers with, starts a check
 * and turns the main run loop until isNet() is false again. The server's handler shares rows and
 * codeLists with the test body, so the rows have to be in place before a check starts. The last
 * test exercises the message store alone, without checker or server.
 */
#include "community/M1004PriceSharedata.h"

#include "community/PriceWarningStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeMarketDataServer;
using Page = FakeMarketDataServer::Page;
using Strings = std::vector<std::string>;

// Both lists run rise, fall, rate and need three entries, since they are indexed unchecked. Status
// "1" arms a condition. Tests compare whole records, so a fired condition is expected as status
// "0" with threshold "".
ns::Value warning(const std::string& code, Strings statuses, Strings thresholds)
{
    return { { "excode", "WGJS" }, { "code", code }, { "up_to_data_statu", statuses[0] },
        { "down_to_data_statu", statuses[1] }, { "updownrate_to_data_statu", statuses[2] },
        { "up_to_data", thresholds[0] }, { "down_to_data", thresholds[1] }, { "updownrate_to_data", thresholds[2] } };
}

// Prices go in as strings, as the tests also need rows with "" or "--" for a price. The name is
// built from the code, so "AUTD" appears in titles as 黄金AUTD.
ns::Value quote(const std::string& code, const std::string& last, const std::string& lastClose)
{
    return { { "Code", code }, { "Name", "黄金" + code }, { "Last", last }, { "LastClose", lastClose },
        { "Decimal", "2" }, { "QuoteTime", "1700000000" } };
}

// Keeps the stored order, which is newest first because messages are prepended.
Strings infos(const ns::Value& messages)
{
    Strings out;
    for (const ns::Value& m : messages)
        out.push_back(ns::stringForKey(m, "info"));
    return out;
}

class PriceSharedataTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        ns::Configuration::shared().set("market.baseUrl", market.url(""));
        // The handler reads rows when the request arrives, not when it is installed, so one script
        // serves every round of a table. It also logs the codes asked for, which is how tests
        // count requests.
        market.script(Page::Custom, [this](const ns::Value& fields) -> std::optional<FakeMarketDataServer::Reply> {
            std::lock_guard lock(mutex);
            codeLists.push_back(ns::stringForKey(fields, "code"));
            return FakeMarketDataServer::Reply(rows.dump());
        });
    }
    void TearDown() override
    {
        // The checker, the defaults and the application are shared by the process. Without these
        // resets, warnings, messages and notifications would carry over into the next test.
        M1004PriceSharedata::resetApp();
        ns::UserDefaults::standard().removeObjectForKey(PriceWarningStore::kWarningsKey);
        ns::UserDefaults::standard().removeObjectForKey(PriceWarningStore::kMessagesKey);
        ui::Application::resetShared();
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
    }

    void store(const ns::Value& records) { ns::UserDefaults::standard().setObject(records, PriceWarningStore::kWarningsKey); }

    // One check against the fake, waited for to the end.
    void check()
    {
        // Status 0 makes the checker load the stored warnings again. Without it, a second check in
        // the same test could still work on the records of the first.
        checker->setDataStatu(0);
        checker->dataCheck();
        // isNet() stays true until the reply has been dealt with, so the store can be read after
        // this. A timeout ends only check(), not the calling test.
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !checker->isNet(); }, 10.0));
        ns::RunLoop::main().runOnce();  // delivers the notifications due now
    }

    // The local notifications delivered since `from`.
    static std::vector<ui::LocalNotification> delivered(std::size_t from = 0)
    {
        // The application's list grows through the whole test, so a caller that checks repeatedly
        // passes the size it saw before. `from` must not exceed the current size.
        const auto& all = ui::Application::shared().deliveredLocalNotifications();
        return { all.begin() + static_cast<std::ptrdiff_t>(from), all.end() };
    }

    std::size_t requestCount()
    {
        // The server's handler appends to codeLists under the same lock.
        std::lock_guard lock(mutex);
        return codeLists.size();
    }

    // Declared first, so virtual time is in force before the server and checker are built and
    // until both are gone.
    ns::ScopedVirtualClock clock;
    FakeMarketDataServer market;
    std::mutex mutex;
    ns::Value rows = ns::Value::array();
    Strings codeLists;
    // Member initialisers run before SetUp, so the checker is obtained before market.baseUrl is
    // set.
    std::shared_ptr<M1004PriceSharedata> checker = M1004PriceSharedata::App();
};

TEST_F(PriceSharedataTest, FiringTable)
{
    struct Case {
        const char* what;
        Strings statuses, thresholds;
        const char *last, *lastClose;
        Strings fired;  // newest first
        bool removed;
    };
    // The rate is the change against the previous close: 98.40 against 100 is -1.60%. Its size
    // counts, not its sign, so it reaches 1.5 just as +1.50% does. In the last case 15 is at least
    // 10, at most 20 and 50% above 10, so all three fire, evaluated as rise, fall, rate and listed
    // in reverse.
    const Case cases[] = {
        { "rise and fall equal to the last price, rise first", { "1", "1", "0" }, { "1850", "1850", "" }, "1850.00",
            "1800", { "最新价格低于或等于预警价格1850", "最新价格高于或等于预警价格1850" }, true },
        { "rate -1.60% reaches 1.5", { "0", "0", "1" }, { "", "", "1.5" }, "98.40", "100",
            { "涨跌幅-1.60%, 涨跌幅大于或等于设定涨跌幅1.5%" }, true },
        { "rate +1.50% reaches 1.5", { "0", "0", "1" }, { "", "", "1.5" }, "101.50", "100",
            { "涨跌幅1.50%, 涨跌幅大于或等于设定涨跌幅1.5%" }, true },
        { "rate -1.40% stays", { "0", "0", "1" }, { "", "", "1.5" }, "98.60", "100", {}, false },
        { "rate +1.40% stays", { "0", "0", "1" }, { "", "", "1.5" }, "101.40", "100", {}, false },
        { "no previous close: the rate waits", { "0", "0", "1" }, { "", "", "1.5" }, "101", "0", {}, false },
        { "below the rise threshold", { "1", "0", "0" }, { "1851", "", "" }, "1850.00", "1800", {}, false },
        // A row without a price is no price of 0: nothing falls to it.
        { "no last price: \"\"", { "0", "1", "1" }, { "", "1000", "1" }, "", "1800", {}, false },
        { "no last price: \"--\"", { "0", "1", "1" }, { "", "1000", "1" }, "--", "1800", {}, false },
        { "last price 0", { "0", "1", "1" }, { "", "1000", "1" }, "0", "1800", {}, false },
        { "all three in one check", { "1", "1", "1" }, { "10", "20", "1" }, "15", "10",
            { "涨跌幅50.00%, 涨跌幅大于或等于设定涨跌幅1%", "最新价格低于或等于预警价格20",
                "最新价格高于或等于预警价格10" },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ns::UserDefaults::standard().removeObjectForKey(PriceWarningStore::kMessagesKey);
        // Messages are cleared for each round, but delivered notifications pile up, hence the
        // count taken here.
        std::size_t before = delivered().size();
        ns::Value record = warning("AUTD", c.statuses, c.thresholds);
        store(ns::Value::array({ record }));
        rows = ns::Value::array({ quote("AUTD", c.last, c.lastClose) });
        check();
        EXPECT_EQ(infos(PriceWarningStore::messages()), c.fired);
        EXPECT_EQ(delivered(before).size(), c.fired.size());
        ns::Value stored = PriceWarningStore::warnings();
        // A record whose last armed condition has fired is removed whole, not kept with three
        // zeros.
        if (c.removed) {
            EXPECT_EQ(stored, ns::Value::array());
        } else {
            EXPECT_EQ(stored, ns::Value::array({ record })) << "nothing fired, nothing written";
        }
    }
}

TEST_F(PriceSharedataTest, MessageAndNotificationPayload)
{
    store(ns::Value::array({ warning("AUTD", { "1", "1", "0" }, { "1850", "1700", "" }) }));
    rows = ns::Value::array({ quote("AUTD", "1850.00", "1800") });
    check();

    // The request names an instrument as excode and code joined by a bar.
    EXPECT_EQ(codeLists, Strings { "WGJS|AUTD" });
    ns::Value message = { { "title", "[黄金AUTD],最新价 1850.00" }, { "info", "最新价格高于或等于预警价格1850" },
        { "time", "1700000000" } };
    EXPECT_EQ(PriceWarningStore::messages(), ns::Value::array({ message }));
    auto notes = delivered();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].alertBody, "[黄金AUTD],最新价 1850.00");
    EXPECT_EQ(notes[0].soundName, M1004PriceSharedata::kDefaultSoundName);
    // Under "code" the notification carries the whole quote row, not just the code string.
    EXPECT_EQ(notes[0].userInfo,
        (ns::Value { { "K_M1004_WARNING", "最新价格高于或等于预警价格1850" }, { "code", rows[0] } }));
    // The fired condition is off and cleared in place; the fall condition stays.
    EXPECT_EQ(PriceWarningStore::warnings(),
        ns::Value::array({ warning("AUTD", { "0", "1", "0" }, { "", "1700", "" }) }));
}

// The second record's fall condition would also hold, as 1850 is below 2000, yet it must neither
// fire nor change. The first record goes because its only condition fired. The OTHER row matches
// no warning and is passed over.
TEST_F(PriceSharedataTest, OnlyTheFirstRecordOfACodeIsEvaluated)
{
    store(ns::Value::array({ warning("AUTD", { "1", "0", "0" }, { "100", "", "" }),
        warning("AUTD", { "0", "1", "0" }, { "", "2000", "" }) }));
    rows = ns::Value::array({ quote("AUTD", "1850", "1800"), quote("OTHER", "1", "1") });
    check();
    EXPECT_EQ(infos(PriceWarningStore::messages()), Strings { "最新价格高于或等于预警价格100" });
    EXPECT_EQ(PriceWarningStore::warnings(),
        ns::Value::array({ warning("AUTD", { "0", "1", "0" }, { "", "2000", "" }) }));
}

// The working copy was loaded before AGTD was saved. Writing that copy back after the firing would
// lose AGTD, so the switch-off has to be applied to the store as it is by then.
TEST_F(PriceSharedataTest, AnEditorSaveDuringAFiringIsKept)
{
    store(ns::Value::array({ warning("AUTD", { "1", "1", "0" }, { "1850", "1000", "" }) }));
    rows = ns::Value::array({ quote("AUTD", "1850", "1800") });
    checker->setDataStatu(0);
    checker->dataCheck();  // loads the working copy and asks
    // The editor saves another instrument while the request is in flight.
    PriceWarningStore::saveWarning(warning("AGTD", { "1", "0", "0" }, { "5000", "", "" }));
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !checker->isNet(); }, 10.0));
    EXPECT_EQ(PriceWarningStore::warnings(),
        ns::Value::array({ warning("AUTD", { "0", "1", "0" }, { "", "1000", "" }),
            warning("AGTD", { "1", "0", "0" }, { "5000", "", "" }) }));
}

// The fired condition had the threshold 1850, while the store now holds 1900. Switching off by
// code and condition alone would disarm the new save, so the threshold has to match too.
TEST_F(PriceSharedataTest, ASaveOfTheSameInstrumentDuringACheckIsKept)
{
    store(ns::Value::array({ warning("AUTD", { "1", "0", "0" }, { "1850", "", "" }) }));
    rows = ns::Value::array({ quote("AUTD", "1850", "1800") });
    checker->setDataStatu(0);
    checker->dataCheck();
    // While the request is in flight the editor raises the threshold and adds
    // a fall condition.
    const ns::Value saved = warning("AUTD", { "1", "1", "0" }, { "1900", "1700", "" });
    PriceWarningStore::saveWarning(saved);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !checker->isNet(); }, 10.0));
    EXPECT_EQ(infos(PriceWarningStore::messages()), Strings { "最新价格高于或等于预警价格1850" })
        << "the condition as it was asked about fired";
    EXPECT_EQ(PriceWarningStore::warnings(), ns::Value::array({ saved })) << "the new save stays armed";
}

TEST_F(PriceSharedataTest, ChecksEveryTwentySecondsWithoutOverlapping)
{
    // A threshold that is not reached keeps the record armed, so each later check still has
    // something to ask for.
    store(ns::Value::array({ warning("AUTD", { "1", "0", "0" }, { "99999", "", "" }) }));
    checker->startCheckData();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return requestCount() == 1 && !checker->isNet(); }, 10.0));

    ns::RunLoop::main().advance(19.0);
    // Lets a request sent too early reach the server, so that the count of 1 means something.
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(requestCount(), 1u);
    ns::RunLoop::main().advance(1.0);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return requestCount() == 2 && !checker->isNet(); }, 10.0));

    // A check while a request is in flight sends nothing.
    market.script(Page::Custom, [this](const ns::Value&) -> std::optional<FakeMarketDataServer::Reply> {
        std::lock_guard lock(mutex);
        codeLists.push_back("slow");
        return FakeMarketDataServer::Reply("[]").after(0.5);
    });
    checker->dataCheck();
    ASSERT_TRUE(checker->isNet());
    // The first call is held open by the 0.5 s delay, so this one is dropped, not queued: the
    // total ends at 3, not 4.
    checker->dataCheck();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !checker->isNet(); }, 10.0));
    EXPECT_EQ(requestCount(), 3u);
}

TEST_F(PriceSharedataTest, NoStoreOrAnUnusableReplyChangesNothing)
{
    checker->dataCheck();
    EXPECT_FALSE(checker->isNet()) << "no warnings, no request";
    ns::Value records = ns::Value::array({ warning("AUTD", { "1", "0", "0" }, { "1", "", "" }) });
    store(records);
    // An object instead of an array, an HTTP 500 and text that is not JSON. check() also waits for
    // isNet() here, so a failed request has to clear it as well.
    for (auto reply : { FakeMarketDataServer::Reply("{\"Code\":\"AUTD\"}"), FakeMarketDataServer::Reply("[]", 500),
             FakeMarketDataServer::Reply("not json") }) {
        market.setReply(Page::Custom, reply);
        check();
        EXPECT_EQ(PriceWarningStore::warnings(), records);
        EXPECT_TRUE(PriceWarningStore::messages().empty());
    }
}

TEST(PriceWarningStoreTest, MessagesKeepTheNewestTwoHundredAndDeleteByIdentity)
{
    // Numbers 0 to 204 go in and the limit drops the oldest five, so the last entry is 5. Only
    // info differs between them.
    for (int i = 0; i < 205; ++i)
        PriceWarningStore::prependMessage({ { "title", "t" }, { "info", std::to_string(i) }, { "time", "0" } });
    ns::Value list = PriceWarningStore::messages();
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(ns::stringForKey(list[0], "info"), "204");
    EXPECT_EQ(ns::stringForKey(list[199], "info"), "5");
    // list[1] is "203"; once it is gone, "202" moves up into its place.
    PriceWarningStore::deleteMessage(list[1]);
    EXPECT_EQ(ns::stringForKey(PriceWarningStore::messages()[1], "info"), "202");
    ns::UserDefaults::standard().removeObjectForKey(PriceWarningStore::kMessagesKey);
}

}  // namespace
