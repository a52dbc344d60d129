#include "AFLib/AFKDJ.h"

#include "platform/foundation/SharedInstance.h"

#include <algorithm>

namespace {

ns::SharedInstance<AFKDJ> s_sharedAFKDJ;

constexpr int kWindow = 9;
constexpr float kSmoothK = 3;
constexpr float kSmoothD = 3;

}  // namespace

std::shared_ptr<AFKDJ> AFKDJ::app() { return s_sharedAFKDJ.get(); }
void AFKDJ::resetApp() { s_sharedAFKDJ.reset(); }

float AFKDJ::kpiMaxKdj() { return app()->m_max; }
float AFKDJ::kpiMinKdj() { return app()->m_min; }

void AFKDJ::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void AFKDJ::initKlineArray(const AFBarColumns& bars)
{
    m_high = bars.high;
    m_low = bars.low;
    m_close = bars.close;
    m_max = 0;
    m_min = 100000000.0f;
    m_k.reset();
    m_d.reset();
    m_j.reset();
}

void AFKDJ::kdjData()
{
    std::optional<Lines> l = lines(m_high, m_low, m_close);
    if (!l)
        return;
    for (std::size_t i = kWindow; i < l->k.size(); ++i) {
        for (float v : { l->k[i], l->d[i], l->j[i] }) {
            m_max = std::max(m_max, v);
            m_min = std::min(m_min, v);
        }
    }
    m_k = std::move(l->k);
    m_d = std::move(l->d);
    m_j = std::move(l->j);
}

std::optional<AFKDJ::Lines> AFKDJ::lines(const AFSeries& high, const AFSeries& low, const AFSeries& close)
{
    const std::size_t n = close.size();
    const std::size_t window = kWindow;
    if (n == 0 || n < window)
        return std::nullopt;

    // The highest high and lowest low of every window, scanned in the same
    // order as a single window would be but one offset at a time across all
    // windows: no bar waits for the previous bar's scan.
    const std::size_t windows = n + 1 - window;
    AFSeries highest(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(windows));
    AFSeries lowest(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(windows));
    for (std::size_t offset = 1; offset < window; ++offset) {
        for (std::size_t w = 0; w < windows; ++w) {
            highest[w] = std::max(highest[w], high[w + offset]);
            lowest[w] = std::min(lowest[w], low[w + offset]);
        }
    }

    // Where the window's highest high equals its lowest low there is no
    // range to place the close in: the last RSV that had one carries on,
    // the first window's (50 when it is flat too) before any.
    auto rsvOf = [&](std::size_t i, float previous) {
        const float h = highest[i + 1 - window];
        const float l = lowest[i + 1 - window];
        return h > l ? (close[i] - l) / (h - l) * 100 : previous;
    };
    float rsv = rsvOf(window - 1, 50.0f);

    Lines out { AFSeries(n, 0.0f), AFSeries(n, 0.0f), AFSeries(n, 0.0f) };
    float k = 0;
    float d = 0;
    for (std::size_t i = window; i < n; ++i) {
        rsv = rsvOf(i, rsv);
        k = ((kSmoothK - 1) * k) / kSmoothK + rsv / kSmoothK;
        d = ((kSmoothD - 1) * d) / kSmoothD + k / kSmoothD;
        out.k[i] = k;
        out.d[i] = d;
        out.j[i] = 3 * k - 2 * d;
    }
    return out;
}
