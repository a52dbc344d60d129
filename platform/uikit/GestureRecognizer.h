#pragma once
// The base of gesture recognizers: a state machine fed with one finger's
// touches by the window, and target-actions called as the state changes.
//
// Discrete gestures (tap, swipe) go from Possible to Ended once; continuous
// ones (long press, pan) go Began, Changed..., Ended or Cancelled. Actions run
// on every change but to Failed. When a recognizer leaves Possible, the
// window fails the others of the same touch and, with cancelsTouchesInView,
// cancels the touch in the view, as on the platform.

#include "platform/uikit/Geometry.h"
#include "platform/uikit/Touch.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;
class Window;

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer& recognizer)>;

    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addTarget(Action action) { m_actions.push_back(std::move(action)); }
    // A method of an object that may go away first: then nothing is called.
    template <typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(GestureRecognizer&))
    {
        std::weak_ptr<T> weak = target;
        addTarget([weak, method](GestureRecognizer& r) {
            if (auto t = weak.lock())
                ((*t).*method)(r);
        });
    }

    State state() const { return m_state; }
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    // Where the touch is now, in `view`'s bounds (null: the window).
    Point locationInView(const View* view) const;

    // Asked when the gesture is about to begin; answering false fails it.
    std::function<bool(GestureRecognizer&)> shouldBegin;

    // Touch delivery (the window calls these).
    virtual void touchBegan(const Touch& touch) {}
    virtual void touchMoved(const Touch& touch) {}
    virtual void touchEnded(const Touch& touch) {}
    virtual void touchCancelled(const Touch& touch);
    // Back to Possible once the touch is over.
    void reset();

protected:
    GestureRecognizer() = default;

    void setState(State state);
    virtual void didReset() {}
    const Touch& lastTouch() const { return m_touch; }

private:
    friend class View;
    friend class Window;

    View* m_view { nullptr };
    std::vector<Action> m_actions;
    State m_state { State::Possible };
    bool m_enabled { true };
    bool m_cancelsTouchesInView { true };
    Touch m_touch;
    // Set by the window while it feeds this recognizer a touch.
    std::function<void(GestureRecognizer&)> m_onRecognized;
};

}  // namespace ui
