#include "AFLib/AFKDJ.h"

#include "AFLib/AFShared.h"

#include <algorithm>

namespace {

AFShared<AFKDJ> s_shared;

constexpr int kWindow = 9;
constexpr float kSmoothK = 3;
constexpr float kSmoothD = 3;

}  // namespace

std::shared_ptr<AFKDJ> AFKDJ::app() { return s_shared.get(); }
void AFKDJ::resetApp() { s_shared.reset(); }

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

    // Where the window's highest high equals its lowest low there is no
    // range to place the close in: the last RSV that had one carries on,
    // the first window's (50 when it is flat too) before any.
    auto rsvOf = [&](std::size_t i, float previous) {
        AFSeriesMath::HighLow r = AFSeriesMath::highLow(high, low, i + 1 - window, i + 1);
        return r.high > r.low ? (close[i] - r.low) / (r.high - r.low) * 100 : previous;
    };
    float rsv = rsvOf(window - 1, 50.0f);

    Lines out { AFSeries(window, 0.0f), AFSeries(window, 0.0f), AFSeries(window, 0.0f) };
    float k = 0;
    float d = 0;
    for (std::size_t i = window; i < n; ++i) {
        rsv = rsvOf(i, rsv);
        k = ((kSmoothK - 1) * k) / kSmoothK + rsv / kSmoothK;
        d = ((kSmoothD - 1) * d) / kSmoothD + k / kSmoothD;
        out.k.push_back(k);
        out.d.push_back(d);
        out.j.push_back(3 * k - 2 * d);
    }
    return out;
}
