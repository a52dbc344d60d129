// Start-up, settings and the event rules of the analytics client.
#include "AnalyticsTestSupport.h"

#include "analytics/CVANEkv.h"
#include "analytics/CVANEvent.h"
#include "analytics/CVStats.h"
#include "analytics/CVStatsEvent.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

using analytics_test::AnalyticsTest;

namespace {

// Fixture for calls made through the public CVStats interface, with the results read from the
// shared record store.
class CVStatsTest : public AnalyticsTest {
protected:
    void SetUp() override
    {
        AnalyticsTest::SetUp();
        // Records go straight to the lists, as in a running session.
        CVStatsInternal::shared().setLaunchHasBegan(true);
    }
    // Returns a snapshot by value, so a copy kept by a test does not gain events recorded later.
    // Call it again after each step that should add something.
    static CVStatsInternal::Records records() { return CVStatsInternal::shared().snapshot(); }
};

}  // namespace

TEST_F(CVStatsTest, BlankKeyStartsNothingAndSaysSo)
{
    // Clearing the key first lets the checks below show that the blank start stored neither its
    // key nor its policy 7.
    CVStatsApp::shared().setAppid("");
    ns::LogCapture log;
    CVStats::startWithAppkey("   ", 7, std::nullopt);
    EXPECT_TRUE(log.contains("Corvane: appkey can not be found or not valid. CVStats methods must be called after "
                             "[CVStats startWithAppkey:]!"));
    EXPECT_EQ(CVStatsApp::shared().appid(), "");
    EXPECT_EQ(CVStatsApp::shared().reportPolicy(), 0);

    // The blank test ignores spaces, but an accepted key is stored with them, as " key " shows. A
    // channel made only of spaces is replaced by "App Store".
    CVStats::startWithAppkey(" key ", 7, std::string("  "));
    EXPECT_EQ(CVStatsApp::shared().appid(), " key ");
    EXPECT_EQ(CVStatsApp::shared().channel(), "App Store");
    CVStats::startWithAppkey("key", 7, std::string("beta"));
    EXPECT_EQ(CVStatsApp::shared().channel(), "beta");
}

TEST_F(CVStatsTest, PolicyMappingAndOverride)
{
    struct Case {
        int given;
        int stored;
    };
    // In this table only 4, 6 and 7 have a meaning of their own: 4 is stored as 3, the other two
    // as given. The remaining values, including the negative one and the unused 9, fall back to 1.
    for (auto c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 1 }, Case { 3, 1 }, Case { 4, 3 }, Case { 5, 1 }, Case { 6, 6 },
                    Case { 7, 7 }, Case { 9, 1 }, Case { -1, 1 } }) {
        CVStatsApp::shared().setReportPolicy(c.given);
        EXPECT_EQ(CVStatsApp::shared().reportPolicy(), c.stored) << c.given;
    }
    // An old system version cannot run the background policy.
    auto facts = analytics_test::deviceFacts();
    facts.osVersion = "3.2";
    CVANProtocolData::setOverrides(facts);
    CVStatsApp::shared().setReportPolicy(7);
    EXPECT_EQ(CVStatsApp::shared().reportPolicy(), 1);

    // The collector's stored policy wins over start-up's; one without a send
    // decision reads as 1.
    CVStatsApp::storeReportPolicy(2);
    CVStatsApp::shared().setReportPolicy(7);
    // The stored 2 is returned as it is, although a 2 given at start-up would have become 1. The
    // mapping above does not apply to the collector's values.
    EXPECT_EQ(CVStatsApp::shared().reportPolicy(), 2);
    CVStatsApp::storeReportPolicy(5);
    // No setReportPolicy() call comes in between, so the stored policy is looked up when the value
    // is read.
    EXPECT_EQ(CVStatsApp::shared().reportPolicy(), 1);
}

TEST_F(CVStatsTest, SharedPolicyKeyIsMigratedOnceThenIgnored)
{
    auto& defaults = ns::UserDefaults::standard();
    // The shared key must hold its value before setReportPolicy() runs, as that call triggers the
    // migration. The migrated 2 then wins over the 7 passed in.
    defaults.setInteger(2, "report_policy");
    CVStatsApp::shared().setReportPolicy(7);
    EXPECT_EQ(CVStatsApp::shared().reportPolicy(), 2);
    // The push client's launch policy lands in the shared key later: the
    // analytics policy stays.
    defaults.setInteger(0, "report_policy");
    EXPECT_EQ(CVStatsApp::shared().reportPolicy(), 2);
}

