#pragma once
// Building blocks shared by the chart model and the indicator calculators:
// reading one number of every bar, sliding window sums and moving averages.

#include "platform/foundation/ValueFwd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

// One single-precision value per K-line bar, oldest first.
using AFSeries = std::vector<float>;

class AFSeriesMath {
public:
    // The float value of `key` in every bar. A missing key, a bar that is not
    // a dictionary and a value that does not read as a finite number give 0,
    // so no infinity or NaN enters a chart.
    static AFSeries column(const ns::Value& bars, std::string_view key);
    // One bar's value of `key`, read the same way.
    static float field(const ns::Value& bar, std::string_view key);

    // How a moving average fills the bars before its window is full.
    enum class Warmup {
        PartialSum,  // the sum so far divided by the full period
        Zero,        // 0.0
    };

    // Sum of the last `period` values (fewer at the start) at every bar,
    // slid in double. Where a large value has left the window and the sum
    // is now far smaller than it was, or the sum is no longer finite, the
    // window is summed afresh: one outlier would otherwise leave its
    // rounding error (or an infinity) in every later sum. period >= 1.
    static std::vector<double> windowSums(const AFSeries& values, std::size_t period);

    // The running sum behind windowSums, one bar at a time, for callers that
    // slide several sums in one loop: next(i) must be called for i = 0, 1, 2...
    // and answers windowSums(values, period)[i].
    class WindowSum {
    public:
        WindowSum(const float* values, std::size_t period)
            : m_values(values)
            , m_period(period)
        {
        }
        double next(std::size_t i)
        {
            m_sum += m_values[i];
            m_peak = std::max(m_peak, std::fabs(m_sum));
            if (i >= m_period)
                m_sum -= m_values[i - m_period];
            if (!std::isfinite(m_sum) || !(m_peak <= std::fabs(m_sum) * kShrinkLimit)) [[unlikely]] {
                m_sum = resum(m_values, m_period, i);
                m_peak = std::fabs(m_sum);
            }
            return m_sum;
        }

    private:
        // A sum that has shrunk this far below its recent peak carries the
        // peak's rounding error at more than float precision.
        static constexpr double kShrinkLimit = 1 << 20;
        // The window ending at bar i summed afresh. Inline: a call in the
        // loop would make every floating-point value around it live in
        // memory, the running sums included.
        static double resum(const float* values, std::size_t period, std::size_t i)
        {
            double sum = 0;
            for (std::size_t k = i + 1 - std::min(i + 1, period); k <= i; ++k)
                sum += values[k];
            return sum;
        }

        const float* m_values;
        std::size_t m_period;
        double m_sum { 0 };
        double m_peak { 0 };
    };

    // Average of the last `period` values at every bar, from windowSums;
    // each result is rounded to float once. Empty when period < 1.
    static AFSeries movingAverage(const AFSeries& values, int period, Warmup warmup);
};
