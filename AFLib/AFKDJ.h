#pragma once
// KDJ of the K-line chart with the 9/3/3 table: RSV over a 9-bar window,
// K its 3-step smoothing, D the smoothing of K, J = 3K - 2D. Minimum and
// maximum are process-wide; the newest-value getters answer 0.0, the
// sub-chart reads the newest values from its window.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>

class AFKDJ {
public:
    static std::shared_ptr<AFKDJ> app();
    static void resetApp();

    static float kpiMaxKdj();
    static float kpiMinKdj();
    static float kpiLastK() { return 0.0f; }
    static float kpiLastD() { return 0.0f; }
    static float kpiLastJ() { return 0.0f; }

    // Stores the bars, resets minimum and maximum and drops the lines.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    // Lines from bar 9 on (zeros before); untouched with fewer than 9 bars.
    void kdjData();

    const std::optional<AFSeries>& kArrayData() const { return m_k; }
    const std::optional<AFSeries>& dArrayData() const { return m_d; }
    const std::optional<AFSeries>& jArrayData() const { return m_j; }

    // The recurrence shared with ALKdj; nullopt when there are fewer bars
    // than the window.
    struct Lines {
        AFSeries k;
        AFSeries d;
        AFSeries j;
    };
    static std::optional<Lines> lines(const AFSeries& high, const AFSeries& low, const AFSeries& close);

private:
    AFSeries m_high;
    AFSeries m_low;
    AFSeries m_close;
    std::optional<AFSeries> m_k;
    std::optional<AFSeries> m_d;
    std::optional<AFSeries> m_j;
    float m_max { 0 };
    float m_min { 100000000.0f };
};
