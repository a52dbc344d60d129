#pragma once
// A single tap: the finger goes up within a small distance of where it came
// down.

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<TapGestureRecognizer> make(Action action = {});

    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;

    // Movement in points that still counts as a tap.
    static constexpr double kAllowableMovement = 10;

protected:
    TapGestureRecognizer() = default;
};

}  // namespace ui
