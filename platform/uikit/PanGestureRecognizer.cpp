/*
 * Tracks a drag through an anchor point and the recognizer's state. touchBegan sets the anchor,
 * touchMoved updates the velocity and moves the state on, and a translation is the last touch
 * measured from the anchor.
 */
#include "platform/uikit/PanGestureRecognizer.h"

#include <cmath>

namespace ui {

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::make(Action action)
{
    std::shared_ptr<PanGestureRecognizer> recognizer(new PanGestureRecognizer);
    if (action)
        recognizer->addTarget(std::move(action));
    return recognizer;
}

Point PanGestureRecognizer::translationInView(const View*) const
{
    const Touch& touch = lastTouch();
    return { touch.location.x - m_anchor.x, touch.location.y - m_anchor.y };
}

void PanGestureRecognizer::setTranslation(Point translation, const View*)
{
    const Touch& touch = lastTouch();
    // With the finger at x 130, a translation of 10 puts the anchor at 120, so a move to 135 then
    // reads 15.
    m_anchor = { touch.location.x - translation.x, touch.location.y - translation.y };
}

void PanGestureRecognizer::touchBegan(const Touch& touch)
{
    m_anchor = touch.location;
    m_velocity = {};
    m_lastTime = touch.timestamp;
}

void PanGestureRecognizer::touchMoved(const Touch& touch)
{
    double dt = touch.timestamp - m_lastTime;
    m_velocity = dt > 0 ? Point { (touch.location.x - touch.previousLocation.x) / dt,
                              (touch.location.y - touch.previousLocation.y) / dt }
                        : Point {};
    m_lastTime = touch.timestamp;
    if (state() == State::Possible) {
        double distance = std::hypot(touch.location.x - m_anchor.x, touch.location.y - m_anchor.y);
        // A move by 6 and 8 is exactly 10 and stays Possible. The anchor is not moved on Began, so
        // the first translation includes this distance.
        if (distance > kHysteresis)
            setState(State::Began);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchEnded(const Touch& touch)
{
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible)
        setState(State::Failed);
}

}  // namespace ui
