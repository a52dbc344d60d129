#include "AFLib/AFSeriesMath.h"

#include "platform/foundation/Value.h"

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
    std::vector<double> out(values.size());
    WindowSum sum(values.data(), period);
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = sum.next(i);
    return out;
}

AFSeries AFSeriesMath::movingAverage(const AFSeries& values, int period, Warmup warmup)
{
    if (period < 1)
        return {};
    const std::size_t n = static_cast<std::size_t>(period);
    AFSeries out(values.size());
    WindowSum sum(values.data(), n);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double s = sum.next(i);
        bool full = i + 1 >= n;
        out[i] = full || warmup == Warmup::PartialSum ? static_cast<float>(s / period) : 0.0f;
    }
    return out;
}
