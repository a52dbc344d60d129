/*
 * Draws a switch of fixed size and toggles it when a touch ends inside. Both taps and code change
 * the state through setOn, which stores it and asks for a redraw; only endTracking sends
 * ValueChanged, after the new state is stored.
 */
#include "platform/uikit/Switch.h"

#include "platform/graphics/Context.h"

#include <numbers>

namespace ui {

// Only the origin of the given frame is used.
Switch::Switch(Rect frame)
    : Control({ frame.origin, { 51, 31 } })
{
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(const Color& color)
{
    m_onTintColor = color;
    setNeedsDisplay();
}

void Switch::endTracking(const Touch&, bool inside)
{
    if (!inside)
        return;
    setOn(!m_on, true);
    sendActionsForControlEvents(ValueChanged);
}

void Switch::drawRect(cg::Context& context, const Rect&)
{
    constexpr double pi = std::numbers::pi;
    Rect box = bounds().insetBy(0.5, 0.5);
    double r = box.height() / 2;
    // Two half circles joined by straight lines. At the initial size the box is 50 by 30, so r is
    // 15 and the centres lie 15 points in from either end.
    auto track = [&] {
        context.beginPath();
        context.addArc({ box.minX() + r, box.midY() }, r, pi / 2, 3 * pi / 2, false);
        context.addArc({ box.maxX() - r, box.midY() }, r, -pi / 2, pi / 2, false);
        context.closePath();
    };
    auto knob = [&] {
        context.beginPath();
        // One point smaller than the track's radius, which leaves a rim of the track around the
        // knob.
        context.addArc({ m_on ? box.maxX() - r : box.minX() + r, box.midY() }, r - 1, 0, 2 * pi, false);
    };
    context.setLineWidth(1);
    context.setFillColor(m_on ? m_onTintColor : Color::white());
    track();
    context.fillPath();
    context.setStrokeColor(m_on ? m_onTintColor : Color::fromRGB(0xE5E5E5));
    track();
    context.strokePath();
    context.setFillColor(Color::white());
    knob();
    context.fillPath();
    context.setStrokeColor(Color::fromRGB(0xD0D0D0));
    knob();
    context.strokePath();
}

}  // namespace ui
