#include "AFLib/AFKLineWindow.h"

#include "platform/foundation/Value.h"

#include <algorithm>

AFKLineWindow AFKLineWindow::clamped(long start, long visibleCount, long total)
{
    total = std::max(total, 0L);
    long count = std::clamp(visibleCount, 0L, total);
    return AFKLineWindow(std::clamp(start, 0L, total - count), count);
}

ns::Value AFKLineWindow::slice(const ns::Value& bars) const
{
    ns::Value out = ns::Value::array();
    if (!bars.is_array())
        return out;
    long end = std::min(m_start + m_count, static_cast<long>(bars.size()));
    for (long i = m_start; i < end; ++i)
        out.push_back(bars[static_cast<std::size_t>(i)]);
    return out;
}

AFSeries AFKLineWindow::slice(const AFSeries& series) const
{
    long size = static_cast<long>(series.size());
    long first = std::min(m_start, size);
    long end = std::min(m_start + m_count, size);
    return AFSeries(series.begin() + first, series.begin() + end);
}
