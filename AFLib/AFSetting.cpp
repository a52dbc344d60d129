/*
 * Holds the chart's fixed sizes and its process-wide zoom. Widths and most heights are constants,
 * while the volume and indicator heights depend on the screen and trigger a one-time load when
 * first read. The zoom is independent of that load and moves in steps between its bounds. Values
 * are atomics; a mutex keeps load and reset from interleaving.
 */
#include "AFLib/AFSetting.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/Log.h"

#include <atomic>
#include <mutex>

namespace {

constexpr int kDefaultDrawCount = 44;
constexpr int kDrawCountStep = 22;
constexpr int kMaxDrawCount = 88;
constexpr int kVolumeHeight = 60;
constexpr int kKpiHeight = 52;
constexpr int kTallScreenExtraHeight = 88;

std::atomic<int> s_drawCount { kDefaultDrawCount };
std::atomic<int> s_volumeHeight { kVolumeHeight };
std::atomic<int> s_kpiHeight { kKpiHeight };
std::mutex s_loadMutex;
std::atomic<bool> s_loaded { false };

// The heights that depend on the screen are read only after the load.
void ensureLoaded()
{
    // This check takes no lock, so later reads stay cheap; load checks the flag again under its
    // mutex, so two threads arriving together still load once.
    if (!s_loaded.load())
        AFSetting::load(AFUtils::currentResolution());
}

}  // namespace

void AFSetting::load(int resolutionClass)
{
    std::lock_guard lock(s_loadMutex);
    if (s_loaded.load())
        return;
    ns::log(" ****** AFSetting load ****** ");
    if (resolutionClass == 3) {
        // Class 3 gets 60 + 88 = 148 for volume and 52 + 88 = 140 for the indicator.
        s_volumeHeight = kVolumeHeight + kTallScreenExtraHeight;
        s_kpiHeight = kKpiHeight + kTallScreenExtraHeight;
    }
    // Set last, so a thread that sees the flag also sees the final heights.
    s_loaded = true;
}

void AFSetting::reset()
{
    std::lock_guard lock(s_loadMutex);
    s_volumeHeight = kVolumeHeight;
    s_kpiHeight = kKpiHeight;
    s_drawCount = kDefaultDrawCount;
    s_loaded = false;
}

float AFSetting::QUARTZ_TIME_W() { return 270.0f; }
float AFSetting::QUARTZ_TIME_H() { return 224.0f; }
float AFSetting::QUARTZ_VOLUME_W() { return 270.0f; }
float AFSetting::QUARTZ_VOLUME_H()
{
    ensureLoaded();
    return static_cast<float>(s_volumeHeight.load());
}
float AFSetting::QUARTZ_KLINE_W() { return 270.0f; }
float AFSetting::QUARTZ_KLINE_H() { return 212.0f; }
float AFSetting::QUARTZ_KPI_W() { return 270.0f; }
float AFSetting::QUARTZ_KPI_H()
{
    ensureLoaded();
    return static_cast<float>(s_kpiHeight.load());
}

int AFSetting::AF_DRAW_COUNT() { return s_drawCount.load(); }

void AFSetting::AF_SET_KLINE_DEFAULT() { s_drawCount = kDefaultDrawCount; }

bool AFSetting::AF_DRAW_COUNT_PLUS()
{
    int count = s_drawCount.load();
    // From 66 a step gives 88; at 88 the test fails and the count stays.
    bool changed = count < kMaxDrawCount;
    if (changed) {
        count += kDrawCountStep;
        s_drawCount = count;
    }
    ns::logf("AF_DRAW_COUNT = %d", count);
    return changed;
}

bool AFSetting::AF_DRAW_COUNT_MINUS()
{
    int count = s_drawCount.load();
    // Strictly greater makes 22 the floor: 44 steps to 22, and a further step would reach 0.
    bool changed = count > kDrawCountStep;
    if (changed) {
        count -= kDrawCountStep;
        s_drawCount = count;
    }
    ns::logf("AF_DRAW_COUNT = %d", count);
    return changed;
}
