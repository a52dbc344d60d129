#include "AFLib/AFBarColumns.h"

#include "platform/foundation/Value.h"

AFBarColumns AFBarColumns::read(const ns::Value& bars)
{
    AFBarColumns out;
    if (!bars.is_array())
        return out;
    const std::size_t n = bars.size();
    for (AFSeries* column : { &out.open, &out.high, &out.low, &out.close, &out.volume })
        column->reserve(n);
    for (const auto& bar : bars) {
        out.open.push_back(AFSeriesMath::field(bar, "Open"));
        out.high.push_back(AFSeriesMath::field(bar, "High"));
        out.low.push_back(AFSeriesMath::field(bar, "Low"));
        out.close.push_back(AFSeriesMath::field(bar, "Close"));
        out.volume.push_back(AFSeriesMath::field(bar, "Volume"));
    }
    return out;
}
