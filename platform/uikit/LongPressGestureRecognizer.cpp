/*
 * Decides between a long press and a failed one by running a single delayed callback against the
 * finger's movement and lift. touchBegan arms the timer, and whichever comes first while the state
 * is Possible settles the outcome: the callback gives Began, a large move or a lift gives Failed.
 * The timer id is shared by all these paths, with 0 meaning that none is pending.
 */
#include "platform/uikit/LongPressGestureRecognizer.h"

#include "platform/foundation/Clock.h"

#include <cmath>

namespace ui {

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::make(Action action)
{
    std::shared_ptr<LongPressGestureRecognizer> recognizer(new LongPressGestureRecognizer);
    if (action)
        recognizer->addTarget(std::move(action));
    return recognizer;
}

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    cancelTimer();
}

void LongPressGestureRecognizer::touchBegan(const Touch&)
{
    cancelTimer();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // The callback holds only a weak pointer, so a pending timer does not keep the recognizer
    // alive.
    m_timer = ns::performAfterDelay(m_minimumPressDuration, [weak] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self)
            return;
        // This timer has fired, so its id is cleared before cancelTimer could use it again.
        self->m_timer = 0;
        if (self->state() == State::Possible)
            self->setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchMoved(const Touch& touch)
{
    // Straight-line distance from the start, not path length: with the default limit of 10, an
    // offset of (6, 8) gives exactly 10 and passes.
    double distance = std::hypot(touch.location.x - touch.startLocation.x, touch.location.y - touch.startLocation.y);
    if (state() == State::Possible && distance > m_allowableMovement) {
        cancelTimer();
        setState(State::Failed);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchEnded(const Touch&)
{
    cancelTimer();
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible)
        setState(State::Failed);
}

void LongPressGestureRecognizer::didReset()
{
    cancelTimer();
}

void LongPressGestureRecognizer::cancelTimer()
{
    if (m_timer)
        ns::RunLoop::main().cancelTimer(m_timer);
    m_timer = 0;
}

}  // namespace ui
