/*
 * Turns touches into control events and state changes. A touch that begins on an enabled control
 * starts tracking; moves, the end or a cancel are handled only while tracking lasts and otherwise
 * go to View. The handlers update the flags before sending events, so actions see the new state,
 * and subclasses join in through beginTracking, endTracking and stateDidChange.
 */
#include "platform/uikit/Control.h"

namespace ui {

Control::Control(Rect frame)
    : View(frame)
{
}

void Control::addAction(Action action, unsigned events)
{
    if (action && events)
        m_targets.push_back({ events, std::move(action) });
}

void Control::addAction(std::function<void()> action, unsigned events)
{
    if (action)
        addAction(Action([action = std::move(action)](Control&) { action(); }), events);
}

// Clears the given bits from each entry and drops an entry only when none remain: one added for
// TouchDown | TouchUpInside still answers TouchUpInside after TouchDown is removed.
void Control::removeActions(unsigned events)
{
    for (auto& target : m_targets)
        target.events &= ~events;
    std::erase_if(m_targets, [](const Target& t) { return t.events == 0; });
}

unsigned Control::allControlEvents() const
{
    unsigned events = 0;
    for (auto& target : m_targets)
        events |= target.events;
    return events;
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // An action may remove actions or release the screen that owns this
    // control; work on a copy and keep the control alive.
    auto keepAlive = shared_from_this();
    auto targets = m_targets;
    // An entry runs once per call even if several of its bits match. Because this is a copy, an
    // action removed by an earlier one still runs in this pass.
    for (auto& target : targets)
        if (target.events & events)
            target.action(*this);
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    // Moves set the highlight repeatedly, so this check keeps stateDidChange() to real changes.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

unsigned Control::state() const
{
    unsigned s = Normal;
    if (m_highlighted)
        s |= Highlighted;
    if (!m_enabled)
        s |= Disabled;
    if (m_selected)
        s |= Selected;
    return s;
}

bool Control::isInside(const Touch& touch) const
{
    // Negative insets enlarge the bounds: a 100 by 40 control with its origin at zero accepts x
    // from -70 to 170 and y from -70 to 110.
    return bounds().insetBy(-kTouchMargin, -kTouchMargin).contains(touch.locationInView(this));
}

void Control::touchesBegan(const std::vector<Touch>& touches)
{
    if (!m_enabled || touches.empty()) {
        View::touchesBegan(touches);
        return;
    }
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    beginTracking(touches.front());
    sendActionsForControlEvents(TouchDown);
}

void Control::touchesMoved(const std::vector<Touch>& touches)
{
    if (!m_tracking || touches.empty()) {
        View::touchesMoved(touches);
        return;
    }
    bool inside = isInside(touches.front());
    unsigned events = inside ? TouchDragInside : TouchDragOutside;
    // Crossing the edge adds the enter or exit bit to the drag bit, and both go out in a single
    // send.
    if (inside != m_touchInside)
        events |= inside ? TouchDragEnter : TouchDragExit;
    m_touchInside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const std::vector<Touch>& touches)
{
    if (!m_tracking || touches.empty()) {
        View::touchesEnded(touches);
        return;
    }
    bool inside = isInside(touches.front());
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    // Taken before endTracking, which may itself send events whose actions release this control;
    // the members are still needed for the send that follows.
    auto keepAlive = shared_from_this();
    endTracking(touches.front(), inside);
    sendActionsForControlEvents(inside ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>& touches)
{
    if (!m_tracking) {
        View::touchesCancelled(touches);
        return;
    }
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

}  // namespace ui
