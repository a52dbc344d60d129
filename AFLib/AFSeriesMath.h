#pragma once
// Building blocks shared by the chart model and the indicator calculators:
// reading one number of every bar, moving averages and the highest high and
// lowest low of a stretch of bars.

#include "platform/foundation/ValueFwd.h"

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

    // Average of the last `period` values at every bar, from windowSums;
    // each result is rounded to float once. Empty when period < 1.
    static AFSeries movingAverage(const AFSeries& values, int period, Warmup warmup);

    struct HighLow {
        float high { 0 };
        float low { 0 };
    };
    // Highest of `high` and lowest of `low` over [first, end), which must be
    // a non-empty range inside both series.
    static HighLow highLow(const AFSeries& high, const AFSeries& low, std::size_t first, std::size_t end);
};
