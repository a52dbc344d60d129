#pragma once
// Volume sub-chart data: one bar per K-line bar, rising ("up") when it
// closed at or above its open, and moving averages of the volume. The
// maximum and the newest volume are process-wide; the newest-average getters
// answer 0.0, the sub-chart reads those from its window.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>
#include <vector>

class AFVOL {
public:
    struct VolumeBar {
        bool up { false };
        float volume { 0 };
    };

    static std::shared_ptr<AFVOL> app();
    static void resetApp();

    static float kpiMaxVolume();
    static float kpiLastVolume();
    static float kpiLastVolumeM5() { return 0.0f; }
    static float kpiLastVolumeM10() { return 0.0f; }

    // Stores the bars, resets maximum and newest volume, empties the bars.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    // Builds the volume bars and returns the largest volume (at least 0).
    // The argument is not used.
    float maxVolume(int drawCount);
    const std::vector<VolumeBar>& volBarData() const { return m_volData; }
    // MA(N) of the volume at every bar, the first N - 1 being the partial sum
    // over N; nullopt unless there are more than N bars.
    std::optional<AFSeries> volLineData(int period);

private:
    AFSeries m_open;
    AFSeries m_close;
    AFSeries m_volume;
    std::vector<VolumeBar> m_volData;
    float m_max { 0 };
    float m_lastVolume { 0 };
};
