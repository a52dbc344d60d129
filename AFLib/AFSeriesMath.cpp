/*
 * Turns bar dictionaries into float series and computes window statistics over them. A column is
 * read through field bar by bar, so both treat bad values alike. The moving average divides the
 * double sums of windowSums and narrows to float only at the end. No state is kept between calls.
 */
#include "AFLib/AFSeriesMath.h"

#include <algorithm>
#include <cmath>

AFSeries AFSeriesMath::column(const ns::Value& bars, std::string_view key)
{
    AFSeries out;
    if (!bars.is_array())
        return out;
    out.reserve(bars.size());
    for (const auto& bar : bars)
        out.push_back(field(bar, key));
    return out;
}

float AFSeriesMath::field(const ns::Value& bar, std::string_view key)
{
    const ns::Value* v = ns::find(bar, key);
    float f = v ? ns::floatValue(*v) : 0.0f;
    return std::isfinite(f) ? f : 0.0f;
}

std::vector<double> AFSeriesMath::windowSums(const AFSeries& values, std::size_t period)
{
    // A sum that has shrunk this far below its recent peak carries the
    // peak's rounding error at more than float precision.
    constexpr double kShrinkLimit = 1 << 20;
    std::vector<double> out(values.size());
    double sum = 0;
    double peak = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        peak = std::max(peak, std::fabs(sum));
        if (i >= period)
            sum -= values[i - period];
        // With period 1 and values 3000000 then 1, the peak is 3000001 and the sum falls to 1;
        // 3000001 exceeds 1 * 1048576, so the window is summed again.
        if (!std::isfinite(sum) || !(peak <= std::fabs(sum) * kShrinkLimit)) {
            sum = 0;
            // The min keeps the unsigned start from wrapping: with period 5, bar 2 starts at 0 and
            // bar 7 at 3.
            for (std::size_t k = i + 1 - std::min(i + 1, period); k <= i; ++k)
                sum += values[k];
            peak = std::fabs(sum);
        }
        out[i] = sum;
    }
    return out;
}

AFSeries AFSeriesMath::movingAverage(const AFSeries& values, int period, Warmup warmup)
{
    if (period < 1)
        return {};
    const std::size_t n = static_cast<std::size_t>(period);
    const std::vector<double> sums = windowSums(values, n);
    AFSeries out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        bool full = i + 1 >= n;
        // For period 5 and values 10, 20, bar 1 gives 30 / 5 = 6 with PartialSum and 0 with Zero.
        out[i] = full || warmup == Warmup::PartialSum ? static_cast<float>(sums[i] / period) : 0.0f;
    }
    return out;
}

AFSeriesMath::HighLow AFSeriesMath::highLow(const AFSeries& high, const AFSeries& low, std::size_t first, std::size_t end)
{
    // Needs first < end, with end inside both series: the first bar is read unchecked.
    HighLow r { high[first], low[first] };
    for (std::size_t k = first + 1; k < end; ++k) {
        r.high = std::max(r.high, high[k]);
        r.low = std::min(r.low, low[k]);
    }
    return r;
}
