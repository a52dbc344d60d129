/*
 * Checks the volume chart's data: bars with a direction and a volume, their largest and last
 * volume, and the moving averages. Candles go in through initKlineArray, which replaces the
 * earlier ones, and maxVolume must run before the bars are read because it builds them.
 */
#include "AFLib/AFVOL.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

namespace {

class AFVOLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset comes before app(), so each test holds a fresh shared instance.
        AFVOL::resetApp();
        vol = AFVOL::app();
    }

    std::shared_ptr<AFVOL> vol;
};

}  // namespace

TEST_F(AFVOLTest, BarsCarryDirectionAndVolume)
{
    vol->initKlineArray(ns::Value::array({
        testbars::bar(10, 11, 9, 10.5, 300),  // up
        testbars::bar(10, 11, 9, 10, 700),    // unchanged counts as up
        testbars::bar(10, 11, 9, 9.5, 200),   // down
    }));
    EXPECT_EQ(vol->maxVolume(44), 700.0f);
    const std::vector<AFVOL::VolumeBar>& bars = vol->volBarData();
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_TRUE(bars[0].up);
    EXPECT_TRUE(bars[1].up);
    EXPECT_FALSE(bars[2].up);
    EXPECT_EQ(bars[2].volume, 200.0f);
    EXPECT_EQ(AFVOL::kpiMaxVolume(), 700.0f);
    EXPECT_EQ(AFVOL::kpiLastVolume(), 200.0f);

    // Asking again does not add the bars twice.
    vol->maxVolume(44);
    EXPECT_EQ(vol->volBarData().size(), 3u);
}

TEST_F(AFVOLTest, AveragesRampUpFromThePartialSum)
{
    vol->initKlineArray(testbars::fromCloses(std::vector<double>(7, 10), 1000));
    // The sum is divided by the full period from the first bar on: 1000 / 5 = 200, then 2000 / 5 =
    // 400, reaching the true average at the fifth bar.
    std::optional<AFSeries> ma5 = vol->volLineData(5);
    ASSERT_TRUE(ma5);
    EXPECT_EQ(*ma5, (AFSeries { 200, 400, 600, 800, 1000, 1000, 1000 }));

    // No more bars than the period: no line.
    EXPECT_FALSE(vol->volLineData(7));
    EXPECT_FALSE(vol->volLineData(0));
    vol->initKlineArray(ns::Value::array());
    EXPECT_FALSE(vol->volLineData(5));
    EXPECT_EQ(vol->maxVolume(44), 0.0f);
}
