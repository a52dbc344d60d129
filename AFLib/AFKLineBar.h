#pragma once
// One K-line bar: its prices and volume as numbers, read once from the
// reply, and the reply's texts for the captions and the crosshair panel.

#include "AFLib/AFChartRow.h"

#include <memory>
#include <vector>

struct AFKLineBar {
    float open { 0 };
    float high { 0 };
    float low { 0 };
    float close { 0 };
    float volume { 0 };
    AFChartRow row;

    // A missing field and a value that is not a finite number read 0.
    static AFKLineBar fromRow(AFChartRow row);
    static AFKLineBar fromValue(const ns::Value& dict) { return fromRow(AFChartRow::fromValue(dict)); }
    ns::Value toValue() const { return row.toValue(); }
    // Sets a field to a string and its number to what the string reads.
    void setText(AFChartRow::Field field, std::string text);
    // A bar of a pushed price: open, high, low and close at `price`, no
    // volume, ending at `updateTime`.
    static AFKLineBar ofPrice(double price, long long updateTime);
    // Sets a price field (Open, High, Low or Close) to a number.
    void setPrice(AFChartRow::Field field, double price);
};

// A bar series, oldest first.
using AFKLineBars = std::vector<AFKLineBar>;

namespace AFKLineBarList {
// The bars of an array of bar dictionaries (none when it is not an array).
AFKLineBars fromValue(const ns::Value& bars);
// The bars as an array of dictionaries, for callers that keep dictionaries.
ns::Value toValue(const AFKLineBar* first, const AFKLineBar* end);
inline ns::Value toValue(const AFKLineBars& bars) { return toValue(bars.data(), bars.data() + bars.size()); }
}  // namespace AFKLineBarList
