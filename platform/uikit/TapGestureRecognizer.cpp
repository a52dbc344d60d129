/*
 * Fails the tap once the finger is more than 10 points from its start, and ends it on a lift if it
 * is still possible.
 */
#include "platform/uikit/TapGestureRecognizer.h"

#include <cmath>

namespace ui {

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::make(Action action)
{
    std::shared_ptr<TapGestureRecognizer> recognizer(new TapGestureRecognizer);
    if (action)
        recognizer->addTarget(std::move(action));
    return recognizer;
}

void TapGestureRecognizer::touchMoved(const Touch& touch)
{
    double distance = std::hypot(touch.location.x - touch.startLocation.x, touch.location.y - touch.startLocation.y);
    if (state() == State::Possible && distance > kAllowableMovement)
        setState(State::Failed);
}

void TapGestureRecognizer::touchEnded(const Touch& touch)
{
    // The lift's own position counts too: too far off, it fails here and never ends.
    touchMoved(touch);
    if (state() == State::Possible)
        setState(State::Ended);
}

}  // namespace ui
