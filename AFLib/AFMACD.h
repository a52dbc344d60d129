#pragma once
// MACD of the K-line chart with the 12/26/9 table: DIF (fast EMA minus slow
// EMA), DEA (the signal line) and DIF - DEA (the histogram, no factor 2).
// The list names keep the chart's historical words: the "macd" list is DEA
// and the "dm" list the histogram. Minimum, maximum and the newest values
// are process-wide and read through the class getters.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>

class AFMACD {
public:
    static std::shared_ptr<AFMACD> app();
    static void resetApp();

    static float kpiMaxMacd();
    static float kpiMinMacd();
    static float kpiLastDif();
    static float kpiLastMacd();  // DEA
    static float kpiLastDm();    // DIF - DEA

    // Stores the bars, resets minimum and maximum and drops the lists.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    // Computes the lists; they stay empty with fewer than 44 bars. The
    // visible bar count only appears in the log.
    void macdData(int drawCount);

    const std::optional<AFSeries>& kpiMacdListArray() const { return m_dea; }
    const std::optional<AFSeries>& kpiDifListArray() const { return m_dif; }
    const std::optional<AFSeries>& kpiDmListArray() const { return m_histogram; }

    // The recurrence shared with ALMacd, over a close series long enough for
    // every period of the table.
    struct Lines {
        AFSeries dif;
        AFSeries dea;
        AFSeries histogram;
    };
    static Lines lines(const AFSeries& close);
    // Whether every period of the table lies within 1..barCount.
    static bool periodsFit(std::size_t barCount);

private:
    AFSeries m_close;
    std::optional<AFSeries> m_dea;
    std::optional<AFSeries> m_dif;
    std::optional<AFSeries> m_histogram;
    float m_max { -100000000.0f };
    float m_min { 100000000.0f };
    float m_lastDif { 0 };
    float m_lastDea { 0 };
    float m_lastHistogram { 0 };
};
