/*
 * Draws a ring of twelve spokes and ties its visibility to whether it is animating. The start,
 * stop and hides-when-stopped setters keep the hidden flag in step with two stored booleans. Style
 * and colour changes only ask for a redraw, and drawRect() scales the ring to the current bounds.
 */
#include "platform/uikit/ActivityIndicatorView.h"

#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View({ 0, 0, style == Style::WhiteLarge ? 37.0 : 20.0, style == Style::WhiteLarge ? 37.0 : 20.0 })
    , m_style(style)
    , m_color(style == Style::Gray ? Color::gray() : Color::white())
{
    setUserInteractionEnabled(false);
    // Matches the initial state of the flags: not animating, and hidden when stopped.
    setHidden(true);
}

void ActivityIndicatorView::setStyle(Style style)
{
    // Replaces a colour given earlier through setColor(), so set a custom colour after the style.
    // The frame keeps the size chosen at construction.
    m_style = style;
    m_color = style == Style::Gray ? Color::gray() : Color::white();
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(const Color& color)
{
    m_color = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // Applies at once: a stopped spinner appears when this is turned off and vanishes when it is
    // turned on.
    setHidden(hides && !m_animating);
}

void ActivityIndicatorView::startAnimating()
{
    m_animating = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicatorView::drawRect(cg::Context& context, const Rect&)
{
    // Twelve spokes fading round the circle.
    Rect box = bounds();
    // The shorter side sets the radius, so the ring stays round in an oblong box. A 20-point box
    // gives radius 10 and a line about 2.2 wide; below radius 6.75 the minimum of 1.5 takes over.
    double radius = std::min(box.width(), box.height()) / 2;
    context.setLineWidth(std::max(1.5, radius / 4.5));
    context.setLineCap(cg::LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        double angle = i * std::numbers::pi / 6;
        double c = std::cos(angle), s = std::sin(angle);
        // Spoke 0 has the full alpha and spoke 11 keeps 1 - 11/14, about a fifth, so the last one
        // is still visible.
        context.setStrokeColor(m_color.withAlpha(m_color.a() * (1 - i / 14.0)));
        context.beginPath();
        context.moveTo(box.midX() + c * radius * 0.5, box.midY() + s * radius * 0.5);
        context.lineTo(box.midX() + c * radius * 0.9, box.midY() + s * radius * 0.9);
        context.strokePath();
    }
}

}  // namespace ui
