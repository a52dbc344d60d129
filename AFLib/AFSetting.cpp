#include "AFLib/AFSetting.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <mutex>

namespace {

constexpr int kDefaultDrawCount = 44;
constexpr int kDrawCountStep = 22;
constexpr int kMaxDrawCount = 88;
constexpr int kTallScreenExtraHeight = 88;

std::atomic<int> s_drawCount { kDefaultDrawCount };
std::atomic<int> s_volumeHeight { 60 };
std::atomic<int> s_kpiHeight { 52 };
std::once_flag s_loaded;

}  // namespace

void AFSetting::load(int resolutionClass)
{
    std::call_once(s_loaded, [resolutionClass] {
        ns::log(" ****** AFSetting load ****** ");
        if (resolutionClass == 3) {
            s_volumeHeight += kTallScreenExtraHeight;
            s_kpiHeight += kTallScreenExtraHeight;
        }
    });
}

float AFSetting::QUARTZ_TIME_W() { return 270.0f; }
float AFSetting::QUARTZ_TIME_H() { return 224.0f; }
float AFSetting::QUARTZ_VOLUME_W() { return 270.0f; }
float AFSetting::QUARTZ_VOLUME_H() { return static_cast<float>(s_volumeHeight.load()); }
float AFSetting::QUARTZ_KLINE_W() { return 270.0f; }
float AFSetting::QUARTZ_KLINE_H() { return 212.0f; }
float AFSetting::QUARTZ_KPI_W() { return 270.0f; }
float AFSetting::QUARTZ_KPI_H() { return static_cast<float>(s_kpiHeight.load()); }

int AFSetting::AF_DRAW_COUNT() { return s_drawCount.load(); }

void AFSetting::AF_SET_KLINE_DEFAULT() { s_drawCount = kDefaultDrawCount; }

bool AFSetting::AF_DRAW_COUNT_PLUS()
{
    int count = s_drawCount.load();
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
    bool changed = count > kDrawCountStep;
    if (changed) {
        count -= kDrawCountStep;
        s_drawCount = count;
    }
    ns::logf("AF_DRAW_COUNT = %d", count);
    return changed;
}
