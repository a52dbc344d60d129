/*
 * Turns the stored closes into a percentage line by sliding a count of rises along the bars.
 * initKlineArray has to supply the closes before psyData runs; the static getters then read the
 * results from the shared instance.
 */
#include "AFLib/AFPSY.h"

#include "platform/foundation/SharedInstance.h"

#include <algorithm>

namespace {

ns::SharedInstance<AFPSY> s_sharedAFPSY;

constexpr std::size_t kPeriod = 12;

}  // namespace

std::shared_ptr<AFPSY> AFPSY::app() { return s_sharedAFPSY.get(); }
void AFPSY::resetApp() { s_sharedAFPSY.reset(); }

float AFPSY::kpiMaxPSY() { return app()->m_max; }
float AFPSY::kpiMinPSY() { return app()->m_min; }
float AFPSY::kpiLastPSY() { return app()->m_last; }

void AFPSY::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void AFPSY::initKlineArray(const AFBarColumns& bars)
{
    m_close = bars.close;
    m_max = -100000000.0f;
    m_min = 100000000.0f;
    m_psy.reset();
}

void AFPSY::psyData()
{
    const std::size_t n = m_close.size();
    if (n == 0 || n < kPeriod)
        return;
    auto rose = [&](std::size_t k) { return m_close[k] > m_close[k - 1] ? 1 : 0; };

    // Counts changes 1 to 11; the loop adds the twelfth before it computes a value.
    int ups = 0;
    for (std::size_t k = 1; k < kPeriod; ++k)
        ups += rose(k);
    AFSeries out(n, 0.0f);
    // Bounds through locals: stores into the line could otherwise alias the
    // members and force them through memory every bar.
    float high = m_max;
    float low = m_min;
    for (std::size_t i = kPeriod; i < n; ++i) {
        ups += rose(i);
        const float value = static_cast<float>(static_cast<double>(ups) / kPeriod * 100);
        out[i] = value;
        // Change 1 leaves after bar 12, so bar 13 counts changes 2 to 13. Nine rises in twelve
        // give 75.
        ups -= rose(i + 1 - kPeriod);
        high = std::max(high, value);
        low = std::min(low, value);
    }
    m_max = high;
    m_min = low;
    // With exactly 12 bars no value was computed, so the previous newest value stays.
    if (n > kPeriod)
        m_last = out.back();
    m_psy = std::move(out);
}
