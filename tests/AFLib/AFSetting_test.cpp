/*
 * Checks the chart settings that AFSetting keeps in static state: a candle count that moves in
 * steps between two limits, and chart heights chosen by the screen. The heights are applied by a
 * single load, either called directly or set off by the first height read, and the log line it
 * writes serves as the count of loads. Since this state outlives a test, the height tests call
 * reset before and after they run.
 */
#include "AFLib/AFSetting.h"

#include "AFLib/AFFingerView.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/uikit/Label.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

TEST(AFSetting, ZoomStepsBetween22And88)
{
    // The count is static, so the test starts from the default instead of whatever an earlier
    // caller left.
    AFSetting::AF_SET_KLINE_DEFAULT();
    EXPECT_EQ(AFSetting::AF_DRAW_COUNT(), 44);

    // Two steps of 22 lead from 44 to 88; the third call returns false and leaves the count at the
    // limit.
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
    AFSetting::reset();
    ns::LogCapture log;
    // The first load raises the heights. The second, with another argument, neither lowers them
    // nor logs again.
    AFSetting::load(3);
    AFSetting::load(1);
    EXPECT_EQ(AFSetting::QUARTZ_TIME_W(), 270.0f);
    EXPECT_EQ(AFSetting::QUARTZ_KLINE_W(), 270.0f);
    EXPECT_EQ(AFSetting::QUARTZ_TIME_H(), 224.0f);
    EXPECT_EQ(AFSetting::QUARTZ_KLINE_H(), 212.0f);
    EXPECT_EQ(AFSetting::QUARTZ_VOLUME_H(), 148.0f);
    EXPECT_EQ(AFSetting::QUARTZ_KPI_H(), 140.0f);
    EXPECT_EQ(log.lines(), std::vector<std::string> { " ****** AFSetting load ****** " });
    AFSetting::reset();
}

TEST(AFSetting, TheFirstHeightReadAppliesTheScreenAndTheCrosshairMatchesTheCharts)
{
    struct Case {
        double screenHeight;
        float volumeHeight;
        float kpiHeight;
    };
    const Case cases[] = { { 480, 60, 52 }, { 568, 148, 140 } };
    ns::Configuration& settings = ns::Configuration::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenHeight);
        settings.set("device.screenHeight", c.screenHeight);
        // The screen class is kept once worked out, so it is dropped along with the settings
        // before the first height read of each case.
        AFUtils::resetResolution();
        AFSetting::reset();
        // Nothing calls load: the first read of a height does, once.
        ns::LogCapture log;
        EXPECT_EQ(AFSetting::QUARTZ_KPI_H(), c.kpiHeight);
        EXPECT_EQ(AFSetting::QUARTZ_VOLUME_H(), c.volumeHeight);
        EXPECT_EQ(log.lines(), std::vector<std::string> { " ****** AFSetting load ****** " });

        // The crosshair's lower line grows with the charts: 10 longer than
        // the volume chart, as long as the indicator chart.
        AFFingerView finger({ 0, 0, 270, 400 });
        finger.fingerViewType(1);
        EXPECT_EQ(finger.line2()->frame().maxY(), 198 + c.volumeHeight);
        finger.fingerViewType(2);
        EXPECT_EQ(finger.line2()->frame().maxY(), 252 + c.kpiHeight);
    }
    // The configuration goes back first, then both kept results are dropped, so that later tests
    // work them out from the restored screen.
    settings.reload();
    AFUtils::resetResolution();
    AFSetting::reset();
}
