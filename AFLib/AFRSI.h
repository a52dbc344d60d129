#pragma once
// RSI of the K-line chart: the share of rises in the absolute close changes
// of the last N bars, in percent. The sub-chart draws RSI6 and RSI12; both
// feed the same process-wide minimum and maximum.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>

class AFRSI {
public:
    static std::shared_ptr<AFRSI> app();
    static void resetApp();

    static float kpiMaxRsi();
    static float kpiMinRsi();
    static float kpiLastRsiM6() { return 0.0f; }
    static float kpiLastRsiM12() { return 0.0f; }

    // Stores the bars and resets minimum and maximum.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    // RSI(N) from bar N - 1 on (zeros before); nullopt with fewer than N
    // bars. The visible bar count is not used.
    std::optional<AFSeries> rsiData(int period, int drawCount);

private:
    AFSeries m_close;
    float m_max { 0 };
    float m_min { 100000000.0f };
};
