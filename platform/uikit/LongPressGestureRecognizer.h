#pragma once
// A press held still for a minimum time (on the main run loop's clock):
// Began when the time is up, Changed as the finger moves, Ended when it
// lifts. Moving too far before the time is up fails it.

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/GestureRecognizer.h"

namespace ui {

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<LongPressGestureRecognizer> make(Action action = {});
    ~LongPressGestureRecognizer() override;

    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;

protected:
    LongPressGestureRecognizer() = default;
    void didReset() override;

private:
    void cancelTimer();

    double m_minimumPressDuration { 0.5 };
    double m_allowableMovement { 10 };
    ns::RunLoop::TimerId m_timer { 0 };
};

}  // namespace ui
