/*
 * Folds a pushed price into a bar series in three steps: reject unusable input, work out the end
 * time of the bar the tick falls in, then append a bar or adjust the newest one. Comparing that
 * end time with the newest bar's own time is what decides between the two. No state is kept here;
 * the caller's series is changed in place.
 */
#include "quotes/KLineTickMerger.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr std::pair<std::string_view, long long> kPeriods[] = {
    { "min1", 60 },    { "min5", 300 },  { "min15", 900 },  { "min30", 1800 },
    { "min60", 3600 }, { "hr2", 7200 },  { "hr4", 14400 },
};

bool hasFields(const AFChartRow& row)
{
    for (AFChartRow::Kind kind : row.kind)
        if (kind != AFChartRow::Kind::Missing)
            return true;
    return false;
}

}  // namespace

long long KLineTickMerger::periodSeconds(std::string_view kLineType)
{
    for (const auto& [type, seconds] : kPeriods)
        if (type == kLineType)
            return seconds;
    return 0;
}

long long KLineTickMerger::barTimeFor(std::string_view kLineType, long long lastTime, long long tickTime)
{
    long long period = periodSeconds(kLineType);
    // Wide arithmetic: a pushed time is outside data and may be anything.
    __int128 s = __int128(tickTime) - lastTime;
    // A zero period must leave here, since the next step divides by it.
    if (period == 0 || s <= 0)
        return lastTime;
    // Rounds up to whole periods: for "min5" and lastTime 1000, a tick at 1300 gives 1300, and one
    // at 1301 gives 1600.
    __int128 barTime = lastTime + (s + period - 1) / period * period;
    if (barTime > std::numeric_limits<long long>::max())
        return lastTime;  // no bar can end there: the tick updates the newest one
    return static_cast<long long>(barTime);
}

KLineTickMerger::Result KLineTickMerger::merge(
    AFKLineBars& bars, std::string_view kLineType, double last, long long tickTime)
{
    // The negated comparison also rejects NaN.
    if (bars.empty() || !hasFields(bars.back().row) || !(last > 0) || !std::isfinite(last))
        return Result::None;
    AFKLineBar& lastBar = bars.back();
    long long lastTime = ns::longLongValue(lastBar.row.description(AFChartRow::UpdateTime));
    long long barTime = barTimeFor(kLineType, lastTime, tickTime);
    ns::log(ns::format(" code_time = %lld, lastDate = %lld, bar of the tick = %lld", tickTime, lastTime, barTime));
    if (barTime != lastTime) {
        // The append can reallocate the series and leave lastBar dangling, so nothing may use it
        // afterwards.
        bars.push_back(AFKLineBar::ofPrice(last, barTime));
        return Result::Opened;
    }
    // Negated so that a NaN high is replaced too.
    if (!(double(lastBar.high) > last))
        lastBar.setPrice(AFChartRow::High, last);
    if (!(double(lastBar.low) < last))
        lastBar.setPrice(AFChartRow::Low, last);
    lastBar.setPrice(AFChartRow::Close, last);
    return Result::Updated;
}
