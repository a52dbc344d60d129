/*
 * Checks the AFCCI line over a window of 14 bars against a double precision recomputation, then
 * the cases where the mean deviation is 0 or the bars are too few. As the instance is shared, each
 * test resets it, loads bars and calls cciData before reading the line or the static extremes.
 */
#include "AFLib/AFCCI.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class AFCCITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AFCCI::resetApp();
        cci = AFCCI::app();
    }

    std::shared_ptr<AFCCI> cci;
};

}  // namespace

TEST_F(AFCCITest, FollowsADoublePrecisionReference)
{
    const ns::Value bars = testbars::walkBars(300, 100);
    cci->initKlineArray(bars);
    cci->cciData();
    ASSERT_TRUE(cci->kCCIArray());
    const AFSeries& line = *cci->kCCIArray();
    ASSERT_EQ(line.size(), 300u);

    std::vector<double> tp;
    for (const auto& b : bars)
        tp.push_back((ns::doubleValue(b["High"]) + ns::doubleValue(b["Low"]) + ns::doubleValue(b["Close"])) / 3);
    for (std::size_t i = 0; i < 300; ++i) {
        // Index 13 is the first with 14 bars behind it; the places before it hold 0.
        if (i < 13) {
            EXPECT_EQ(line[i], 0.0f) << i;
            continue;
        }
        double mean = 0, deviation = 0;
        for (std::size_t k = i - 13; k <= i; ++k)
            mean += tp[k] / 14;
        // All 14 deviations are taken from the one mean of the window ending at i, so the mean has
        // to be complete before this loop starts.
        for (std::size_t k = i - 13; k <= i; ++k)
            deviation += std::fabs(tp[k] - mean) / 14;
        EXPECT_NEAR(line[i], (tp[i] - mean) / (0.015 * deviation), 0.05) << i;
    }
    // The leading zeros are no results and would distort an extreme if the line stayed on one side
    // of zero.
    EXPECT_EQ(AFCCI::kpiMaxCCI(), *std::max_element(line.begin() + 13, line.end()));
    EXPECT_EQ(AFCCI::kpiMinCCI(), *std::min_element(line.begin() + 13, line.end()));
}

TEST_F(AFCCITest, AFlatStretchAfterMovementCarriesTheLastValueOn)
{
    // 20 moving bars, then 20 at one price: from bar 33 on the window holds
    // only the flat bars, whose deviation is 0.
    std::vector<double> closes = testbars::walk(20, 1800);
    closes.insert(closes.end(), 20, 1812.25);
    cci->initKlineArray(testbars::fromCloses(closes));
    cci->cciData();
    ASSERT_TRUE(cci->kCCIArray());
    const AFSeries& line = *cci->kCCIArray();
    ASSERT_EQ(line.size(), 40u);
    // The window of bar 32 covers bars 19 to 32, and bar 19 is the last moving one. A value of 0
    // here would make the check below unable to tell carrying on from resetting to zero.
    ASSERT_NE(line[32], 0.0f) << "the last window with movement in it";
    for (std::size_t i = 33; i < 40; ++i)
        EXPECT_EQ(line[i], line[32]) << i;
}

TEST_F(AFCCITest, IdenticalBarsGiveZerosAndShortSeriesNothing)
{
    // With no movement from the start there is no earlier value to carry on, so the line stays at
    // 0.
    cci->initKlineArray(testbars::fromCloses(std::vector<double>(20, 1800.5)));
    cci->cciData();
    ASSERT_TRUE(cci->kCCIArray());
    EXPECT_EQ(*cci->kCCIArray(), AFSeries(20, 0.0f));

    // Thirteen bars are one short of a window. The same instance is loaded again, so this also
    // shows that the previous line is dropped.
    cci->initKlineArray(testbars::fromCloses(std::vector<double>(13, 1800.5)));
    cci->cciData();
    EXPECT_FALSE(cci->kCCIArray());
    EXPECT_EQ(AFCCI::kpiMaxCCI(), -10000000.0f);
}
