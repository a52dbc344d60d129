// The record store: the cache file across runs (and kills), the records
// removed after an upload, the request counters.
#include "AnalyticsTestSupport.h"

#include "analytics/CVANEkv.h"
#include "analytics/CVANError.h"
#include "analytics/CVANEvent.h"
#include "analytics/CVANLaunch.h"
#include "analytics/CVANTerminate.h"
#include "analytics/CVEnvelope.h"
#include "analytics/CVTEvent.h"
#include "analytics/CVTInstantMsg.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/AnalyticsEnvelopeDecoder.h"
#include "tests/support/EnvironmentVariable.h"

#include <csignal>

using analytics_test::AnalyticsTest;
using analytics_test::ChildRun;

namespace {

class CVStatsInternalTest : public AnalyticsTest {
protected:
    static std::shared_ptr<CVANEvent> eventNamed(const std::string& id)
    {
        auto event = std::make_shared<CVANEvent>();
        event->setEvent_id(id);
        return event;
    }
    static std::vector<std::string> eventIds(const CVStatsInternal::Records& records)
    {
        std::vector<std::string> ids;
        for (const auto& event : records.events)
            ids.push_back(event->event_id());
        return ids;
    }
};

}  // namespace

TEST_F(CVStatsInternalTest, CacheSurvivesARestartAndStaysUntilRewritten)
{
    auto& store = CVStatsInternal::shared();
    store.addLaunch(std::make_shared<CVANLaunch>());
    auto terminate = std::make_shared<CVANTerminate>(42);
    terminate->setPageViews({ { "Market", 3 } });
    store.addTerminate(terminate);
    store.addEvent(eventNamed("a"));
    store.saveCacheFile();
    ASSERT_TRUE(std::filesystem::exists(store.cacheFile()));
    EXPECT_EQ(store.cacheFile().filename(), ".org.brenmoor.test_corvaneCache.plist");

    restartProcess();
    auto& next = CVStatsInternal::shared();
    next.addEvent(eventNamed("b"));  // made in this run before the file is read
    next.saveCacheFile();  // not before the file was read: it would lose "a"
    next.loadCache();
    next.loadCache();  // once per process
    auto records = next.snapshot();
    EXPECT_EQ(records.launches.size(), 1u);
    ASSERT_EQ(records.terminates.size(), 1u);
    EXPECT_EQ(records.terminates[0]->duration(), 42);
    EXPECT_EQ(records.terminates[0]->pageViews().at(0).first, "Market");
    EXPECT_EQ(eventIds(records), (std::vector<std::string> { "b", "a" }));
    // Read, but kept until the next save rewrites it: a kill now loses nothing.
    EXPECT_TRUE(std::filesystem::exists(next.cacheFile()));

    // Nothing left to keep: the next save removes the file.
    next.removeInstanceData();
    next.saveCacheFile();
    EXPECT_FALSE(std::filesystem::exists(next.cacheFile()));
}