TEST_F(CVStatsTest, SendIntervalClamp)
{
    struct Case {
        double given;
        double stored;
    };
    // Both ends of the range from 90 to 86400 are allowed. A value above it is not cut to the
    // maximum but reset to 90, so 86400.5 gives 90 and not 86400.
    for (auto c : { Case { 89.9, 90 }, Case { 90, 90 }, Case { 600, 600 }, Case { 86400, 86400 }, Case { 86400.5, 90 } }) {
        CVStats::setLogSendInterval(c.given);
        EXPECT_EQ(CVStatsApp::shared().logSendInterval(), c.stored) << c.given;
    }
    // The collector's interval is floored at 10 seconds when read.
    ns::UserDefaults::standard().setInteger(3, CVStatsJob::kReportIntervalKey);
    // The stored value takes effect only through this load. Its floor is lower than that of the
    // public setter: 3 becomes 10, not 90.
    CVStatsJob::loadReportIntervalFromCache();
    EXPECT_EQ(CVStatsApp::shared().logSendInterval(), 10);
}

TEST_F(CVStatsTest, EventIdAndDurationLimits)
{
    ns::LogCapture log;
    CVStats::event(std::string(128, 'a'));
    CVStats::event(std::string(129, 'b'));
    // The limit counts bytes, not characters. Each of these characters takes three bytes in UTF-8,
    // so 43 of them make 129 bytes, one too many.
    std::string chinese;
    for (int i = 0; i < 43; ++i)
        chinese += "中";
    CVStats::event(chinese);
    CVStats::event("   ");
    // Of the four ids only the one with exactly 128 bytes is recorded; the blank one is refused as
    // well.
    EXPECT_EQ(records().events.size(), 1u);
    EXPECT_TRUE(log.contains("(Warning) Corvane event_id (" + std::string(129, 'b') + ") max bytes length > 128"));

    // The upper limit of 7200000 ms is itself refused and 7199999 is the largest duration kept.
    // With a label the same limit applies, and a duration of zero is refused.
    CVStats::eventDurations("d", 7200000);
    CVStats::eventDurations("d", 7199999);
    CVStats::eventDurations("l", std::string("x"), 0);
    CVStats::eventDurations("l", std::string("x"), 7200000);
    CVStats::eventDurations("l", std::string("x"), 7199999);
    auto events = records().events;
    // The 128-byte event from above is still at index 0, so the two accepted durations are at 1
    // and 2.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1]->du(), 7199999);
    EXPECT_EQ(events[2]->label(), "x");
}

TEST_F(CVStatsTest, TimedEventsStackPerIdAndLabel)
{
    // Begun events are kept as a stack for each pair of id and label, and an end closes the latest
    // one. The begins fall at 0 s and 1 s, the first end at 3.5 s, which gives 2500 ms. The second
    // end at 4.5 s closes the first begin and gives 4500 ms.
    CVStats::beginEvent("load", "quotes");
    clock().advance(1);
    CVStats::beginEvent("load", "quotes");
    clock().advance(2.5);
    CVStats::endEvent("load", "quotes");
    auto events = records().events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->du(), 2500);  // the second one begun
    CVStats::endEvent("load");  // another key: nothing begun under it
    EXPECT_EQ(records().events.size(), 1u);
    clock().advance(1);
    CVStats::endEvent("load", "quotes");
    EXPECT_EQ(records().events.back()->du(), 4500);
    // The stack is empty by now, so an extra end records nothing.
    CVStats::endEvent("load", "quotes");
    EXPECT_EQ(records().events.size(), 2u);
}

