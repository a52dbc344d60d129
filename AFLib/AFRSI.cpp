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
    m_close = AFSeriesMath::column(bars, "Close");
    m_max = 0;
    m_min = 100000000.0f;
}

std::optional<AFSeries> AFRSI::rsiData(int period, int drawCount)
{
    const std::size_t n = m_close.size();
    if (period < 1 || n < static_cast<std::size_t>(period))
        return std::nullopt;
    const std::size_t p = static_cast<std::size_t>(period);

    // Sums of rises and falls over the window, slid in double so that a
    // window without changes comes back to exactly zero.
    double up = 0;
    double down = 0;
    auto slide = [&](std::size_t bar, double sign) {
        float change = m_close[bar] - m_close[bar - 1];
        if (change > 0)
            up += sign * change;
        else
            down -= sign * change;
    };
    auto rsi = [&](float unchanged) {
        return up + down > 0 ? static_cast<float>(up / (up + down) * 100) : unchanged;
    };

    for (std::size_t k = 1; k < p; ++k)
        slide(k, 1);
    AFSeries out(p - 1, 0.0f);
    out.push_back(rsi(50.0f));
    for (std::size_t i = p; i < n; ++i) {
        if (i > p)
            slide(i - p, -1);
        slide(i, 1);
        float value = rsi(out.back());
        m_min = std::min(m_min, value);
        m_max = std::max(m_max, value);
        out.push_back(value);
    }
    return out;
}
