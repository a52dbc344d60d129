/*
 * Checks the OBV series against a running turnover worked out by hand, and the bar count below
 * which no series is made. The fixture swaps in a new shared instance for each test; a test then
 * hands over bars, asks for a period, in that order, and reads the series and the static bounds.
 */
#include "AFLib/AFKpiOBV.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

namespace {

class AFKpiOBVTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset has to come first, or obv would keep pointing at the instance that is being
        // replaced.
        AFKpiOBV::resetApp();
        obv = AFKpiOBV::app();
    }

    std::shared_ptr<AFKpiOBV> obv;
};

ns::Value closesAndVolumes(const std::vector<std::pair<double, double>>& rows)
{
    ns::Value bars = ns::Value::array();
    for (auto [close, volume] : rows)
        bars.push_back(testbars::bar(close, close, close, close, volume));
    return bars;
}

}  // namespace

TEST_F(AFKpiOBVTest, AddsTheRunningTurnoverByDirection)
{
    // Turnover 1000, 3200, 6500, 6500 (no volume), 10100.
    obv->initKlineArray(closesAndVolumes({ { 10, 100 }, { 11, 200 }, { 11, 300 }, { 50, 0 }, { 9, 400 } }));
    obv->obvData(1);
    ASSERT_TRUE(obv->kObvArray());
    const AFSeries& line = *obv->kObvArray();
    ASSERT_EQ(line.size(), 5u);
    EXPECT_EQ(line[0], 0.0f);
    EXPECT_FLOAT_EQ(line[1], 3.2f);   // up: + 3200 / 1000
    EXPECT_FLOAT_EQ(line[2], 3.2f);   // unchanged close
    EXPECT_FLOAT_EQ(line[3], 3.2f);   // no volume: nothing changes, the entry stays
    EXPECT_FLOAT_EQ(line[4], -6.9f);  // down against 11, not the volume-less 50
    EXPECT_FLOAT_EQ(AFKpiOBV::kpiMaxObv(), 3.2f);
    EXPECT_FLOAT_EQ(AFKpiOBV::kpiMinObv(), -6.9f);
    EXPECT_EQ(AFKpiOBV::kpiLastObv(), 0.0f);
}

TEST_F(AFKpiOBVTest, NeedsMoreThanTwoPeriodsOfBars)
{
    // For a period of 12 the limit lies between 22 and 23 bars: 22 leave the series unset, 23 (2 x
    // 12 - 1) give one entry per bar.
    obv->initKlineArray(testbars::walkBars(22, 100));
    obv->obvData(12);
    EXPECT_FALSE(obv->kObvArray());

    obv->initKlineArray(testbars::walkBars(23, 100));
    obv->obvData(12);
    ASSERT_TRUE(obv->kObvArray());
    EXPECT_EQ(obv->kObvArray()->size(), 23u);
}