TEST_F(CVStatsTest, KeyValueEventLimits)
{
    // Numbering from 10 keeps every key at two digits, so the keys sort in the order they were
    // made.
    ns::Value twelve = ns::Value::object();
    for (int i = 0; i < 12; ++i)
        twelve["k" + std::to_string(10 + i)] = "v";
    CVStats::eventWithAttributes("kv", twelve);
    ASSERT_EQ(records().ekv.size(), 1u);
    EXPECT_EQ(records().ekv[0]->values().size(), 10u);

    ns::Value counted = ns::Value::object();
    for (int i = 0; i < 10; ++i)
        counted["k" + std::to_string(10 + i)] = "v";
    // The count is stored as text under "__ct__", on top of the ten entries allowed, which gives
    // eleven. It goes into a copy of the dictionary.
    CVStats::eventWithAttributes("kv", counted, 5);
    EXPECT_FALSE(counted.contains("__ct__"));  // the caller's dictionary is left alone
    auto record = records().ekv.back();
    EXPECT_EQ(record->values().size(), 11u);
    EXPECT_EQ(record->values()["__ct__"], "5");
    // The rendering shows the first 10 entries only ("__ct__" sorts first).
    auto shown = record->attributes();
    // The eleven stored entries are one more than the rendering shows, so the last key, "k19", is
    // left out there.
    EXPECT_EQ(shown.size(), 1u + 10u + 1u);  // id, ten entries, ts

    ns::LogCapture log;
    CVStats::setLogEnabled(true);
    // Three limits in one call: the number is dropped because it is not text, the value of 300
    // characters is cut to 256 and the key of 200 is cut to 128. One bad entry does not cost the
    // event its other entries.
    CVStats::eventWithAttributes("kv", ns::Value { { "n", 5 }, { "s", std::string(300, 'x') }, { std::string(200, 'k'), "v" } });
    record = records().ekv.back();
    EXPECT_FALSE(record->values().contains("n"));
    EXPECT_EQ(record->values()["s"], std::string(256, 'x'));
    EXPECT_TRUE(record->values().contains(std::string(128, 'k')));
    EXPECT_TRUE(log.contains("(Warning) Corvane event's keys and values must be string"));

    CVStats::eventWithAttributes("kv", ns::Value::object());
    CVStats::eventWithAttributes("kv", ns::Value { { "a", "b" } }, 0);
    // Three records existed before the last two calls, so a total of four means that exactly one
    // of them was recorded.
    EXPECT_EQ(records().ekv.size(), 4u);
}

TEST_F(CVStatsTest, LabelStaysWholeInTheRecord)
{
    std::string label(300, 'l');
    CVStats::event("e", label);
    auto record = records().events.back();
    EXPECT_EQ(record->label(), label);
    // A label is cut to 256 only when it is rendered, unlike the values of key-value events, which
    // are already cut in the record.
    EXPECT_EQ(record->attributes()["label"], std::string(256, 'l'));
    CVStats::event("e", std::string(""));
    // An empty label is kept as empty text and does not stop the event from being recorded.
    EXPECT_EQ(records().events.back()->label(), "");
}

TEST_F(CVStatsTest, BackgroundEventsWaitForTheNextSession)
{
    auto& store = CVStatsInternal::shared();
    store.setAppInBackground(true);
    CVStats::event("late");
    CVStats::eventWithAttributes("late", ns::Value { { "a", "b" } });
    // Events made in the background do not reach the lists the snapshot shows, but they are held,
    // not dropped.
    EXPECT_TRUE(records().events.empty());
    EXPECT_TRUE(records().ekv.empty());
    store.setAppInBackground(false);
    // The held records reach the lists through this call, once the background flag is cleared.
    // Both kinds of record must come across.
    store.moveHoldingIntoLists();
    EXPECT_EQ(records().events.size(), 1u);
    EXPECT_EQ(records().ekv.size(), 1u);
}

TEST_F(CVStatsTest, ArchivedRecordsCompareEqual)
{
    CVStats::event("e", std::string("label"), 3);
    CVStats::eventWithAttributes("kv", ns::Value { { "a", "b" } });
    auto event = records().events.back();
    auto archive = ns::KeyedArchiver::archivedData(*event);
    ASSERT_TRUE(archive);
    auto back = ns::KeyedUnarchiver::unarchivedObjectOfClass<CVANEvent>(*archive);
    ASSERT_TRUE(back);
    // isEqual() compares contents, as the unarchived event is a different object. The single
    // fields are checked as well, so a field that the comparison ignored would still be noticed.
    EXPECT_TRUE(back->isEqual(*event));
    EXPECT_EQ(back->label(), "label");
    EXPECT_EQ(back->acc(), 3);
    EXPECT_EQ(back->session_id(), event->session_id());
    auto ekv = records().ekv.back();
    auto ekvBack = ns::KeyedUnarchiver::unarchivedObjectOfClass<CVANEkv>(*ns::KeyedArchiver::archivedData(*ekv));
    ASSERT_TRUE(ekvBack);
    EXPECT_TRUE(ekvBack->isEqual(*ekv));
    // Comparing with a record of another class must give false.
    EXPECT_FALSE(ekvBack->isEqual(*event));
    EXPECT_EQ(ekvBack->values(), ekv->values());
}