// The cache file an earlier build saved (its writer built a tree of values
// first) loads, and saved again holds the same property list in each list's
// archive: the format is the same, whichever writer wrote it.
TEST_F(CVStatsInternalTest, AnEarlierRunsCacheFileLoadsAndSavesTheSameLists)
{
    std::filesystem::path source;
    ASSERT_TRUE(testsupport::fromEnvironment("BRENMOOR_SOURCE_DIR", source));
    auto earlier = ns::Files::read(source / "tests/analytics/cache/earlier-run.plist");
    ASSERT_TRUE(earlier);
    auto& store = CVStatsInternal::shared();
    ASSERT_TRUE(ns::Files::writeAtomically(store.cacheFile(), *earlier));
    ns::UserDefaults::standard().setObject("101", CVStatsInternal::kAppVersionKey);
    store.loadCache();
    auto records = store.snapshot();
    EXPECT_EQ(records.launches.size(), 1u);
    // The session that run had open comes first, as it lasted until the save.
    ASSERT_EQ(records.terminates.size(), 2u);
    EXPECT_EQ(records.terminates[0]->session_id(), "8B3D0C1E-5F6A-4B7C-9D8E-0F1A2B3C4D5E");
    EXPECT_EQ(records.terminates[0]->duration(), 6);
    EXPECT_EQ(records.terminates[0]->pageViews(),
        (std::vector<CVANTerminate::PageView> { { "Market", 30 }, { "新闻", 12.5 } }));
    EXPECT_EQ(records.terminates[1]->duration(), 125);
    EXPECT_EQ(records.terminates[1]->pageViews(),
        (std::vector<CVANTerminate::PageView> { { "Market", 30 }, { "新闻", 12 } }));
    ASSERT_EQ(records.events.size(), 22u);
    EXPECT_EQ(records.events[0]->label(), "XAUUSD.quote");
    EXPECT_EQ(records.events[1]->du(), 1500);
    EXPECT_EQ(records.events[21]->label(), "t19");
    ASSERT_EQ(records.ekv.size(), 2u);
    EXPECT_EQ(records.ekv[0]->values(), (ns::Value { { "code", "AU9999" }, { "名称", "黄金" } }));
    EXPECT_EQ(records.ekv[1]->key(), "k1");
    ASSERT_EQ(records.errors.size(), 1u);
    EXPECT_EQ(records.errors[0]->context(), "crash text\nline 2");

    store.saveCacheFile();
    auto lists = [](const std::string& file) {
        const ns::Value body = ns::PropertyList::propertyListWithData(file)
                                   .value_or(ns::Value::object())
                                   .value("body", ns::Value::object());
        ns::Value archives = ns::Value::object();
        for (const auto& [key, archive] : body.items())
            archives[key] = ns::PropertyList::propertyListWithData(ns::dataOf(archive)).value_or(nullptr);
        return archives;
    };
    auto saved = ns::Files::read(store.cacheFile());
    ASSERT_TRUE(saved);
    auto savedLists = lists(*saved);
    ASSERT_EQ(savedLists.size(), 5u);
    // Less the session's record, which the earlier file kept as its session.
    auto& terminates = savedLists["terminate"]["$top"]["root"]["$objects"];
    ASSERT_EQ(terminates.size(), 2u);
    terminates.erase(0);
    EXPECT_EQ(savedLists, lists(*earlier));
}

