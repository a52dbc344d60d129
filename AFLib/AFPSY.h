#pragma once
// PSY of the K-line chart: the share of rising closes among the last 12
// changes, in percent. Minimum, maximum and the newest value are
// process-wide; the newest value survives a new bar array until recomputed.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>

class AFPSY {
public:
    static std::shared_ptr<AFPSY> app();
    static void resetApp();

    static float kpiMaxPSY();
    static float kpiMinPSY();
    static float kpiLastPSY();

    // Stores the bars, resets minimum and maximum and drops the line.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    // Values from bar 12 on (zeros before); untouched with fewer than 12 bars.
    void psyData();

    const std::optional<AFSeries>& kPSYArray() const { return m_psy; }

private:
    AFSeries m_close;
    std::optional<AFSeries> m_psy;
    float m_max { -100000000.0f };
    float m_min { 100000000.0f };
    float m_last { 0 };
};
