/*
 * Fits a requested window to the length of a series and cuts bars or values with it, so that an
 * outdated start still gives a valid range.
 */
#include "AFLib/AFKLineWindow.h"

#include <algorithm>

AFKLineWindow AFKLineWindow::clamped(long start, long visibleCount, long total)
{
    total = std::max(total, 0L);
    long count = std::clamp(visibleCount, 0L, total);
    // With 30 bars and 20 visible, a start of 25 becomes 10, so the window still shows 20 bars.
    return AFKLineWindow(std::clamp(start, 0L, total - count), count);
}

std::span<const AFKLineBar> AFKLineWindow::slice(const AFKLineBars& bars) const
{
    long size = static_cast<long>(bars.size());
    long first = std::min(m_start, size);
    long end = std::min(m_start + m_count, size);
    return std::span<const AFKLineBar>(bars.data() + first, static_cast<std::size_t>(end - first));
}

AFSeries AFKLineWindow::slice(const AFSeries& series) const
{
    long size = static_cast<long>(series.size());
    long first = std::min(m_start, size);
    long end = std::min(m_start + m_count, size);
    return AFSeries(series.begin() + first, series.begin() + end);
}
