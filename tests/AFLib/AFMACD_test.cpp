/*
 * Compares the chart's MACD and the separate ALMacd class with a plain double-precision
 * calculation and with each other. Bars are handed over first and the calculation is started after
 * that; the series are then read from the object and the chart's last values and bounds from
 * static accessors. Because that state is shared, the fixture resets it before each of its tests.
 */
#include "AFLib/AFMACD.h"
#include "AFLib/ALMacd.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Reference {
    std::vector<double> dif, dea;
};

// MACD 12/26/9 in double: each EMA seeded with the plain mean of its first
// period, the signal line with the mean of the first nine DIF values.
Reference referenceMacd(const std::vector<double>& c)
{
    // Both series start as zeros of full length, so bars before the warm-up is over need no case
    // of their own.
    Reference r { std::vector<double>(c.size()), std::vector<double>(c.size()) };
    double fast = 0, slow = 0, signal = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i == 11)
            for (std::size_t k = 0; k < 12; ++k)
                fast += c[k] / 12;
        // The weight of the newest close is 2 / (period + 1): 2/13 for 12 bars, 2/27 for 26 and
        // 0.2 for the signal's 9.
        if (i > 11)
            fast += (c[i] - fast) * 2 / 13;
        if (i == 25)
            for (std::size_t k = 0; k < 26; ++k)
                slow += c[k] / 26;
        if (i > 25) {
            slow += (c[i] - slow) * 2 / 27;
            // Bar 25 only seeds the slow average; the first DIF is stored for bar 26.
            r.dif[i] = fast - slow;
        }
        // Bars 26 to 34 are the first nine with a DIF, so the signal line cannot start before bar
        // 34.
        if (i == 34)
            for (std::size_t k = 26; k <= 34; ++k)
                signal += r.dif[k] / 9;
        if (i > 34)
            signal += (r.dif[i] - signal) * 0.2;
        if (i >= 34)
            r.dea[i] = signal;
    }
    return r;
}

class AFMACDTest : public ::testing::Test {
protected:
    void SetUp() override { AFMACD::resetApp(); }
};

}  // namespace

TEST_F(AFMACDTest, NeedsFortyFourBars)
{
    auto macd = AFMACD::app();
    macd->initKlineArray(testbars::fromCloses(testbars::walk(43, 100)));
    // Handing over bars computes nothing yet. After macdData the three series exist, but 43 bars
    // leave them empty.
    EXPECT_FALSE(macd->kpiDifListArray());
    macd->macdData(44);
    ASSERT_TRUE(macd->kpiDifListArray() && macd->kpiMacdListArray() && macd->kpiDmListArray());
    EXPECT_TRUE(macd->kpiDifListArray()->empty());
    EXPECT_TRUE(macd->kpiMacdListArray()->empty());
    EXPECT_TRUE(macd->kpiDmListArray()->empty());

    macd->initKlineArray(testbars::fromCloses(testbars::walk(44, 100)));
    macd->macdData(44);
    const AFSeries& dif = *macd->kpiDifListArray();
    const AFSeries& dea = *macd->kpiMacdListArray();
    ASSERT_EQ(dif.size(), 44u);
    ASSERT_EQ(dea.size(), 44u);
    ASSERT_EQ(macd->kpiDmListArray()->size(), 44u);
    for (std::size_t i = 0; i < 44; ++i) {
        // Checks both directions: zero before the line starts, and not zero from then on, at bar
        // 26 for DIF and bar 34 for DEA.
        EXPECT_EQ(dif[i] == 0, i < 26) << i;
        EXPECT_EQ(dea[i] == 0, i < 34) << i;
    }
}

TEST_F(AFMACDTest, FollowsADoublePrecisionReference)
{
    const std::vector<double> closes = testbars::walk(400, 100);
    auto macd = AFMACD::app();
    macd->initKlineArray(testbars::fromCloses(closes));
    macd->macdData(44);
    const Reference ref = referenceMacd(closes);
    const AFSeries& dif = *macd->kpiDifListArray();
    const AFSeries& dea = *macd->kpiMacdListArray();
    const AFSeries& histogram = *macd->kpiDmListArray();
    for (std::size_t i = 0; i < closes.size(); ++i) {
        // The tolerance covers the difference between float and double arithmetic.
        EXPECT_NEAR(dif[i], ref.dif[i], 5e-4) << i;
        EXPECT_NEAR(dea[i], ref.dea[i], 5e-4) << i;
        // The histogram is the plain difference, not doubled. For bars 26 to 33 DEA is still 0, so
        // it equals DIF there.
        EXPECT_NEAR(histogram[i], ref.dif[i] - ref.dea[i], 5e-4) << i;
    }
    EXPECT_EQ(AFMACD::kpiLastDif(), dif.back());
    EXPECT_EQ(AFMACD::kpiLastMacd(), dea.back());
    EXPECT_EQ(AFMACD::kpiLastDm(), histogram.back());
}

