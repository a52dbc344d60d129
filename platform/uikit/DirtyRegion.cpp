/*
 * Gathers changed rectangles, keeping none that lies inside another, until a change of unknown
 * extent replaces them by a flag that only clear() takes back.
 */
#include "platform/uikit/DirtyRegion.h"

#include <algorithm>

namespace ui {

void DirtyRegion::add(const Rect& rect)
{
    if (m_everything || rect.isEmpty())
        return;
    Rect r = rect.standardized();
    for (const Rect& kept : m_rects)
        if (kept.contains(r))
            return;
    // Dropping the covered ones first makes room before the limit is checked.
    std::erase_if(m_rects, [&](const Rect& kept) { return r.contains(kept); });
    m_rects.push_back(r);
    // The ninth rectangle folds all nine into one.
    if (m_rects.size() > kMaxRects) {
        Rect all;
        for (const Rect& kept : m_rects)
            all = all.united(kept);
        m_rects.assign(1, all);
    }
}

void DirtyRegion::addEverything()
{
    m_everything = true;
    m_rects.clear();
}

void DirtyRegion::clear()
{
    m_everything = false;
    m_rects.clear();
}

Rect DirtyRegion::bounds(const Rect& everything) const
{
    if (m_everything)
        return everything;
    Rect all;
    for (const Rect& kept : m_rects)
        all = all.united(kept);
    return all;
}

}  // namespace ui
