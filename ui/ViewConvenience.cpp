/*
 * Moves, resizes, searches and draws views through stateless helpers. The edge and single-value
 * setters all end in setFrameOrigin or setFrameSize, which write the whole frame back in one
 * setFrame call.
 */
#include "ui/ViewConvenience.h"

#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Screen.h"

namespace ui {

void ViewConvenience::setFrameOrigin(View& v, Point origin)
{
    v.setFrame({ origin, v.frame().size });
}

void ViewConvenience::setFrameSize(View& v, Size size)
{
    v.setFrame({ v.frame().origin, size });
}

void ViewConvenience::setFrameX(View& v, double x)
{
    setFrameOrigin(v, { x, frameY(v) });
}

void ViewConvenience::setFrameY(View& v, double y)
{
    setFrameOrigin(v, { frameX(v), y });
}

void ViewConvenience::setFrameWidth(View& v, double width)
{
    setFrameSize(v, { width, frameHeight(v) });
}

void ViewConvenience::setFrameHeight(View& v, double height)
{
    setFrameSize(v, { frameWidth(v), height });
}

void ViewConvenience::setFrameRight(View& v, double right)
{
    // With width 30, a right edge of 100 gives x = 70. Set the width first when changing both,
    // since setFrameWidth keeps x and so shifts this edge.
    setFrameX(v, right - frameWidth(v));
}

void ViewConvenience::setFrameBottom(View& v, double bottom)
{
    setFrameY(v, bottom - frameHeight(v));
}

bool ViewConvenience::containsSubView(const View& v, const View& subview)
{
    // Matches by address, so an equal but distinct view does not count.
    for (auto& s : v.subviews())
        if (s.get() == &subview)
            return true;
    return false;
}

bool ViewConvenience::containsSubViewOfClassType(const View& v, const std::type_info& type)
{
    for (auto& s : v.subviews())
        if (typeid(*s) == type)
            return true;
    return false;
}

Image ViewConvenience::snapshot(View& v, const Rect& area)
{
    // Pending layout must run before drawing, or the picture could show outdated subview frames.
    v.layoutIfNeeded();
    auto context = cg::RasterContext::make(area.size, Screen::main().scale());
    if (!context)
        return {};
    // Brings the area's corner to the context's origin: for an area at (20, 10), view point (25,
    // 10) lands at (5, 0).
    context->translate(-area.origin.x, -area.origin.y);
    v.drawHierarchy(*context);
    return Image(context->image());
}

}  // namespace ui