TEST_F(AFMACDTest, ConstantClosesGiveZeroLines)
{
    auto macd = AFMACD::app();
    // 1800.25 has an exact binary form, so the averages can agree exactly and the test can ask for
    // 0 without a tolerance.
    macd->initKlineArray(testbars::fromCloses(std::vector<double>(60, 1800.25)));
    macd->macdData(44);
    for (const AFSeries* s : { &*macd->kpiDifListArray(), &*macd->kpiMacdListArray(), &*macd->kpiDmListArray() })
        for (float v : *s)
            EXPECT_EQ(v, 0.0f);
}

TEST_F(AFMACDTest, BoundsIncludeTheWarmUpZeros)
{
    // Steadily rising closes: every computed value is positive.
    std::vector<double> closes;
    // With a rise of 1 per bar the 12-bar average trails the close by 5.5 and the 26-bar one by
    // 12.5, so DIF is about 7 from bar 26 on. The lower bound of 0 shows that the leading zeros
    // are counted.
    for (int i = 0; i < 80; ++i)
        closes.push_back(100 + i);
    auto macd = AFMACD::app();
    macd->initKlineArray(testbars::fromCloses(closes));
    macd->macdData(44);
    EXPECT_EQ(AFMACD::kpiMinMacd(), 0.0f);
    EXPECT_GT(AFMACD::kpiMaxMacd(), 0.0f);
    EXPECT_EQ(AFMACD::kpiMaxMacd(), *std::max_element(macd->kpiDifListArray()->begin(), macd->kpiDifListArray()->end()));

    macd->initKlineArray(testbars::fromCloses(closes));
    // New bars put the bounds back to opposite extremes, so that the first value computed replaces
    // both.
    EXPECT_EQ(AFMACD::kpiMaxMacd(), -100000000.0f);
    EXPECT_EQ(AFMACD::kpiMinMacd(), 100000000.0f);
}

TEST(ALMacd, ComputesFromTwentySixBarsAndLeavesTheOwnersBounds)
{
    ALMacd macd;
    macd.initKlineArray(testbars::fromCloses(testbars::walk(25, 100)));
    macd.macdData();
    ASSERT_TRUE(macd.difListArray());
    EXPECT_TRUE(macd.difListArray()->empty());

    macd.initKlineArray(testbars::fromCloses(testbars::walk(30, 100)));
    EXPECT_EQ(macd.maxMacd(), -100000000.0f);
    EXPECT_EQ(macd.minMacd(), 100000000.0f);
    // 7 is a marker: macdData must leave the last value alone, as it does the bounds.
    macd.setLastDif(7);
    macd.macdData();
    const AFSeries& dif = *macd.difListArray();
    const AFSeries& dea = *macd.macdListArray();
    ASSERT_EQ(dif.size(), 30u);
    ASSERT_EQ(dea.size(), 30u);
    for (std::size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(dif[i] == 0, i < 26) << i;
        EXPECT_EQ(dea[i], 0.0f) << i;  // the signal line starts at bar 34
    }
    EXPECT_EQ(macd.maxMacd(), -100000000.0f);
    EXPECT_EQ(macd.minMacd(), 100000000.0f);
    EXPECT_EQ(macd.lastDif(), 7.0f);

    // The same lines as the chart's MACD.
    const ns::Value bars = testbars::fromCloses(testbars::walk(60, 100));
    macd.initKlineArray(bars);
    macd.macdData();
    auto chart = std::make_shared<AFMACD>();
    chart->initKlineArray(bars);
    chart->macdData(44);
    // Compared without a tolerance, so the two classes must round alike at each step; reordering
    // the arithmetic in one of them can break this.
    EXPECT_EQ(*macd.difListArray(), *chart->kpiDifListArray());
    EXPECT_EQ(*macd.macdListArray(), *chart->kpiMacdListArray());
    EXPECT_EQ(*macd.dmListArray(), *chart->kpiDmListArray());
}
