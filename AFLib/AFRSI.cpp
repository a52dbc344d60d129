#include "AFLib/AFRSI.h"

#include "AFLib/AFShared.h"

#include <algorithm>

namespace {

AFShared<AFRSI> s_shared;

}  // namespace

std::shared_ptr<AFRSI> AFRSI::app() { return s_shared.get(); }
void AFRSI::resetApp() { s_shared.reset(); }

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
    // that a window without changes comes back to exactly zero.
    AFSeries rises(n, 0.0f);
    AFSeries falls(n, 0.0f);
    for (std::size_t k = 1; k < n; ++k) {
        float change = m_close[k] - m_close[k - 1];
        if (change > 0)
            rises[k] = change;
        else
            falls[k] = -change;
    }
    const std::vector<double> up = AFSeriesMath::windowSums(rises, p);
    const std::vector<double> down = AFSeriesMath::windowSums(falls, p);
    auto rsi = [&](std::size_t i, float unchanged) {
        return up[i] + down[i] > 0 ? static_cast<float>(up[i] / (up[i] + down[i]) * 100) : unchanged;
    };

    AFSeries out(p - 1, 0.0f);
    out.push_back(rsi(p - 1, 50.0f));
    for (std::size_t i = p; i < n; ++i) {
        float value = rsi(i, out.back());
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
        out.push_back(value);
    }
    return out;
}
