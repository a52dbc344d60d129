#pragma once
// A drag: Began once the finger has moved a few points, Changed on every
// move, Ended when it lifts. The translation counts from where the finger
// came down.

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PanGestureRecognizer> make(Action action = {});

    // Movement since the finger came down (or since setTranslation).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second over the last move; zero when no time passed.
    Point velocityInView(const View* view) const { return m_velocity; }

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;

    static constexpr double kHysteresis = 10;

protected:
    PanGestureRecognizer() = default;

private:
    Point m_anchor;  // window point that counts as no translation
    Point m_velocity;
    double m_lastTime { 0 };
};

}  // namespace ui