// The same records save to the same bytes as the file kept beside the tests
// (written by an earlier build), and that file loads back as those records:
// what a reader of either build expects stays as it was. Enough records for
// two-byte references, strings of every marker length, text beyond ASCII,
// key-value events holding nested values, marks and the open session. The
// bytes are the same whether the save's writers were kept from a save before
// (in the foreground) or made anew (after one in the background).
TEST_F(CVStatsInternalTest, TheSameRecordsSaveToTheSameBytes)
{
    auto& store = CVStatsInternal::shared();
    store.loadCache();
    store.setSessionID("8B3D0C1E-5F6A-4B7C-9D8E-0F1A2B3C4D5E");
    store.setLaunchHasBegan(true);
    store.setAppInBackground(false);
    store.setLastLaunchTime(clock().now());
    store.addLaunch(std::make_shared<CVANLaunch>());
    auto terminate = std::make_shared<CVANTerminate>(125);
    terminate->setPageViews({ { "Market", 30 }, { "新闻", 12.5 } });
    store.addTerminate(terminate);
    for (int i = 0; i < 60; ++i) {
        clock().advance(1.25);
        auto event = eventNamed(i % 4 ? "M_MARKET_XAUUSD" : "M_GOLD_PRICE_" + std::to_string(i));
        if (i % 3)
            event->setLabel(i % 5 ? "XAUUSD.quote" : "黄金 " + std::to_string(i) + std::string(i, 'x'));
        event->setAcc(i % 7);
        event->setDu(i * 1000 - 3);
        event->setSendingFlag(i % 11 == 0);
        store.addEvent(event);
        if (i % 6 == 0) {
            store.addEkv(std::make_shared<CVANEkv>("quote_action", i % 12 ? "" : "k" + std::to_string(i),
                ns::Value { { "code", "AU9999" }, { "名称", "黄金" }, { "n", i }, { "rate", i / 8.0 },
                    { "list", ns::Value::array({ i, "x", true }) } }));
        }
        if (i % 9 == 0)
            store.addPageView("Market" + std::to_string(i), 3 + i);
        if (i == 30)
            store.saveCacheFile();
    }
    auto error = std::make_shared<CVANError>();
    error->setContext("crash text\nline 2");
    store.addError(error);
    store.saveCacheFile();
    std::filesystem::path source;
    ASSERT_TRUE(testsupport::fromEnvironment("BRENMOOR_SOURCE_DIR", source));
    const auto kept = source / "tests/analytics/cache/same-records.plist";
    auto saved = ns::Files::read(store.cacheFile());
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, ns::Files::read(kept).value_or(""));
    store.setAppInBackground(true);
    store.saveCacheFile();
    store.setAppInBackground(false);
    store.saveCacheFile();
    EXPECT_EQ(ns::Files::read(store.cacheFile()), saved);

    auto before = store.snapshot();
    restartProcess();
    ns::UserDefaults::standard().setObject("101", CVStatsInternal::kAppVersionKey);
    ASSERT_TRUE(ns::Files::writeAtomically(CVStatsInternal::shared().cacheFile(), ns::Files::read(kept).value_or("")));
    CVStatsInternal::shared().loadCache();
    auto after = CVStatsInternal::shared().snapshot();
    ASSERT_EQ(after.events.size(), before.events.size());
    EXPECT_EQ(after.events[5]->label(), before.events[5]->label());
    EXPECT_EQ(after.events[59]->du(), 58997);
    ASSERT_EQ(after.ekv.size(), before.ekv.size());
    EXPECT_EQ(after.ekv[3]->values(), before.ekv[3]->values());
    EXPECT_EQ(after.errors.size(), 1u);
    // The open session comes back as a terminate record of its own.
    ASSERT_EQ(after.terminates.size(), 2u);
    EXPECT_EQ(after.terminates[0]->session_id(), "8B3D0C1E-5F6A-4B7C-9D8E-0F1A2B3C4D5E");
    EXPECT_EQ(after.terminates[0]->pageViews().size(), 7u);
}

TEST_F(CVStatsInternalTest, SavedErrorsComeBackOnlyForTheSameVersion)
{
    struct Case {
        std::optional<std::string> savedVersion;
        std::size_t errors;
    };
    for (auto c : { Case { "101", 1 }, Case { "101 ", 0 }, Case { "100", 0 }, Case { std::nullopt, 0 } }) {
        restartProcess();
        auto& store = CVStatsInternal::shared();
        store.loadCache();
        store.removeInstanceData();
        auto error = std::make_shared<CVANError>();
        error->setContext("crash");
        store.addError(error);
        store.saveCacheFile();
        if (c.savedVersion)
            ns::UserDefaults::standard().setObject(*c.savedVersion, CVStatsInternal::kAppVersionKey);
        else
            ns::UserDefaults::standard().removeObjectForKey(CVStatsInternal::kAppVersionKey);
        restartProcess();
        CVStatsInternal::shared().addError(std::make_shared<CVANError>());  // made in this run before loading
        CVStatsInternal::shared().loadCache();
        auto errors = CVStatsInternal::shared().snapshot().errors;
        EXPECT_EQ(errors.size(), c.savedVersion ? 1 + c.errors : 0u) << c.savedVersion.value_or("(none)");
    }
}

