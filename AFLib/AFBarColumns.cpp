/*
 * Turns a list of bars into five parallel columns of equal length, where index i is the same bar
 * in each; a dynamic value is first parsed into typed bars, then takes the same loop.
 */
#include "AFLib/AFBarColumns.h"

#include "platform/foundation/Value.h"

AFBarColumns AFBarColumns::read(const ns::Value& bars) { return read(AFKLineBarList::fromValue(bars)); }

AFBarColumns AFBarColumns::read(const AFKLineBars& bars)
{
    AFBarColumns out;
    const std::size_t n = bars.size();
    for (AFSeries* column : { &out.open, &out.high, &out.low, &out.close, &out.volume })
        column->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.open[i] = bars[i].open;
        out.high[i] = bars[i].high;
        out.low[i] = bars[i].low;
        out.close[i] = bars[i].close;
        out.volume[i] = bars[i].volume;
    }
    return out;
}
