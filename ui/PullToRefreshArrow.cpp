/*
 * Draws the pull arrow by clipping to bars and a triangle, then filling that clip with bands of
 * rising opacity. Colour and rotation are plain stored values whose setters ask for a redraw, so
 * drawRect reads both afresh.
 */
#include "ui/PullToRefreshArrow.h"

#include "platform/graphics/Context.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int kBands = 24;
constexpr double kOpaqueAt = 0.8;  // of the height

}  // namespace

PullToRefreshArrow::PullToRefreshArrow(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
}

Color PullToRefreshArrow::arrowColor() const { return m_arrowColor.value_or(Color::gray()); }

void PullToRefreshArrow::setArrowColor(const Color& color)
{
    m_arrowColor = color;
    setNeedsDisplay();
}

void PullToRefreshArrow::setRotation(double radians)
{
    m_rotation = radians;
    setNeedsDisplay();
}

void PullToRefreshArrow::drawRect(cg::Context& context, const Rect&)
{
    context.save();
    // The turn comes before the path is built, so the shape and its fade rotate together.
    if (m_rotation != 0) {
        Point mid = bounds().mid();
        context.translate(mid.x, mid.y);
        context.rotate(m_rotation);
        context.translate(-mid.x, -mid.y);
    }
    // Bars 4 high every 6 points leave gaps of 2; the last ends at 34, where the triangle starts.
    for (double y : { 0.0, 6.0, 12.0, 18.0, 24.0, 30.0 })
        context.addRect({ 5, y, 12, 4 });
    context.moveTo(0, 34);
    context.lineTo(11, 48);
    context.lineTo(22, 34);
    context.closePath();
    context.clip();
    Color color = arrowColor();
    double band = kHeight / kBands;
    for (int i = 0; i < kBands; ++i) {
        // Band 12 has its middle at 12.5 * 2 / 48 = 0.52, giving opacity 0.65; from band 19 (0.81)
        // on, min holds it at 1.
        double middle = (i + 0.5) * band / kHeight;
        context.setFillColor(color.withAlpha(color.a() * std::min(1.0, middle / kOpaqueAt)));
        context.fillRect({ 0, i * band, kWidth, band });
    }
    context.restore();
}

}  // namespace ui
