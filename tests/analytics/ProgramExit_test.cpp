// The brenmoor program ended as a person ends it, again and again, against a
// collector half a second away: each run's exit waits for the upload it
// queued, so no envelope is posted twice and every session arrives once.
#include "analytics/CVEnvelope.h"
#include "analytics/CVTSession.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "tests/fakes/FakeAnalyticsCollector.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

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
        testsupport::ChildProcess::Options options;
        options.environment["BRENMOOR_CONFIG"] = config.string();
        options.environment["BRENMOOR_HOME"] = (folder / "home").string();
        options.outputFile = (folder / ("run" + std::to_string(run) + ".log")).string();
        auto png = folder / "first.png";
        auto brenmoor =
            testsupport::ChildProcess::start({ program, "--snapshot", png.string(), "--timeout", "1" }, options);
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
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
