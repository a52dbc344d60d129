/*
 * Converts a touch's stored window points into a view's coordinates through
 * convertPointFromWindow, returning them unchanged for a null view.
 */
#include "platform/uikit/Touch.h"

#include "platform/uikit/View.h"

namespace ui {

cg::Point Touch::locationInView(const View* target) const
{
    return target ? target->convertPointFromWindow(location) : location;
}

cg::Point Touch::previousLocationInView(const View* target) const
{
    return target ? target->convertPointFromWindow(previousLocation) : previousLocation;
}

}  // namespace ui
