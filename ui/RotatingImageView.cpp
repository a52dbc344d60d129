/*
 * Turns the drawing about the centre of the bounds by moving the origin there, rotating and moving
 * back, then leaves the image itself to the base class.
 */
#include "ui/RotatingImageView.h"

#include "platform/graphics/Context.h"

namespace ui {

void RotatingImageView::setRotation(double radians)
{
    m_rotation = radians;
    setNeedsDisplay();
}

void RotatingImageView::drawRect(cg::Context& context, const Rect& rect)
{
    // Without a turn the context needs no saving.
    if (m_rotation == 0) {
        ImageView::drawRect(context, rect);
        return;
    }
    Rect b = bounds();
    Point mid = b.mid();
    context.save();
    context.translate(mid.x, mid.y);
    context.rotate(m_rotation);
    context.translate(-mid.x, -mid.y);
    ImageView::drawRect(context, rect);
    context.restore();
}

}  // namespace ui
