/*
 * Checks that values computed over sliding windows do not carry errors forward. One test runs five
 * indicators on the same bars with and without a single huge bar and compares the lines once it
 * has left the windows; the other compares windowSums with sums added up afresh at each index. The
 * indicators are shared objects with state, so each is reset, loaded and computed anew for every
 * set of bars.
 */
#include "AFLib/AFBOLL.h"
#include "AFLib/AFCCI.h"
#include "AFLib/AFPSY.h"
#include "AFLib/AFRSI.h"
#include "AFLib/AFSeriesMath.h"
#include "AFLib/AFVOL.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<AFSeries>;

// One indicator to run, with the length of its longest window, which sets how long after the spike
// the comparison waits.
struct Indicator {
    std::string name;
    int period;
    std::function<Lines(const ns::Value&)> lines;
};

// Each entry copies its lines out by value, so the clean lines stay usable after the reset that
// precedes the spiked run.
std::vector<Indicator> windowedIndicators()
{
    return {
        { "BOLL", 20,
          [](const ns::Value& bars) {
              AFBOLL::resetApp();
              auto boll = AFBOLL::app();
              boll->initKlineArray(bars);
              boll->bollData(20, 44);
              return Lines { *boll->kaverageArray(), *boll->kupArray(), *boll->kdownArray() };
          } },
        { "RSI", 14,
          [](const ns::Value& bars) {
              AFRSI::resetApp();
              auto rsi = AFRSI::app();
              rsi->initKlineArray(bars);
              return Lines { *rsi->rsiData(6, 44), *rsi->rsiData(14, 44) };
          } },
        { "CCI", 14,
          [](const ns::Value& bars) {
              AFCCI::resetApp();
              auto cci = AFCCI::app();
              cci->initKlineArray(bars);
              cci->cciData();
              return Lines { *cci->kCCIArray() };
          } },
        { "PSY", 12,
          [](const ns::Value& bars) {
              AFPSY::resetApp();
              auto psy = AFPSY::app();
              psy->initKlineArray(bars);
              psy->psyData();
              return Lines { *psy->kPSYArray() };
          } },
        { "VOL", 10,
          [](const ns::Value& bars) {
              AFVOL::resetApp();
              auto vol = AFVOL::app();
              vol->initKlineArray(bars);
              return Lines { *vol->volLineData(5), *vol->volLineData(10) };
          } },
    };
}

}  // namespace

// One absurd tick must not spoil the windowed sums for good: once the spike
// has left every window, each line is that of the same bars without it.
TEST(AFSeriesMathTest, WindowedLinesRecoverFromAnOutlier)
{
    constexpr std::size_t kBars = 300;
    constexpr std::size_t kSpikeAt = 100;
    const ns::Value clean = testbars::walkBars(kBars, 100);
    // Above about 9e15 a double no longer holds every whole number, so adding 1e16 to a running
    // sum and later subtracting it would lose small values summed alongside.
    for (double spike : { 1e8, 1e16, 1e30 }) {
        ns::Value spiked = clean;
        spiked[kSpikeAt] = testbars::bar(spike, spike, spike, spike, spike);
        for (const Indicator& indicator : windowedIndicators()) {
            SCOPED_TRACE(indicator.name + " spike " + std::to_string(spike));
            const Lines want = indicator.lines(clean);
            const Lines got = indicator.lines(spiked);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t l = 0; l < want.size(); ++l) {
                ASSERT_EQ(got[l].size(), kBars);
                ASSERT_EQ(want[l].size(), kBars);
                // For BOLL the comparison starts at bar 100 + 2 * 20 = 140. The tolerance is
                // relative for values above 1 and a fixed 1e-4 below.
                for (std::size_t i = kSpikeAt + 2 * indicator.period; i < kBars; ++i)
                    ASSERT_NEAR(got[l][i], want[l][i], 1e-4f * std::max(1.0f, std::fabs(want[l][i])))
                        << "line " << l << " bar " << i;
            }
        }
    }
}

TEST(AFSeriesMathTest, WindowSumsMatchADirectSum)
{
    // Mixed magnitudes, a flat stretch and a value that cannot be summed.
    AFSeries values { 1.5f, 2.25f, 1e20f, 3.0f, 0, 0, 0, 0, INFINITY, 4.0f, 5.0f, 6.0f, 7.0f };
    const std::size_t period = 3;
    // Windows that contain INFINITY, at indexes 8 to 10, sum to infinity; index 11 must come back
    // to 4 + 5 + 6 = 15, whereas taking infinity away from an infinite running sum would leave
    // NaN.
    const std::vector<double> sums = AFSeriesMath::windowSums(values, period);
    ASSERT_EQ(sums.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        double direct = 0;
        // The start is clamped so that the unsigned index cannot fall below 0: index 0 sums only
        // itself, and index 5 sums 3 to 5.
        for (std::size_t k = i + 1 - std::min(i + 1, period); k <= i; ++k)
            direct += values[k];
        EXPECT_EQ(sums[i], direct) << i;
    }
}
