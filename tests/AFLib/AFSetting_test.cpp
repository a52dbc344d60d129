#include "AFLib/AFSetting.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

TEST(AFSetting, ZoomStepsBetween22And88)
{
    AFSetting::AF_SET_KLINE_DEFAULT();
    EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), 44);

    EXPECT_TRUE(AFSetting::AF_DRAW_COUNT_PLUS());
    EXPECT_TRUE(AFSetting::AF_DRAW_COUNT_PLUS());
    EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), 88);
    EXPECT_FALSE(AFSetting::AF_DRAW_COUNT_PLUS());
    EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), 88);

    for (int expected : { 66, 44, 22 }) {
        EXPECT_TRUE(AFSetting::AF_DRAW_COUNT_MINUS());
        EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), expected);
    }
    EXPECT_FALSE(AFSetting::AF_DRAW_COUNT_MINUS());
    EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), 22);

    AFSetting::AF_SET_KLINE_DEFAULT();
    EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), 44);
}

TEST(AFSetting, TallScreensGetTallerVolumeAndIndicatorChartsOnce)
{
    EXPECT_EQ(AFSetting::QUARTZ_TIME_W(), 270.0f);
    EXPECT_EQ(AFSetting::QUARTZ_KLINE_W(), 270.0f);
    EXPECT_EQ(AFSetting::QUARTZ_TIME_H(), 224.0f);
    EXPECT_EQ(AFSetting::QUARTZ_KLINE_H(), 212.0f);
    EXPECT_EQ(AFSetting::QUARTZ_VOLUME_H(), 60.0f);
    EXPECT_EQ(AFSetting::QUARTZ_KPI_H(), 52.0f);

    ns::LogCapture log;
    AFSetting::load(3);
    AFSetting::load(3);
    EXPECT_EQ(AFSetting::QUARTZ_VOLUME_H(), 148.0f);
    EXPECT_EQ(AFSetting::QUARTZ_KPI_H(), 140.0f);
    EXPECT_EQ(log.lines(), std::vector<std::string> { " ****** AFSetting load ****** " });
}
