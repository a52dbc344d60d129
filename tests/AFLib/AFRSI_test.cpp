/*
 * Checks the RSI line, the share of rises in the sum of all close changes in a window, times 100.
 * A test loads bars with initKlineArray and calls rsiData with the period first; the result is an
 * optional that is empty when there are too few bars. Lines computed from the same bars widen one
 * set of class-wide bounds, so the fixture calls resetApp before it takes the shared object.
 */
#include "AFLib/AFRSI.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

namespace {

class AFRSITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AFRSI::resetApp();
        rsi = AFRSI::app();
    }

    std::shared_ptr<AFRSI> rsi;
};

}  // namespace

TEST_F(AFRSITest, EdgeSeries)
{
    struct Case {
        const char* name;
        std::vector<double> closes;
        AFSeries expected;
    };
    // With period 6 the first value stands at bar 5, where only five changes exist. For the
    // alternating closes, bar 5 has 3 rises in 5 changes, 60; bar 6 has 3 in 6, 50; bar 7 has 2 up
    // against 3 down, 40. No movement at all gives 50.
    const Case cases[] = {
        { "never changing", std::vector<double>(8, 10), { 0, 0, 0, 0, 0, 50, 50, 50 } },
        { "strictly rising", { 1, 2, 3, 4, 5, 6, 7, 8 }, { 0, 0, 0, 0, 0, 100, 100, 100 } },
        { "strictly falling", { 8, 7, 6, 5, 4, 3, 2 }, { 0, 0, 0, 0, 0, 0, 0 } },
        // Five changes at bar 5, six at bar 6; bar 7 drops the first rise and
        // adds an unchanged close, which counts on the falling side.
        { "alternating", { 1, 2, 1, 2, 1, 2, 1, 1 }, { 0, 0, 0, 0, 0, 60, 50, 40 } },
        { "exactly six bars", { 1, 2, 3, 3, 2, 1 }, { 0, 0, 0, 0, 0, 50 } },
    };
    for (const Case& c : cases) {
        rsi->initKlineArray(testbars::fromCloses(c.closes));
        std::optional<AFSeries> line = rsi->rsiData(6, 44);
        ASSERT_TRUE(line) << c.name;
        EXPECT_EQ(*line, c.expected) << c.name;
    }

    // Bounds leave out the first value and cover every later one.
    rsi->initKlineArray(testbars::fromCloses({ 1, 2, 3, 4, 5, 6, 7, 8 }));
    rsi->rsiData(6, 44);
    EXPECT_EQ(AFRSI::kpiMaxRsi(), 100.0f);
    EXPECT_EQ(AFRSI::kpiMinRsi(), 100.0f);
    EXPECT_EQ(AFRSI::kpiLastRsiM6(), 0.0f);
}

TEST_F(AFRSITest, TooFewBarsOrNoPeriodGiveNoLine)
{
    rsi->initKlineArray(testbars::fromCloses({ 1, 2, 3, 4, 5 }));
    EXPECT_FALSE(rsi->rsiData(6, 44));
    EXPECT_FALSE(rsi->rsiData(0, 44));
    rsi->initKlineArray(ns::Value());
    EXPECT_FALSE(rsi->rsiData(6, 44));
}

TEST_F(AFRSITest, BothLinesFeedTheSameBounds)
{
    rsi->initKlineArray(testbars::fromCloses(testbars::walk(300, 100)));
    AFSeries six = *rsi->rsiData(6, 44);
    AFSeries twelve = *rsi->rsiData(12, 44);
    // The first values, at bars 5 and 11, do not count towards the bounds, so the search starts
    // one bar later in each line.
    float high = std::max(*std::max_element(six.begin() + 6, six.end()), *std::max_element(twelve.begin() + 12, twelve.end()));
    float low = std::min(*std::min_element(six.begin() + 6, six.end()), *std::min_element(twelve.begin() + 12, twelve.end()));
    EXPECT_EQ(AFRSI::kpiMaxRsi(), high);
    EXPECT_EQ(AFRSI::kpiMinRsi(), low);
}

TEST_F(AFRSITest, LongSeriesMatchesTheWindowAndHoldsThroughACalm)
{
    std::vector<double> c = testbars::walk(10000, 1800);
    c.insert(c.end(), 10, c.back());
    rsi->initKlineArray(testbars::fromCloses(c));
    const AFSeries line = *rsi->rsiData(6, 44);
    for (std::size_t i = 6; i < c.size() - 10; i += 97) {
        double up = 0, down = 0;
        for (std::size_t k = i - 5; k <= i; ++k)
            (c[k] > c[k - 1] ? up : down) += std::fabs(c[k] - c[k - 1]);
        // A window without movement has no share to compute and would divide zero by zero here.
        if (up + down > 0) {
            EXPECT_NEAR(line[i], up / (up + down) * 100, 1e-2) << i;
        }
    }
    // Once the window holds only unchanged closes, the last value carries on.
    const float held = line[c.size() - 6];
    for (std::size_t i = c.size() - 5; i < c.size(); ++i)
        EXPECT_EQ(line[i], held) << i;
}
