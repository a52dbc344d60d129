/*
 * Checks the K, D and J lines computed from a bar series against hand-worked values and a
 * reference loop. A calculator is given its bars with initKlineArray, and kdjData then fills the
 * series that the accessors return. AFKDJ also publishes bounds through static functions, so the
 * fixture resets the shared instance before each of its tests. The last test works on two separate
 * objects and compares the lines of ALKdj with those of AFKDJ.
 */
#include "AFLib/AFKDJ.h"
#include "AFLib/ALKdj.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

namespace {

// Ten bars whose last nine span 1..19; the tenth closes at 12.
ns::Value tenBars()
{
    ns::Value bars = ns::Value::array();
    // The arguments are open, high, low and close. Bars 1 to 9 reach from low 1 to high 19, and
    // bar 0 with its low of 0 falls outside the last window.
    for (int i = 0; i < 10; ++i)
        bars.push_back(testbars::bar(5 + i, 10 + i, i, i == 9 ? 12 : 5 + i));
    return bars;
}

class AFKDJTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AFKDJ::resetApp();
        kdj = AFKDJ::app();
    }

    std::shared_ptr<AFKDJ> kdj;
};

}  // namespace

TEST_F(AFKDJTest, StartsAtTheTenthBar)
{
    ns::Value bars = tenBars();
    // Nine bars are enough to get series, but they hold only warm-up zeros.
    ns::Value nine(bars.begin(), bars.begin() + 9);
    kdj->initKlineArray(nine);
    kdj->kdjData();
    ASSERT_TRUE(kdj->kArrayData());
    EXPECT_EQ(*kdj->kArrayData(), AFSeries(9, 0.0f));
    EXPECT_EQ(*kdj->jArrayData(), AFSeries(9, 0.0f));

    kdj->initKlineArray(bars);
    kdj->kdjData();
    // RSV is 11 / 18 * 100 = 61.11. The previous K and D are 0, so only the new third counts: K =
    // 20.37, D = 6.79 and J = 61.11 - 13.58 = 47.53.
    const double rsv = (12.0 - 1) / (19 - 1) * 100;
    const double k = rsv / 3, d = k / 3, j = 3 * k - 2 * d;
    ASSERT_EQ(kdj->kArrayData()->size(), 10u);
    EXPECT_EQ((*kdj->kArrayData())[8], 0.0f);
    EXPECT_NEAR((*kdj->kArrayData())[9], k, 1e-4);
    EXPECT_NEAR((*kdj->dArrayData())[9], d, 1e-4);
    EXPECT_NEAR((*kdj->jArrayData())[9], j, 1e-4);
    // The warm-up zeros count for the maximum, not for the minimum.
    EXPECT_NEAR(AFKDJ::kpiMaxKdj(), j, 1e-4);
    EXPECT_NEAR(AFKDJ::kpiMinKdj(), d, 1e-4);
    EXPECT_EQ(AFKDJ::kpiLastK(), 0.0f);
}

TEST_F(AFKDJTest, TooFewBarsLeaveNoLines)
{
    // Eight bars are one short of a window, so the series stay absent instead of being filled with
    // zeros. A null value ends the same way.
    kdj->initKlineArray(testbars::fromCloses(std::vector<double>(8, 10)));
    kdj->kdjData();
    EXPECT_FALSE(kdj->kArrayData());
    kdj->initKlineArray(ns::Value());
    kdj->kdjData();
    EXPECT_FALSE(kdj->kArrayData());
}

TEST_F(AFKDJTest, FlatWindowCarriesThePreviousRsv)
{
    // Up, down, then ten bars at 22: the window of bar 21 has no range, and
    // bar 20's RSV (0: the close at the window's low) carries on, not the
    // first window's 100.
    std::vector<double> closes;
    for (int i = 0; i < 10; ++i)
        closes.push_back(10 + i);
    closes.insert(closes.end(), { 30, 20, 25 });
    closes.insert(closes.end(), 10, 22);
    kdj->initKlineArray(testbars::fromCloses(closes));
    kdj->kdjData();
    const AFSeries& k = *kdj->kArrayData();
    const AFSeries& d = *kdj->dArrayData();

    // The starting 100 is never used as it stands, because the first window has a range and sets
    // RSV itself.
    double rsv = 100, refK = 0, refD = 0;
    for (std::size_t i = 9; i < closes.size(); ++i) {
        // Nine closes, from i - 8 up to and including i.
        auto first = closes.begin() + static_cast<long>(i) - 8, end = closes.begin() + static_cast<long>(i) + 1;
        double high = *std::max_element(first, end), low = *std::min_element(first, end);
        // Without a range the division would be by zero, so the RSV of the bar before stays in
        // place.
        if (high > low)
            rsv = (closes[i] - low) / (high - low) * 100;
        // K must be updated first, since D smooths the new K and not the old one.
        refK = 2 * refK / 3 + rsv / 3;
        refD = 2 * refD / 3 + refK / 3;
        EXPECT_NEAR(k[i], refK, 1e-3) << i;
        EXPECT_NEAR(d[i], refD, 1e-3) << i;
    }
    // With an RSV of 0 nothing is added, and K just shrinks to two thirds of its last value.
    EXPECT_NEAR(k[21], 2 * k[20] / 3, 1e-4);

    // A series that never had a range uses 50.
    kdj->initKlineArray(testbars::fromCloses(std::vector<double>(12, 7)));
    kdj->kdjData();
    EXPECT_NEAR((*kdj->kArrayData())[9], 50.0 / 3, 1e-5);
}

TEST(ALKdj, SameLinesWithoutSharedBounds)
{
    const ns::Value bars = testbars::walkBars(200, 100);
    ALKdj game;
    game.initKlineArray(bars);
    // Loading bars computes nothing; the lines appear only after kdjData.
    EXPECT_FALSE(game.kArrayData());
    game.kdjData();
    AFKDJ chart;
    chart.initKlineArray(bars);
    chart.kdjData();
    ASSERT_TRUE(game.kArrayData());
    // The comparison is exact, so both classes must do the same arithmetic in the same precision.
    EXPECT_EQ(*game.kArrayData(), *chart.kArrayData());
    EXPECT_EQ(*game.dArrayData(), *chart.dArrayData());
    EXPECT_EQ(*game.jArrayData(), *chart.jArrayData());
}
