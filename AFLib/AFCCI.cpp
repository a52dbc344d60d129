#include "AFLib/AFCCI.h"

#include "platform/foundation/SharedInstance.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

ns::SharedInstance<AFCCI> s_sharedAFCCI;

constexpr int kPeriod = 14;

}  // namespace

std::shared_ptr<AFCCI> AFCCI::app() { return s_sharedAFCCI.get(); }
void AFCCI::resetApp() { s_sharedAFCCI.reset(); }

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

    // Each bar's deviation is summed over its window in order, but one
    // offset at a time across all bars, so the sums do not wait on each other.
    std::vector<double> deviation(n, 0.0);
    for (std::size_t offset = 0; offset < p; ++offset) {
        for (std::size_t i = p - 1; i < n; ++i)
            deviation[i] += std::fabs(typical[i + 1 - p + offset] - mean[i]);
    }

    AFSeries out(n, 0.0f);
    // Bounds through locals: stores into the line could otherwise alias the
    // members and force them through memory every bar.
    float high = m_max;
    float low = m_min;
    for (std::size_t i = p - 1; i < n; ++i) {
        // Bars that all share one typical price have no deviation to divide
        // by: the previous value carries on.
        const float value = deviation[i] == 0
            ? out[i - 1]
            : static_cast<float>((typical[i] - mean[i]) / (deviation[i] * 0.015 / kPeriod));
        out[i] = value;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    m_min = low;
    m_max = high;
    m_cci = std::move(out);
}
