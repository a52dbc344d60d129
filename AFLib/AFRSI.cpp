#include "AFLib/AFRSI.h"

#include "platform/foundation/SharedInstance.h"

#include <algorithm>

namespace {

ns::SharedInstance<AFRSI> s_sharedAFRSI;

}  // namespace

std::shared_ptr<AFRSI> AFRSI::app() { return s_sharedAFRSI.get(); }
void AFRSI::resetApp() { s_sharedAFRSI.reset(); }

float AFRSI::kpiMaxRsi() { return app()->m_max; }
float AFRSI::kpiMinRsi() { return app()->m_min; }

void AFRSI::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void AFRSI::initKlineArray(const AFBarColumns& bars)
{
    m_close = bars.close;
    m_max = 0;
    m_min = 100000000.0f;
}

std::optional<AFSeries> AFRSI::rsiData(int period, int drawCount)
{
    const std::size_t n = m_close.size();
    if (period < 1 || n < static_cast<std::size_t>(period))
        return std::nullopt;
    const std::size_t p = static_cast<std::size_t>(period);

    // Rises and falls from bar to bar, summed over the window in double so
    // that a window without changes comes back to exactly zero. Both sums
    // slide in one loop so that their additions overlap.
    AFSeries rises(n, 0.0f);
    AFSeries falls(n, 0.0f);
    for (std::size_t k = 1; k < n; ++k) {
        const float change = m_close[k] - m_close[k - 1];
        rises[k] = change > 0 ? change : 0.0f;
        falls[k] = change > 0 ? 0.0f : -change;
    }
    AFSeriesMath::WindowSum up(rises.data(), p);
    AFSeriesMath::WindowSum down(falls.data(), p);
    auto rsi = [](double u, double d, float unchanged) {
        return u + d > 0 ? static_cast<float>(u / (u + d) * 100) : unchanged;
    };

    AFSeries out(n, 0.0f);
    for (std::size_t i = 0; i + 1 < p; ++i) {
        up.next(i);
        down.next(i);
    }
    // Bounds and output through locals: stores into the output could
    // otherwise alias the members and force them through memory every bar.
    float* values = out.data();
    float low = m_min;
    float high = m_max;
    float previous = 50.0f;
    for (std::size_t i = p - 1; i < n; ++i) {
        const double u = up.next(i);
        const double d = down.next(i);
        previous = values[i] = rsi(u, d, previous);
        if (i >= p) {
            low = std::min(low, previous);
            high = std::max(high, previous);
        }
    }
    m_min = low;
    m_max = high;
    return out;
}
