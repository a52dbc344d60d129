#include "AFLib/AFBOLL.h"

#include "AFLib/AFShared.h"

#include <algorithm>
#include <cmath>

namespace {

AFShared<AFBOLL> s_shared;

// Kept in single precision: other screens show bands made with this value.
constexpr float kBandWidth = 1.805f;

}  // namespace

std::shared_ptr<AFBOLL> AFBOLL::app() { return s_shared.get(); }
void AFBOLL::resetApp() { s_shared.reset(); }

float AFBOLL::kpiMaxBoll() { return app()->m_max; }
float AFBOLL::kpiMinBoll() { return app()->m_min; }
float AFBOLL::kpiLastAverage() { return app()->m_lastAverage; }
float AFBOLL::kpiLastUp() { return app()->m_lastUp; }
float AFBOLL::kpiLastDown() { return app()->m_lastDown; }

void AFBOLL::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void AFBOLL::initKlineArray(const AFBarColumns& bars)
{
    m_close = bars.close;
    m_max = 0;
    m_min = 100000000.0f;
    m_average.reset();
    m_up.reset();
    m_down.reset();
}

void AFBOLL::averageClose(int period)
{
    if (m_close.empty() || period < 1 || m_close.size() < static_cast<std::size_t>(period))
        return;
    m_average = AFSeriesMath::movingAverage(m_close, period, AFSeriesMath::Warmup::Zero);
    m_lastAverage = m_average->back();
}

void AFBOLL::bollData(int period, int drawCount)
{
    const std::size_t n = m_close.size();
    if (n == 0 || period < 1 || n < static_cast<std::size_t>(period) || n + 2 <= 2 * static_cast<std::size_t>(period))
        return;
    averageClose(period);
    const AFSeries& middle = *m_average;
    const std::size_t p = static_cast<std::size_t>(period);
    const std::size_t first = 2 * p - 2;  // the first bar whose last N deviations all have a middle value

    AFSeries squared(n, 0.0f);
    for (std::size_t k = p - 1; k < n; ++k) {
        float d = m_close[k] - middle[k];
        squared[k] = d * d;
    }
    // Summed in double: in float the sliding sum drifts over long series
    // and can even turn negative where the closes stop moving.
    const std::vector<double> sums = AFSeriesMath::windowSums(squared, p);

    AFSeries up(first, 0.0f);
    AFSeries down(first, 0.0f);
    for (std::size_t i = first; i < n; ++i) {
        const double sum = sums[i];
        double width = std::sqrt(std::max(sum, 0.0) / period) * kBandWidth;
        up.push_back(static_cast<float>(middle[i] + width));
        down.push_back(static_cast<float>(middle[i] - width));
        m_max = std::max(m_max, up.back());
        m_min = std::min(m_min, down.back());
    }
    m_lastUp = up.back();
    m_lastDown = down.back();
    m_up = std::move(up);
    m_down = std::move(down);
}
