#include "AFLib/AFCCI.h"

#include "AFLib/AFShared.h"

#include <algorithm>
#include <cmath>

namespace {

AFShared<AFCCI> s_shared;

constexpr int kPeriod = 14;

}  // namespace

std::shared_ptr<AFCCI> AFCCI::app() { return s_shared.get(); }
void AFCCI::resetApp() { s_shared.reset(); }

float AFCCI::kpiMaxCCI() { return app()->m_max; }
float AFCCI::kpiMinCCI() { return app()->m_min; }

void AFCCI::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void AFCCI::initKlineArray(const AFBarColumns& bars)
{
    m_high = bars.high;
    m_low = bars.low;
    m_close = bars.close;
    m_max = -10000000.0f;
    m_min = 10000000.0f;
    m_cci.reset();
}

void AFCCI::cciData()
{
    const std::size_t n = m_close.size();
    const std::size_t p = kPeriod;
    if (n == 0 || n < p)
        return;
    AFSeries typical;
    typical.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        typical.push_back((m_high[k] + m_low[k] + m_close[k]) / 3);
    const AFSeries mean = AFSeriesMath::movingAverage(typical, kPeriod, AFSeriesMath::Warmup::Zero);

    AFSeries out(p - 1, 0.0f);
    out.reserve(n);
    for (std::size_t i = p - 1; i < n; ++i) {
        double deviation = 0;
        for (std::size_t k = i + 1 - p; k <= i; ++k)
            deviation += std::fabs(typical[k] - mean[i]);
        // Bars that all share one typical price have no deviation to divide
        // by: the previous value carries on.
        float value = deviation == 0
            ? out.back()
            : static_cast<float>((typical[i] - mean[i]) / (deviation * 0.015 / kPeriod));
        out.push_back(value);
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
    }
    m_cci = std::move(out);
}
