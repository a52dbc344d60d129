#include "AFLib/AFBOLL.h"

#include "platform/foundation/SharedInstance.h"

#include <algorithm>
#include <cmath>

namespace {

ns::SharedInstance<AFBOLL> s_sharedAFBOLL;

// Kept in single precision: other screens show bands made with this value.
constexpr float kBandWidth = 1.805f;

}  // namespace

std::shared_ptr<AFBOLL> AFBOLL::app() { return s_sharedAFBOLL.get(); }
void AFBOLL::resetApp() { s_sharedAFBOLL.reset(); }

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
    const std::size_t p = static_cast<std::size_t>(period);
    const std::size_t first = 2 * p - 2;  // the first bar whose last N deviations all have a middle value

    // The middle line, the squared deviations and their window sums in one
    // loop: each bar's deviation needs only that bar's middle value. The
    // squares are summed in double: in float the sliding sum drifts over
    // long series and can even turn negative where the closes stop moving.
    AFSeries middle(n, 0.0f);
    AFSeries squared(n, 0.0f);
    AFSeries up(n, 0.0f);
    AFSeries down(n, 0.0f);
    AFSeriesMath::WindowSum closeSum(m_close.data(), p);
    AFSeriesMath::WindowSum squareSum(squared.data(), p);
    // Bounds through locals: stores into the lines could otherwise alias
    // the members and force them through memory every bar.
    float high = m_max;
    float low = m_min;
    for (std::size_t i = 0; i < n; ++i) {
        const double sum = closeSum.next(i);
        if (i + 1 >= p) {
            middle[i] = static_cast<float>(sum / period);
            const float d = m_close[i] - middle[i];
            squared[i] = d * d;
        }
        const double squares = squareSum.next(i);
        if (i >= first) {
            const double width = std::sqrt(std::max(squares, 0.0) / period) * kBandWidth;
            up[i] = static_cast<float>(middle[i] + width);
            down[i] = static_cast<float>(middle[i] - width);
            high = std::max(high, up[i]);
            low = std::min(low, down[i]);
        }
    }
    m_max = high;
    m_min = low;
    m_lastAverage = middle.back();
    m_lastUp = up.back();
    m_lastDown = down.back();
    m_average = std::move(middle);
    m_up = std::move(up);
    m_down = std::move(down);
}
