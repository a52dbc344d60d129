#pragma once
// One time-share (intraday) point: the numbers the chart draws, read once
// from the reply or the pushed quote, and the texts it came with.

#include "AFLib/AFChartRow.h"

#include <vector>

struct AFTimePoint {
    float close { 0 };
    float high { 0 };
    float low { 0 };
    long long volume { 0 };
    AFChartRow row;

    // Prices that are not finite numbers read 0; the volume is the text's
    // leading integer.
    static AFTimePoint fromRow(AFChartRow row);
    static AFTimePoint fromValue(const ns::Value& dict) { return fromRow(AFChartRow::fromValue(dict)); }
    // A point of a pushed quote, its row holding the numbers as a reply's
    // numbers are kept.
    static AFTimePoint ofQuote(
        double open, double high, double low, double close, long long volume, long long updateTime);
};

using AFTimePoints = std::vector<AFTimePoint>;