TEST_F(CVStatsInternalTest, ShortOrBrokenCacheEntriesAreSkipped)
{
    ns::Value body { { "event", ns::Value::binary({ 1, 2, 3, 4, 5 }) },
                     { "launch", ns::Value::binary(ns::Data(64, 0x41)) } };
    auto bytes = ns::PropertyList::dataWithPropertyList(ns::Value { { "body", body } }, ns::PropertyList::Format::Binary);
    ASSERT_TRUE(ns::Files::writeAtomically(CVStatsInternal::shared().cacheFile(), *bytes));
    CVStatsInternal::shared().loadCache();
    EXPECT_FALSE(CVStatsInternal::shared().hasJob());
    restartProcess();
    ASSERT_TRUE(ns::Files::writeAtomically(CVStatsInternal::shared().cacheFile(), "not a property list"));
    CVStatsInternal::shared().loadCache();
    EXPECT_FALSE(CVStatsInternal::shared().hasJob());
}

TEST_F(CVStatsInternalTest, OnlyTheRecordsOfTheAcceptedEnvelopeAreRemoved)
{
    auto& store = CVStatsInternal::shared();
    store.addEvent(eventNamed("sent"));
    ASSERT_TRUE(store.beginPerformJob());
    store.addEvent(eventNamed("during upload"));
    store.markJobDone();
    store.endJob();
    EXPECT_EQ(eventIds(store.snapshot()), std::vector<std::string> { "during upload" });
    EXPECT_FALSE(std::filesystem::exists(CVStatsEnvelope::shared().envelopeFile()));
}

// The saved marks count only while the envelope they name is on disk: with
// it, the restart sends that envelope again and keeps its records out of a
// new one; without it (a kill between the two writes), the records go into
// a new envelope.
TEST_F(CVStatsInternalTest, SavedMarksCountOnlyWithTheirPendingEnvelope)
{
    auto& store = CVStatsInternal::shared();
    store.addEvent(eventNamed("a"));
    auto first = store.beginPerformJob();
    ASSERT_TRUE(first);
    store.endJob();

    for (bool envelopeKept : { true, false }) {
        restartProcess();
        auto& next = CVStatsInternal::shared();
        if (!envelopeKept)
            CVStatsEnvelope::shared().removePendingFile();
        next.loadCache();
        next.addEvent(eventNamed("b"));
        auto body = next.beginPerformJob();
        next.endJob();
        ASSERT_TRUE(body);
        auto upload = fakes::AnalyticsEnvelopeDecoder::decode(*body, kAppKey);
        ASSERT_TRUE(upload);
        std::vector<std::string> sent;
        for (const auto& message : *upload->entry->instant_msgs()) {
            for (const auto& event : *message->events())
                sent.push_back(*event->name());
        }
        if (envelopeKept) {
            EXPECT_EQ(*body, *first);
        } else {
            EXPECT_EQ(sent, (std::vector<std::string> { "a", "b" }));
        }
        // Undo this round's envelope for the next.
        CVStatsEnvelope::shared().removePendingFile();
        ASSERT_TRUE(ns::Files::writeAtomically(CVStatsEnvelope::shared().envelopeFile(), *first));
    }
}

// Records are on disk a second after they were made, in one save however
// many came in that second.
TEST_F(CVStatsInternalTest, SavedASecondAfterRecordsAreAdded)
{
    auto& store = CVStatsInternal::shared();
    store.addEvent(eventNamed("a"));
    ns::RunLoop::main().advance(CVStatsInternal::kSaveDelaySeconds / 2);
    store.addEvent(eventNamed("b"));
    store.waitForScheduledSave();
    EXPECT_FALSE(std::filesystem::exists(store.cacheFile()));
    ns::RunLoop::main().advance(CVStatsInternal::kSaveDelaySeconds / 2);
    store.waitForScheduledSave();
    restartProcess();
    CVStatsInternal::shared().loadCache();
    EXPECT_EQ(eventIds(CVStatsInternal::shared().snapshot()), (std::vector<std::string> { "a", "b" }));
}

