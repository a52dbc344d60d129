#include "AFLib/AFSeriesMath.h"

#include <algorithm>
#include <cmath>

AFSeries AFSeriesMath::column(const ns::Value& bars, std::string_view key)
{
    AFSeries out;
    if (!bars.is_array())
        return out;
    out.reserve(bars.size());
    for (const auto& bar : bars) {
        const ns::Value* v = ns::find(bar, key);
        float f = v ? ns::floatValue(*v) : 0.0f;
        out.push_back(std::isfinite(f) ? f : 0.0f);
    }
    return out;
}

AFSeries AFSeriesMath::movingAverage(const AFSeries& values, int period, Warmup warmup)
{
    AFSeries out;
    if (period < 1)
        return out;
    out.reserve(values.size());
    const std::size_t n = static_cast<std::size_t>(period);
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        if (i >= n)
            sum -= values[i - n];
        bool full = i + 1 >= n;
        out.push_back(full || warmup == Warmup::PartialSum ? static_cast<float>(sum / period) : 0.0f);
    }
    return out;
}

AFSeriesMath::HighLow AFSeriesMath::highLow(const AFSeries& high, const AFSeries& low, std::size_t first, std::size_t end)
{
    HighLow r { high[first], low[first] };
    for (std::size_t k = first + 1; k < end; ++k) {
        r.high = std::max(r.high, high[k]);
        r.low = std::min(r.low, low[k]);
    }
    return r;
}
