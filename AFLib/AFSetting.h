#pragma once
// Fixed chart dimensions in drawing units and the process-wide K-line zoom:
// how many bars the K-line chart and the indicator sub-chart show at once.

class AFSetting {
public:
    // Runs once with the screen's resolution class (AFUtils
    // currentResolution): the tall phones of class 3 get 88 more units of
    // volume and indicator height. The first read of a chart height runs it
    // with the current screen when nothing has; later calls change nothing.
    static void load(int resolutionClass);
    // Back to the state before the first load, so that tests and the chart
    // renderer can switch phones.
    static void reset();

    static float QUARTZ_TIME_W();
    static float QUARTZ_TIME_H();
    static float QUARTZ_VOLUME_W();
    static float QUARTZ_VOLUME_H();
    static float QUARTZ_KLINE_W();
    static float QUARTZ_KLINE_H();
    static float QUARTZ_KPI_W();
    static float QUARTZ_KPI_H();

    // Visible K-line bars: 44 at start, always one of 22, 44, 66, 88.
    static int AF_DRAW_COUNT();
    static void AF_SET_KLINE_DEFAULT();
    // One zoom step; false (and no change) at the end of the range.
    static bool AF_DRAW_COUNT_PLUS();
    static bool AF_DRAW_COUNT_MINUS();
};
