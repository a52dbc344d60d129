// The record store: the cache file across runs (and kills), the records
// removed after an upload, the request counters.
#include "AnalyticsTestSupport.h"

#include "analytics/CVANError.h"
#include "analytics/CVANEvent.h"
#include "analytics/CVANLaunch.h"
#include "analytics/CVANTerminate.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"

#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using analytics_test::AnalyticsTest;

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
    store.saveCacheAndClean(true);
    EXPECT_FALSE(store.hasJob());
    ASSERT_TRUE(std::filesystem::exists(store.cacheFile()));
    EXPECT_EQ(store.cacheFile().filename(), ".org.brenmoor.test_corvaneCache.plist");

    restartProcess();
    auto& next = CVStatsInternal::shared();
    next.loadCache();
    auto records = next.snapshot();
    EXPECT_EQ(records.launches.size(), 1u);
    ASSERT_EQ(records.terminates.size(), 1u);
    EXPECT_EQ(records.terminates[0]->duration(), 42);
    EXPECT_EQ(records.terminates[0]->pageViews().at(0).first, "Market");
    EXPECT_EQ(eventIds(records), std::vector<std::string> { "a" });
    // Read, but kept until the next save rewrites it: a kill now loses nothing.
    EXPECT_TRUE(std::filesystem::exists(next.cacheFile()));

    // Nothing left to keep: the next save removes the file.
    next.removeMarkedRecords();
    next.markSending(next.snapshot());
    next.removeMarkedRecords();
    next.saveCacheFile();
    EXPECT_FALSE(std::filesystem::exists(next.cacheFile()));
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
    auto& store = CVStatsInternal::shared();
    ns::Value body { { "event", ns::Value::binary({ 1, 2, 3, 4, 5 }) },
                     { "launch", ns::Value::binary(ns::Data(64, 0x41)) } };
    auto bytes = ns::PropertyList::dataWithPropertyList(ns::Value { { "body", body } }, ns::PropertyList::Format::Binary);
    ASSERT_TRUE(ns::Files::writeAtomically(store.cacheFile(), *bytes));
    store.loadCache();
    EXPECT_FALSE(store.hasJob());
    ASSERT_TRUE(ns::Files::writeAtomically(store.cacheFile(), "not a property list"));
    store.loadCache();
    EXPECT_FALSE(store.hasJob());
}

TEST_F(CVStatsInternalTest, OnlyRecordsMarkedAsSentAreRemoved)
{
    auto& store = CVStatsInternal::shared();
    store.addEvent(eventNamed("sent"));
    store.markSending(store.snapshot());
    store.addEvent(eventNamed("during upload"));
    store.removeMarkedRecords();
    EXPECT_EQ(eventIds(store.snapshot()), std::vector<std::string> { "during upload" });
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

// A process that reads the cache, adds one record and saves is killed at a
// random moment, 100 times over: every record saved before stays, none is
// there twice.
TEST_F(CVStatsInternalTest, KillAtAnyMomentLosesAndDuplicatesNothing)
{
    CVStatsInternal::shared();  // made before forking, so children share its session id
    std::mt19937 random(20261212);
    std::set<std::string> saved;
    for (int round = 0; round < 100; ++round) {
        clock().advance(1);  // every record its own time, hence its own identity
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CVStatsInternal store;
            store.loadCache();
            store.addEvent(eventNamed("r" + std::to_string(round)));
            store.saveCacheFile();
            _exit(0);
        }
        usleep(std::uniform_int_distribution<int>(0, 4000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        CVStatsInternal reader;
        reader.loadCache();
        auto ids = eventIds(reader.snapshot());
        std::set<std::string> now(ids.begin(), ids.end());
        ASSERT_EQ(now.size(), ids.size()) << "a record is there twice after round " << round;
        for (const auto& id : saved)
            ASSERT_TRUE(now.count(id)) << id << " was lost in round " << round;
        for (const auto& id : now)
            ASSERT_TRUE(saved.count(id) || id == "r" + std::to_string(round)) << id;
        saved = now;
    }
    EXPECT_GT(saved.size(), 0u);
}

// The session end saves and empties memory while an upload in the background
// ends and saves too: whichever comes second must not replace the file with
// an empty memory.
TEST_F(CVStatsInternalTest, SaveAfterMemoryWasEmptiedKeepsTheFile)
{
    auto& store = CVStatsInternal::shared();
    store.addEvent(eventNamed("a"));
    store.saveCacheAndClean(true);
    store.saveCacheFileAndRemoveInstanceData();
    store.saveCacheAndClean(true);
    store.saveCacheFile();
    restartProcess();
    CVStatsInternal::shared().reloadFromCache();
    EXPECT_EQ(eventIds(CVStatsInternal::shared().snapshot()), std::vector<std::string> { "a" });
}
