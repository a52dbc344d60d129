/*
 * Checks the middle, upper and lower lines of AFBOLL for a period of 10: how many bars they need,
 * their values against a plain recomputation, and their behaviour once prices stand still. Each
 * test starts from a reset shared instance, loads bars, runs bollData and only then reads the
 * arrays. The extremes and last values are read from static members, which is why the reset comes
 * before every test.
 */
#include "AFLib/AFBOLL.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class AFBOLLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AFBOLL::resetApp();
        boll = AFBOLL::app();
    }

    std::shared_ptr<AFBOLL> boll;
};

}  // namespace

TEST_F(AFBOLLTest, NeedsMoreThanTwoPeriodsOfBars)
{
    // The middle line starts at index 9, and a band needs ten middle values, so the first band
    // falls on index 9 + 9 = 18. That takes 19 bars, and 18 give no arrays at all.
    boll->initKlineArray(testbars::fromCloses(testbars::walk(18, 100)));
    boll->bollData(10, 44);
    EXPECT_FALSE(boll->kaverageArray());
    EXPECT_FALSE(boll->kupArray());
    EXPECT_FALSE(boll->kdownArray());

    boll->initKlineArray(testbars::fromCloses(testbars::walk(19, 100)));
    boll->bollData(10, 44);
    ASSERT_TRUE(boll->kaverageArray() && boll->kupArray() && boll->kdownArray());
    const AFSeries& middle = *boll->kaverageArray();
    const AFSeries& up = *boll->kupArray();
    ASSERT_EQ(middle.size(), 19u);
    ASSERT_EQ(up.size(), 19u);
    ASSERT_EQ(boll->kdownArray()->size(), 19u);
    for (std::size_t i = 0; i < 19; ++i) {
        EXPECT_EQ(middle[i] == 0, i < 9) << i;
        EXPECT_EQ(up[i] == 0, i < 18) << i;
    }
}

TEST_F(AFBOLLTest, FollowsADoublePrecisionReference)
{
    const std::vector<double> c = testbars::walk(300, 100);
    boll->initKlineArray(testbars::fromCloses(c));
    boll->bollData(10, 44);
    const AFSeries& middle = *boll->kaverageArray();
    const AFSeries& up = *boll->kupArray();
    const AFSeries& down = *boll->kdownArray();

    auto mean = [&](std::size_t i) {
        double s = 0;
        for (std::size_t k = i - 9; k <= i; ++k)
            s += c[k];
        return s / 10;
    };
    for (std::size_t i = 18; i < c.size(); ++i) {
        double squares = 0;
        // Each close is measured against the mean of its own window, mean(k), not against mean(i).
        // At i = 18, k starts at 9 and mean(9) reaches back to bar 0, so no index goes below zero.
        for (std::size_t k = i - 9; k <= i; ++k)
            squares += (c[k] - mean(k)) * (c[k] - mean(k));
        double width = std::sqrt(squares / 10) * 1.805;
        EXPECT_NEAR(middle[i], mean(i), 1e-4) << i;
        EXPECT_NEAR(up[i], mean(i) + width, 1e-3) << i;
        EXPECT_NEAR(down[i], mean(i) - width, 1e-3) << i;
    }
    EXPECT_EQ(AFBOLL::kpiMaxBoll(), *std::max_element(up.begin(), up.end()));
    // The 18 leading zeros are skipped because they would pass for the minimum of positive prices;
    // they cannot disturb the maximum above.
    EXPECT_EQ(AFBOLL::kpiMinBoll(), *std::min_element(down.begin() + 18, down.end()));
    EXPECT_EQ(AFBOLL::kpiLastAverage(), middle.back());
    EXPECT_EQ(AFBOLL::kpiLastUp(), up.back());
    EXPECT_EQ(AFBOLL::kpiLastDown(), down.back());
}

TEST_F(AFBOLLTest, BandsCloseOnTheMiddleWhereClosesStopMoving)
{
    // A long, lively series and then a calm stretch: the bands must meet the
    // middle line exactly, not drift apart or turn into NaN.
    std::vector<double> c = testbars::walk(5000, 1800);
    c.insert(c.end(), 30, 1805.5);
    boll->initKlineArray(testbars::fromCloses(c));
    boll->bollData(10, 44);
    // The calm bars start at index 5000, so the middle is flat from 5009 and the bands from 5018.
    // The 11 bars checked, 5019 to 5029, lie past that, and 1805.5 is exact in a float, so
    // equality can be asked for.
    for (std::size_t i = c.size() - 11; i < c.size(); ++i) {
        EXPECT_EQ((*boll->kupArray())[i], 1805.5f) << i;
        EXPECT_EQ((*boll->kdownArray())[i], 1805.5f) << i;
        EXPECT_EQ((*boll->kaverageArray())[i], 1805.5f) << i;
    }
}
