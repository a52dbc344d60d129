#include "platform/uikit/GestureRecognizer.h"

#include "platform/uikit/View.h"

namespace ui {

GestureRecognizer::~GestureRecognizer() = default;

Point GestureRecognizer::locationInView(const View* view) const
{
    return m_touch.locationInView(view);
}

void GestureRecognizer::touchCancelled(const Touch&)
{
    if (m_state == State::Began || m_state == State::Changed)
        setState(State::Cancelled);
    else if (m_state == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::reset()
{
    m_state = State::Possible;
    m_onRecognized = nullptr;
    didReset();
}

void GestureRecognizer::setState(State state)
{
    bool recognizing = m_state == State::Possible && (state == State::Began || state == State::Ended);
    if (recognizing && shouldBegin && !shouldBegin(*this))
        state = State::Failed;
    m_state = state;
    if (state == State::Failed || state == State::Possible)
        return;
    // The window settles the other recognizers and the view first, and the
    // actions may then run code that removes this recognizer.
    auto keepAlive = shared_from_this();
    if (recognizing && m_onRecognized)
        m_onRecognized(*this);
    auto actions = m_actions;
    for (auto& action : actions)
        action(*this);
}

}  // namespace ui
