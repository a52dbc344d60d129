/*
 * Turns reply rows into bars that hold each price twice, as a float and as the row's field, and
 * turns bars back into dictionaries. The setters write the row first and then the floats, so the
 * two stay in step.
 */
#include "AFLib/AFKLineBar.h"

#include <cmath>

AFKLineBar AFKLineBar::fromRow(AFChartRow row)
{
    AFKLineBar bar;
    bar.open = row.floatValue(AFChartRow::Open);
    bar.high = row.floatValue(AFChartRow::High);
    bar.low = row.floatValue(AFChartRow::Low);
    bar.close = row.floatValue(AFChartRow::Close);
    bar.volume = row.floatValue(AFChartRow::Volume);
    // Moved last, since the reads above need the row intact.
    bar.row = std::move(row);
    return bar;
}

void AFKLineBar::setText(AFChartRow::Field field, std::string text)
{
    // The bar is then rebuilt from its row, so all five numbers are read again, not just this
    // field's.
    row.text[field] = std::move(text);
    row.kind[field] = AFChartRow::Kind::String;
    *this = fromRow(std::move(row));
}

AFKLineBar AFKLineBar::ofPrice(double price, long long updateTime)
{
    AFKLineBar bar;
    for (AFChartRow::Field field : { AFChartRow::Open, AFChartRow::High, AFChartRow::Low, AFChartRow::Close })
        bar.setPrice(field, price);
    bar.row.setNumber(AFChartRow::Volume, 0LL);
    bar.row.setNumber(AFChartRow::UpdateTime, updateTime);
    return bar;
}

void AFKLineBar::setPrice(AFChartRow::Field field, double price)
{
    row.setNumber(field, price);
    float value = std::isfinite(price) ? float(price) : 0.0f;
    switch (field) {
    case AFChartRow::Open: open = value; break;
    case AFChartRow::High: high = value; break;
    case AFChartRow::Low: low = value; break;
    case AFChartRow::Close: close = value; break;
    // Any other field changes the row alone: the volume number stays as it was.
    default: break;
    }
}

AFKLineBars AFKLineBarList::fromValue(const ns::Value& bars)
{
    AFKLineBars out;
    if (!bars.is_array())
        return out;
    out.reserve(bars.size());
    for (const ns::Value& bar : bars)
        out.push_back(AFKLineBar::fromValue(bar));
    return out;
}

ns::Value AFKLineBarList::toValue(const AFKLineBar* first, const AFKLineBar* end)
{
    ns::Value out = ns::Value::array();
    for (; first != end; ++first)
        out.push_back(first->toValue());
    return out;
}
