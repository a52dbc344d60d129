#pragma once
// CCI(14) of the K-line chart: how far the typical price (high + low +
// close) / 3 lies from its 14-bar mean, in units of 0.015 mean deviations.
// Minimum and maximum are process-wide; the newest-value getter answers 0.0.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>

class AFCCI {
public:
    static std::shared_ptr<AFCCI> app();
    static void resetApp();

    static float kpiMaxCCI();
    static float kpiMinCCI();
    static float kpiLastCCI() { return 0.0f; }

    // Stores the bars, resets minimum and maximum and drops the line.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    // Values from bar 13 on (zeros before); untouched with fewer than 14 bars.
    void cciData();

    const std::optional<AFSeries>& kCCIArray() const { return m_cci; }

private:
    AFSeries m_high;
    AFSeries m_low;
    AFSeries m_close;
    std::optional<AFSeries> m_cci;
    float m_max { -10000000.0f };
    float m_min { 10000000.0f };
};
