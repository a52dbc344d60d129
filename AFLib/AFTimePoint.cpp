#include "AFLib/AFTimePoint.h"

#include "platform/foundation/Text.h"

AFTimePoint AFTimePoint::fromRow(AFChartRow row)
{
    AFTimePoint point;
    point.close = row.floatValue(AFChartRow::Close);
    point.high = row.floatValue(AFChartRow::High);
    point.low = row.floatValue(AFChartRow::Low);
    point.volume = ns::integerValue(row.description(AFChartRow::Volume));
    point.row = std::move(row);
    return point;
}
