/*
 * Turns stored K-line columns into volume bars, a maximum and moving averages. initKlineArray
 * loads the columns and clears old results; maxVolume must then run to fill the bars, maximum and
 * newest volume, while volLineData needs only the load.
 */
#include "AFLib/AFVOL.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SharedInstance.h"

#include <algorithm>

namespace {

ns::SharedInstance<AFVOL> s_sharedAFVOL;

}  // namespace

std::shared_ptr<AFVOL> AFVOL::app() { return s_sharedAFVOL.get(); }
void AFVOL::resetApp() { s_sharedAFVOL.reset(); }

// Reads the shared object, so results computed on another AFVOL do not show here.
float AFVOL::kpiMaxVolume() { return app()->m_max; }
float AFVOL::kpiLastVolume() { return app()->m_lastVolume; }

void AFVOL::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void AFVOL::initKlineArray(const AFBarColumns& bars)
{
    m_open = bars.open;
    m_close = bars.close;
    m_volume = bars.volume;
    m_max = 0;
    m_lastVolume = 0;
    m_volData.clear();
}

float AFVOL::maxVolume(int drawCount)
{
    const std::size_t n = m_volume.size();
    m_volData.resize(n);
    // The volume column sets the count, so open and close must be at least as long.
    for (std::size_t i = 0; i < n; ++i)
        m_volData[i] = { m_close[i] >= m_open[i], m_volume[i] };
    m_max = 0;
    for (float volume : m_volume)
        m_max = std::max(m_max, volume);
    if (!m_volume.empty())
        m_lastVolume = m_volume.back();
    return m_max;
}

std::optional<AFSeries> AFVOL::volLineData(int period)
{
    ns::log(" vol 5 start");
    std::optional<AFSeries> out;
    // Period 5 needs six bars. With volumes 10 and 20 in front, the first two averages are 10/5 =
    // 2 and 30/5 = 6.
    if (period >= 1 && m_volume.size() > static_cast<std::size_t>(period))
        out = AFSeriesMath::movingAverage(m_volume, period, AFSeriesMath::Warmup::PartialSum);
    ns::log(" vol 5 end");
    return out;
}
