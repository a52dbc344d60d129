// The brenmoor program ended as a person ends it, again and again, against a
// collector half a second away: each run's exit waits for the upload it
// queued, so no envelope is posted twice and every session arrives once; and
// each run goes on from what the one before kept in its preferences.
#include "analytics/CVEnvelope.h"
#include "analytics/CVStatsEnvelope.h"
#include "analytics/CVStatsThrift.h"
#include "analytics/CVTSession.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/PropertyList.h"
#include "tests/fakes/FakeAnalyticsCollector.h"
#include "tools/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

TEST(ProgramExit, EveryRunsSessionsArriveOnceFromASlowCollector)
{
    const char* program = std::getenv("BRENMOOR_PROGRAM");
    ASSERT_TRUE(program);
    fakes::FakeAnalyticsCollector collector(ns::Configuration::shared().string("app.appKey"));
    collector.setDelay(0.5);
    auto folder = ns::AppHome::makeTemporaryFolder("program");
    auto config = folder / "settings.json";
    ns::Value settings { { "analytics",
        { { "logUrls", ns::Value::array({ collector.logUrl(), collector.logUrl() }) } } } };
    ASSERT_TRUE(ns::Files::writeAtomically(config, *ns::JsonSerialization::dataWithJSONObject(settings)));

    const int runs = 3;
    for (int run = 1; run <= runs; ++run) {
        ChildProcess::Options options;
        options.environment["BRENMOOR_CONFIG"] = config.string();
        options.environment["BRENMOOR_HOME"] = (folder / "home").string();
        options.outputFile = (folder / ("run" + std::to_string(run) + ".log")).string();
        auto png = folder / "first.png";
        auto brenmoor =
            ChildProcess::start({ program, "--snapshot", png.string(), "--timeout", "1" }, options);
        ASSERT_TRUE(brenmoor);
        auto status = brenmoor->wait(120);
        ASSERT_TRUE(status) << "run " << run << " did not end";
        ASSERT_EQ(*status, 0) << brenmoor->output();
    }

    // No envelope was posted twice: each exit waited for its upload.
    auto accepted = collector.accepted();
    EXPECT_EQ(collector.uploads().size(), accepted.size());
    // A run makes two session records with its id (its end resigns active,
    // then terminates): the first goes at its exit, the second at the next
    // run's launch. So every run but the last has exactly two.
    std::map<std::string, std::pair<std::int64_t, int>> sessions;  // id -> start, count
    for (const auto& upload : accepted) {
        for (const auto& session :
            upload.decoded.entry->sessions().value_or(std::vector<std::shared_ptr<CVTSession>> {})) {
            auto& [start, count] = sessions[session->id().value_or("")];
            start = session->start_time();
            ++count;
        }
    }
    std::vector<std::pair<std::int64_t, int>> byStart;
    for (const auto& [id, entry] : sessions)
        byStart.push_back(entry);
    std::sort(byStart.begin(), byStart.end());
    ASSERT_GE(byStart.size(), static_cast<std::size_t>(runs - 1));
    for (std::size_t i = 0; i + 1 < byStart.size(); ++i)
        EXPECT_EQ(byStart[i].second, 2) << "run " << i + 1;
    EXPECT_LE(byStart.back().second, 2);

    // One signature, a new serial number for every envelope, the activation
    // once; and the preferences the last run left hold its counts.
    std::set<std::string> signatures;
    std::set<int> serials;
    int activations = 0;
    for (const auto& upload : accepted) {
        signatures.insert(upload.decoded.envelope->signature().value_or(""));
        EXPECT_TRUE(serials.insert(upload.decoded.envelope->serial_num()).second)
            << "serial number " << upload.decoded.envelope->serial_num();
        activations += upload.decoded.entry->activate_msgIsSet() ? 1 : 0;
    }
    EXPECT_EQ(signatures.size(), 1u);
    EXPECT_EQ(activations, 1);
    std::filesystem::path preferences;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "home" / "Library" / "Preferences"))
        if (entry.path().extension() == ".plist")
            preferences = entry.path();
    auto stored = ns::PropertyList::propertyListWithData(ns::Files::read(preferences).value_or(""));
    ASSERT_TRUE(stored && stored->is_object()) << preferences;
    ASSERT_FALSE(serials.empty());
    EXPECT_EQ(ns::integerValue((*stored)[CVStatsEnvelope::kSerialNumKey]), *serials.rbegin() + 1);
    EXPECT_EQ(ns::integerValue((*stored)[CVStatsThrift::kSuccessfulRequestsKey]), static_cast<long long>(accepted.size()));
    EXPECT_TRUE(stored->contains(CVStatsThrift::kActivateMsgKey));
    EXPECT_TRUE(stored->contains(CVStatsEnvelope::kSignatureKey));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
