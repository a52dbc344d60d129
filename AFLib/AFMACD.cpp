/*
 * Computes the MACD lines from closing prices and keeps them, with their extremes and newest
 * values, in a shared instance. initKlineArray() stores the closes and clears the lines and
 * bounds; macdData() must follow to fill them, and the static getters read what was left there.
 * Loading another series replaces this state, so callers copy the lines before anyone else loads.
 */
#include "AFLib/AFMACD.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SharedInstance.h"

#include <algorithm>

namespace {

ns::SharedInstance<AFMACD> s_sharedAFMACD;

constexpr int kFast = 12;
constexpr int kSlow = 26;
constexpr int kSignal = 9;
// The chart has always waited for this many bars before showing MACD.
constexpr std::size_t kMinimumBars = 44;

}  // namespace

std::shared_ptr<AFMACD> AFMACD::app() { return s_sharedAFMACD.get(); }
void AFMACD::resetApp() { s_sharedAFMACD.reset(); }

float AFMACD::kpiMaxMacd() { return app()->m_max; }
float AFMACD::kpiMinMacd() { return app()->m_min; }
float AFMACD::kpiLastDif() { return app()->m_lastDif; }
float AFMACD::kpiLastMacd() { return app()->m_lastDea; }
float AFMACD::kpiLastDm() { return app()->m_lastHistogram; }

void AFMACD::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void AFMACD::initKlineArray(const AFBarColumns& bars)
{
    m_close = bars.close;
    // Inverted start values, so that the first value compared replaces both. macdData() only
    // widens the bounds, so they have to restart here.
    m_max = -100000000.0f;
    m_min = 100000000.0f;
    m_dea.reset();
    m_dif.reset();
    m_histogram.reset();
}

void AFMACD::macdData(int drawCount)
{
    const long n = static_cast<long>(m_close.size());
    ns::logf(" _begin = %d", std::max(n - drawCount, 0L));
    // Created before the length check: after a run with too few bars the lines are empty rather
    // than absent.
    m_dea.emplace();
    m_dif.emplace();
    m_histogram.emplace();
    if (m_close.size() < kMinimumBars || !periodsFit(m_close.size()))
        return;

    Lines l = lines(m_close);
    // The bounds span the whole series, not the visible window, and include the zeros of the
    // warm-up.
    for (const AFSeries* s : { &l.dif, &l.dea, &l.histogram }) {
        for (float v : *s) {
            m_max = std::max(m_max, v);
            m_min = std::min(m_min, v);
        }
    }
    m_lastDif = l.dif.back();
    m_lastDea = l.dea.back();
    m_lastHistogram = l.histogram.back();
    m_dif = std::move(l.dif);
    m_dea = std::move(l.dea);
    m_histogram = std::move(l.histogram);
}

bool AFMACD::periodsFit(std::size_t barCount)
{
    for (int p : { kFast, kSlow, kSignal })
        if (p < 1 || static_cast<std::size_t>(p) > barCount)
            return false;
    return true;
}

// Each average starts as the plain mean of its first full period and then moves by a fraction of
// the distance to each new value. Bars before that get 0, so all three lines keep one entry per
// bar.
AFMACD::Lines AFMACD::lines(const AFSeries& c)
{
    // Smoothing factors 2 / (period + 1): the EMAs in float, the signal line's
    // step formed in double.
    const float fastFactor = 2.0f / (kFast + 1);
    const float slowFactor = 2.0f / (kSlow + 1);
    const double signalFactor = 2.0 / (kSignal + 1);
    // Zero-based bars at which the averages are first complete: 11, 25 and 34. DIF starts at bar
    // 26, so the signal's seed is the mean of the nine values from 26 to 34.
    const std::size_t fastSeed = kFast - 1;
    const std::size_t slowSeed = kSlow - 1;
    const std::size_t signalSeed = kSlow + kSignal - 1;

    Lines out;
    out.dif.reserve(c.size());
    out.dea.reserve(c.size());
    out.histogram.reserve(c.size());
    float fastSum = 0, slowSum = 0, difSum = 0;
    float fastEma = 0, slowEma = 0, signal = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        float dif = 0;
        float dea = 0;
        if (i <= fastSeed) {
            fastSum += c[i];
            // The slow mean also needs the earliest bars, so its sum grows in both branches.
            slowSum += c[i];
            if (i == fastSeed)
                fastEma = fastSum / kFast;
        } else {
            fastEma = fastEma + (c[i] - fastEma) * fastFactor;
            if (i <= slowSeed) {
                slowSum += c[i];
                if (i == slowSeed)
                    slowEma = slowSum / kSlow;
            } else {
                slowEma = slowEma + (c[i] - slowEma) * slowFactor;
                dif = fastEma - slowEma;
                if (i <= signalSeed) {
                    difSum += dif;
                    if (i == signalSeed)
                        signal = difSum / kSignal;
                } else {
                    signal = static_cast<float>(signal + static_cast<double>(dif - signal) * signalFactor);
                }
                dea = i >= signalSeed ? signal : 0.0f;
            }
        }
        out.dif.push_back(dif);
        out.dea.push_back(dea);
        // DEA is still 0 before bar 34, so the histogram equals DIF there.
        out.histogram.push_back(dif - dea);
    }
    return out;
}
