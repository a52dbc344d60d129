#pragma once
// The numbers of a K-line bar series, one column per field, read once from
// the bars and shared by every indicator drawn from them.

#include "AFLib/AFKLineBar.h"
#include "AFLib/AFSeriesMath.h"

struct AFBarColumns {
    AFSeries open;
    AFSeries high;
    AFSeries low;
    AFSeries close;
    AFSeries volume;

    // One pass over the bars, as AFSeriesMath::column reads each field: a
    // missing field, a bar that is not a dictionary and a value that is not
    // a finite number give 0.
    static AFBarColumns read(const ns::Value& bars);
    static AFBarColumns read(const AFKLineBars& bars);
};
