/*
 * Builds intraday points from a reply row or from a pushed quote's numbers, filling both the
 * floats the chart draws and the row kept beside them.
 */
#include "AFLib/AFTimePoint.h"

#include "platform/foundation/Text.h"

#include <cmath>

AFTimePoint AFTimePoint::fromRow(AFChartRow row)
{
    AFTimePoint point;
    point.close = row.floatValue(AFChartRow::Close);
    point.high = row.floatValue(AFChartRow::High);
    point.low = row.floatValue(AFChartRow::Low);
    point.volume = ns::integerValue(row.description(AFChartRow::Volume));
    // Moved last, because the reads above still need the row's contents.
    point.row = std::move(row);
    return point;
}

AFTimePoint AFTimePoint::ofQuote(
    double open, double high, double low, double close, long long volume, long long updateTime)
{
    auto finite = [](double value) { return std::isfinite(value) ? float(value) : 0.0f; };
    AFTimePoint point;
    point.close = finite(close);
    point.high = finite(high);
    point.low = finite(low);
    point.volume = volume;
    // The row is handed the doubles as passed in, without the finite filter, so an infinite high
    // gives point.high 0 while setNumber still receives infinity.
    point.row.setNumber(AFChartRow::Open, open);
    point.row.setNumber(AFChartRow::High, high);
    point.row.setNumber(AFChartRow::Low, low);
    point.row.setNumber(AFChartRow::Close, close);
    point.row.setNumber(AFChartRow::Volume, volume);
    point.row.setNumber(AFChartRow::UpdateTime, updateTime);
    return point;
}
