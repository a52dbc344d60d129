#pragma once
// K-line bars for the chart and indicator tests, as the quote service hands
// them on: dictionaries whose numbers are text.

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testbars {

inline ns::Value bar(double open, double high, double low, double close, double volume = 100)
{
    return { { "Open", ns::format("%f", open) },   { "High", ns::format("%f", high) },
             { "Low", ns::format("%f", low) },     { "Close", ns::format("%f", close) },
             { "Volume", ns::format("%f", volume) }, { "UpdateTime", "1700000000" } };
}

// Bars whose open, high, low and close are all the given close.
inline ns::Value fromCloses(const std::vector<double>& closes, double volume = 100)
{
    ns::Value out = ns::Value::array();
    for (double c : closes)
        out.push_back(bar(c, c, c, c, volume));
    return out;
}

// A reproducible random walk of closes around `start`, two decimals, as
// quotes come.
inline std::vector<double> walk(std::size_t n, double start, std::uint32_t seed = 7)
{
    std::vector<double> out;
    double price = start;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        price += (static_cast<int>(seed >> 24) - 128) / 100.0;
        out.push_back(static_cast<double>(static_cast<long long>(price * 100)) / 100);
    }
    return out;
}

// Bars around a walk of closes: open one step back, high and low a little
// outside, volume varying.
inline ns::Value walkBars(std::size_t n, double start, std::uint32_t seed = 7)
{
    std::vector<double> closes = walk(n, start, seed);
    ns::Value out = ns::Value::array();
    for (std::size_t i = 0; i < n; ++i) {
        double c = closes[i];
        double o = i == 0 ? c : closes[i - 1];
        double spread = 0.25 + static_cast<double>(i % 7) / 10;
        out.push_back(bar(o, std::max(o, c) + spread, std::min(o, c) - spread, c, 100 + static_cast<double>(i % 13) * 10));
    }
    return out;
}

}  // namespace testbars
