#pragma once
// The visible stretch [start, start + count) of a K-line series. The zoom
// count is process-wide and can change between a series load and a redraw,
// so the views cut every window through here: it never reaches past the
// series, whatever start they kept.

#include "AFLib/AFKLineBar.h"
#include "AFLib/AFSeriesMath.h"

#include <span>

class AFKLineWindow {
public:
    // count = min(visibleCount, total); start is clamped so that the window
    // lies inside the series (0 for an empty one).
    static AFKLineWindow clamped(long start, long visibleCount, long total);

    long start() const { return m_start; }
    long count() const { return m_count; }

    // The window's bars, in place; a series shorter than the window gives
    // the part that it has.
    std::span<const AFKLineBar> slice(const AFKLineBars& bars) const;
    // The window's values, cut the same way.
    AFSeries slice(const AFSeries& series) const;

private:
    AFKLineWindow(long start, long count) : m_start(start), m_count(count) {}

    long m_start { 0 };
    long m_count { 0 };
};
