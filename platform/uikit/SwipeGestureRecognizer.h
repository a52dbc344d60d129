#pragma once
// A quick stroke in one of the allowed directions: recognized once the
// finger has travelled far enough along the direction and not too far
// across it.

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction : unsigned { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };

    static std::shared_ptr<SwipeGestureRecognizer> make(unsigned directions = Right, Action action = {});

    unsigned direction() const { return m_directions; }
    void setDirection(unsigned directions) { m_directions = directions; }

    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;

    static constexpr double kMinimumDistance = 50;

protected:
    SwipeGestureRecognizer() = default;

private:
    unsigned m_directions { Right };
};

}  // namespace ui
