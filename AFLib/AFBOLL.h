#pragma once
// Bollinger bands of the K-line chart: the middle line is the N-bar mean of
// the closes, the bands lie 1.805 standard deviations (of the last N closes,
// each against its own middle value) above and below it. Minimum, maximum
// and the newest values are process-wide.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>

class AFBOLL {
public:
    static std::shared_ptr<AFBOLL> app();
    static void resetApp();

    static float kpiMaxBoll();
    static float kpiMinBoll();
    static float kpiLastAverage();
    static float kpiLastUp();
    static float kpiLastDown();

    // Stores the bars, resets minimum and maximum and drops the lines.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    // Middle line and bands for period N; nothing is computed unless there
    // are more than 2N - 2 bars. The visible bar count is not used.
    void bollData(int period, int drawCount);
    // The middle line alone: zeros until bar N - 1.
    void averageClose(int period);

    const std::optional<AFSeries>& kaverageArray() const { return m_average; }
    const std::optional<AFSeries>& kupArray() const { return m_up; }
    const std::optional<AFSeries>& kdownArray() const { return m_down; }

private:
    AFSeries m_close;
    std::optional<AFSeries> m_average;
    std::optional<AFSeries> m_up;
    std::optional<AFSeries> m_down;
    float m_max { 0 };
    float m_min { 100000000.0f };
    float m_lastAverage { 0 };
    float m_lastUp { 0 };
    float m_lastDown { 0 };
};
