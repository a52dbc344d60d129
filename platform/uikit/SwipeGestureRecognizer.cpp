/*
 * Judges a stroke by the straight line from the touch's start to its present place, on each move
 * while the state is Possible. The longer axis gives the direction, and the stroke ends as Ended,
 * or as Failed when it strays or goes a way that is not allowed.
 */
#include "platform/uikit/SwipeGestureRecognizer.h"

#include <cmath>

namespace ui {

std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::make(unsigned directions, Action action)
{
    std::shared_ptr<SwipeGestureRecognizer> recognizer(new SwipeGestureRecognizer);
    recognizer->setDirection(directions);
    if (action)
        recognizer->addTarget(std::move(action));
    return recognizer;
}

void SwipeGestureRecognizer::touchMoved(const Touch& touch)
{
    if (state() != State::Possible)
        return;
    double dx = touch.location.x - touch.startLocation.x;
    double dy = touch.location.y - touch.startLocation.y;
    bool horizontal = std::abs(dx) >= std::abs(dy);
    double along = horizontal ? std::abs(dx) : std::abs(dy);
    // A move of 60 right and 20 down gives 60 along and 20 across, within half of 60, so it counts
    // as Right.
    double across = horizontal ? std::abs(dy) : std::abs(dx);
    unsigned direction = horizontal ? (dx > 0 ? Right : Left) : (dy > 0 ? Down : Up);
    // A stroke that wanders off its line is not a swipe.
    if (across > along / 2 && across > 10) {
        setState(State::Failed);
        return;
    }
    if (along >= kMinimumDistance)
        setState((m_directions & direction) ? State::Ended : State::Failed);
}

void SwipeGestureRecognizer::touchEnded(const Touch& touch)
{
    // The lift may add the missing distance, so it is judged as a move first; a stroke still too
    // short then fails.
    touchMoved(touch);
    if (state() == State::Possible)
        setState(State::Failed);
}

}  // namespace ui
