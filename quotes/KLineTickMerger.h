#pragma once
// Merges a pushed quote into the bars of one K-line period: the forming
// (newest) bar takes the tick, or a new bar opens for it.
//
// Bar times are the end of each bar, as the server sends them. A tick s
// seconds after the newest bar (s > 0) belongs to the bar ending at
// d + ceil(s / period) * period, so a gap of several periods opens the bar
// the tick really falls in. Day and week bars, and ticks at or before the
// newest bar's time, update the newest bar. Pushed quotes carry no volume:
// an updated bar keeps the server's volume and a new bar starts at 0.

#include "AFLib/AFKLineBar.h"
#include "platform/foundation/ValueFwd.h"

#include <string_view>

class KLineTickMerger {
public:
    // The length of an intraday period in seconds; 0 for "day", "week" and
    // anything unknown (their ticks always update the newest bar).
    static long long periodSeconds(std::string_view kLineType);

    // The end time of the bar a tick at `tickTime` belongs to, given the
    // newest bar's time; `lastTime` itself when the tick updates that bar.
    static long long barTimeFor(std::string_view kLineType, long long lastTime, long long tickTime);

    enum class Result { None, Updated, Opened };
    // Merges the pushed last price at `tickTime` into `bars` (oldest first).
    // Nothing happens to an empty series, a newest bar without any field (not
    // a dictionary in the reply), or a price that is not positive.
    static Result merge(AFKLineBars& bars, std::string_view kLineType, double last, long long tickTime);
};
