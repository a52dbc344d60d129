/*
 * Each key handler runs its stored action and answers true, or answers false when none was set.
 */
#include "ui/CoverView.h"

namespace ui {

CoverView::CoverView(Rect frame)
    : KeyOverlay(frame)
{
}

bool CoverView::cancelByKey()
{
    if (!m_cancel)
        return false;
    m_cancel();
    return true;
}

bool CoverView::pressDefaultByKey()
{
    if (!m_default)
        return false;
    m_default();
    return true;
}

}  // namespace ui
