#include "community/game/M2001Data.h"
#include "platform/foundation/JsonSerialization.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cmath>
#include <cstdlib>

// Any series reply: a playable series has at least 60 bars of finite
// numbers and a sane price format, and a whole game over it reveals 60 bars
// and trades without a crash.
BRENMOOR_FUZZ_TARGET(GameSeries)
{
    auto reply = ns::JsonSerialization::JSONObjectWithData(ns::Data(data, data + size));
    if (!reply)
        return 0;
    auto series = M2001Data::seriesFromReply(*reply);
    if (!series)
        return 0;
    if (series->bars.close.size() < std::size_t(M2001Data::kPlayBars) || series->decimals < 0 || series->decimals > 8)
        std::abort();
    M2001Data model;
    model.loadSeries(std::move(*series));
    for (int bar = 0; model.canDraw(); ++bar) {
        model.addDrawLine();
        M2001Bar shown = model.drawBar(bar);
        if (!std::isfinite(shown.high) || !std::isfinite(shown.low))
            std::abort();
        model.addBuySell(bar % 3 == 0 ? 1 : 2, bar % 2 == 1);
    }
    if (model.drawCount() != M2001Data::kPlayBars || model.formatted(model.dateRate()).empty())
        std::abort();
    return 0;
}
