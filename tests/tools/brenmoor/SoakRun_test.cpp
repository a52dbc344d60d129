// The soak's judge of growth: the trend and the settled level of private
// memory and descriptors fail a run, a sample that stands out and comes
// back is only reported.
#include "tools/brenmoor/SoakRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Samples = std::vector<SoakRun::Sample>;

// Minutes 1..count, private memory and descriptors as functions of the minute.
Samples run(int count, const std::function<double(int)>& memory, const std::function<int(int)>& descriptors)
{
    Samples samples;
    for (int minute = 1; minute <= count; ++minute) {
        SoakRun::Sample s;
        s.minute = minute;
        s.privateMB = memory(minute);
        s.residentMB = s.privateMB + 40;
        s.descriptors = descriptors(minute);
        samples.push_back(s);
    }
    return samples;
}

double flatMB(int) { return 30; }
int flatFds(int) { return 31; }

bool mentions(const std::vector<std::string>& lines, const std::string& what)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const auto& line) { return line.find(what) != std::string::npos; });
}

TEST(SoakRunTest, GrowthIsJudgedByTrendAndSettledLevelNotBySingleSamples)
{
    struct Case {
        const char* name;
        Samples samples;
        std::vector<std::string> failures;  // what each failure names, in order
        bool spikes;
    };
    const Case cases[] = {
        { "flat", run(30, flatMB, flatFds), {}, false },
        // The last 30-minute run: one walk's open sockets at minute 12.
        { "one descriptor spike", run(30, flatMB, [](int m) { return m == 12 ? 39 : 31; }), {}, true },
        { "memory spikes of walks",
            run(
                30, [](int m) { return m % 4 == 0 ? 38.0 : 30.0; }, flatFds),
            {}, true },
        { "noise within the allowance",
            run(
                30, [](int m) { return 30.0 + (m % 2) * 2.5; }, [](int m) { return 31 + m % 3; }),
            {}, false },
        // Start-up fills caches in the first minute: not growth.
        { "first minute below",
            run(
                30, [](int m) { return m == 1 ? 20.0 : 30.0; }, [](int m) { return m == 1 ? 25 : 31; }),
            {}, false },
        // One descriptor a walk (a walk every three minutes) is a leak.
        { "descriptor leak", run(30, flatMB, [](int m) { return 31 + m / 3; }),
            { "open descriptors grew from", "open descriptors grew +" }, true },
        { "memory staircase",
            run(
                30, [](int m) { return 30.0 + m / 3; }, flatFds),
            { "private memory grew from", "private memory grew +" }, true },
        // Slow growth under the level's allowance still shows in the slope.
        { "slow steady growth",
            run(
                30, [](int m) { return 30.0 + m * 0.2; }, flatFds),
            { "private memory grew +" }, false },
        // Too few samples for a slope: the level alone, from the first sample.
        { "short run, flat", run(2, flatMB, flatFds), {}, false },
        { "short run, leaking", run(3, flatMB, [](int m) { return 31 + (m - 1) * 4; }),
            { "open descriptors grew from" }, true },
        { "one sample", run(1, flatMB, flatFds), {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoakRun::Growth growth = SoakRun::judgeGrowth(c.samples, SoakRun::Allowance {});
        ASSERT_EQ(growth.failures.size(), c.failures.size()) << ::testing::PrintToString(growth.failures);
        for (std::size_t i = 0; i < c.failures.size(); ++i)
            EXPECT_NE(growth.failures[i].find(c.failures[i]), std::string::npos) << growth.failures[i];
        EXPECT_EQ(!growth.spikes.empty(), c.spikes) << ::testing::PrintToString(growth.spikes);
    }
}

TEST(SoakRunTest, ASpikeIsReportedWithItsMinuteAndTheSettledLevel)
{
    auto growth = SoakRun::judgeGrowth(run(30, flatMB, [](int m) { return m == 12 ? 39 : 31; }), SoakRun::Allowance {});
    ASSERT_EQ(growth.spikes.size(), 1u);
    EXPECT_TRUE(mentions(growth.spikes, "minute 12: open descriptors 39.0, 8.0 over the settled 31.0"))
        << growth.spikes.front();
}

}  // namespace