// A save that took long makes the next one wait longer, so that saving takes
// a bounded share of the time; a crash then loses at most that wait.
TEST_F(CVStatsInternalTest, ASlowSaveMakesTheNextOneWaitLonger)
{
    const std::pair<double, double> delays[] = { { 0, 1 }, { 0.05, 1 }, { 0.1, 2 }, { 0.15, 3 }, { 1, 5 }, { 60, 5 } };
    for (auto [took, wait] : delays)
        EXPECT_DOUBLE_EQ(CVStatsInternal::saveDelayAfter(took), wait) << took;

    auto& store = CVStatsInternal::shared();
    auto savedEventIds = [&] {
        auto root = ns::PropertyList::propertyListWithData(ns::Files::read(store.cacheFile()).value_or(""));
        ns::KeyedUnarchiver coder(
            ns::dataOf(root.value_or(ns::Value::object()).value("body", ns::Value::object())["event"]));
        std::vector<std::string> ids;
        for (const auto& event : coder.decodeObjectsOfClass<CVANEvent>(ns::KeyedUnarchiver::kRootKey))
            ids.push_back(event->event_id());
        return ids;
    };
    // The first save takes 0.15 s.
    CVANStepHook::set([this](const char* step) {
        if (std::string_view(step) == "cache archived")
            clock().advance(0.15);
    });
    store.addEvent(eventNamed("a"));
    ns::RunLoop::main().advance(CVStatsInternal::kSaveDelaySeconds);
    store.waitForScheduledSave();
    CVANStepHook::set(nullptr);
    store.addEvent(eventNamed("b"));
    ns::RunLoop::main().advance(2.9);
    store.waitForScheduledSave();
    EXPECT_EQ(savedEventIds(), std::vector<std::string> { "a" });
    ns::RunLoop::main().advance(0.1);
    store.waitForScheduledSave();
    EXPECT_EQ(savedEventIds(), (std::vector<std::string> { "a", "b" }));
}

TEST_F(CVStatsInternalTest, RequestCounters)
{
    auto& store = CVStatsInternal::shared();
    auto& defaults = ns::UserDefaults::standard();
    store.incrementRequest(false, 0);
    EXPECT_EQ(defaults.integerForKey(CVStatsInternal::kFailedRequestsKey), 1);
    EXPECT_TRUE(defaults.objectForKey(CVStatsInternal::kLastRequestSpentKey).is_null());
    store.incrementRequest(true, 5);
    store.incrementRequest(true, 7);
    EXPECT_EQ(defaults.integerForKey(CVStatsInternal::kSuccessfulRequestsKey), 2);
    EXPECT_EQ(defaults.integerForKey(CVStatsInternal::kLastRequestSpentKey), 7);
    store.updateSerialNum(1);
    store.updateSerialNum(1);
    EXPECT_EQ(defaults.integerForKey(CVStatsInternal::kSerialNumKey), 2);
}

// A run that reads the cache, adds one record and saves is killed at each
// step of the save in turn: every record saved before stays, none is there
// twice, and the new one is there exactly when the run got past the write.
TEST_F(CVStatsInternalTest, KillAtEachStepOfASaveLosesAndDuplicatesNothing)
{
    std::vector<std::string> saved;
    for (int killAt = 1; killAt < 20; ++killAt) {
        std::string name = "r" + std::to_string(killAt);
        int status = ChildRun::run("CVStatsInternalChild.LoadAddAndSave", killAt, { { "EVENT", name } });
        ASSERT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
        restartProcess();
        CVStatsInternal::shared().loadCache();
        auto ids = eventIds(CVStatsInternal::shared().snapshot());
        if (status == 0 || ids.size() > saved.size())
            saved.push_back(name);
        ASSERT_EQ(ids, saved) << "killed at step " << killAt;
        if (status == 0)
            break;
    }
    EXPECT_GE(saved.size(), 2u);  // at least one killed run got past the write
}

TEST(CVStatsInternalChild, LoadAddAndSave)
{
    if (!ChildRun::enter())
        GTEST_SKIP() << "runs only as a child of a kill-point test";
    ns::ScopedVirtualClock clock;
    auto& store = CVStatsInternal::shared();
    store.loadCache();
    auto event = std::make_shared<CVANEvent>();
    event->setEvent_id(ChildRun::value("EVENT"));
    store.addEvent(event);
    store.saveCacheFile();
}
