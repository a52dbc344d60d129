#include "AFLib/AFKpiOBV.h"

#include "platform/foundation/SharedInstance.h"

#include <algorithm>

namespace {

ns::SharedInstance<AFKpiOBV> s_sharedAFKpiOBV;

}  // namespace

std::shared_ptr<AFKpiOBV> AFKpiOBV::app() { return s_sharedAFKpiOBV.get(); }
void AFKpiOBV::resetApp() { s_sharedAFKpiOBV.reset(); }

float AFKpiOBV::kpiMaxObv() { return app()->m_max; }
float AFKpiOBV::kpiMinObv() { return app()->m_min; }

void AFKpiOBV::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void AFKpiOBV::initKlineArray(const AFBarColumns& bars)
{
    m_close = bars.close;
    m_volume = bars.volume;
    m_max = -100000000.0f;
    m_min = 100000000.0f;
    m_obv.reset();
}

void AFKpiOBV::obvData(int period)
{
    const std::size_t n = m_close.size();
    if (n == 0 || period < 1 || n < static_cast<std::size_t>(period) || n + 2 <= 2 * static_cast<std::size_t>(period))
        return;

    // Turnover and line grow with the series: kept in double so long series
    // do not drift.
    double turnover = static_cast<double>(m_close[0]) * m_volume[0];
    double obv = 0;
    float previousClose = m_close[0];
    AFSeries out(n, 0.0f);
    // Bounds through locals: stores into the line could otherwise alias the
    // members and force them through memory every bar.
    float high = m_max;
    float low = m_min;
    for (std::size_t i = 1; i < n; ++i) {
        // A bar without volume changes nothing but still has its entry, so
        // that the line stays aligned with the bars.
        if (m_volume[i] != 0) {
            turnover += static_cast<double>(m_close[i]) * m_volume[i];
            // Chosen without branches: rises and falls alternate at random.
            const double step = turnover / 1000;
            obv += m_close[i] > previousClose ? step : m_close[i] < previousClose ? -step : 0.0;
            previousClose = m_close[i];
        }
        out[i] = static_cast<float>(obv);
        high = std::max(high, out[i]);
        low = std::min(low, out[i]);
    }
    m_max = high;
    m_min = low;
    m_obv = std::move(out);
}
