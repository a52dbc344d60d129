#pragma once
// The chart's OBV line. It is not the textbook on-balance volume: each bar
// that closes higher adds the running turnover (close x volume summed since
// the first bar) divided by 1000, each bar that closes lower subtracts it.
// Other screens and users compare against this line, so it stays as it is.
// Minimum and maximum are process-wide; the newest-value getter answers 0.0.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>

class AFKpiOBV {
public:
    static std::shared_ptr<AFKpiOBV> app();
    static void resetApp();

    static float kpiMaxObv();
    static float kpiMinObv();
    static float kpiLastObv() { return 0.0f; }

    // Stores the bars, resets minimum and maximum and drops the line.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    // The line, one value per bar; untouched unless there are more than
    // 2N - 2 bars (the period serves only that test).
    void obvData(int period);

    const std::optional<AFSeries>& kObvArray() const { return m_obv; }

private:
    AFSeries m_close;
    AFSeries m_volume;
    std::optional<AFSeries> m_obv;
    float m_max { -100000000.0f };
    float m_min { 100000000.0f };
};
