#pragma once
// One finger on the screen, as the window delivers it: where it is now and
// where it was, in window coordinates, and the view it started on.

#include "platform/graphics/Geometry.h"

namespace ui {

class View;
class Window;

struct Touch {
    enum class Phase { Began, Moved, Ended, Cancelled };

    Phase phase { Phase::Began };
    cg::Point location;          // in the window
    cg::Point previousLocation;  // in the window
    cg::Point startLocation;     // in the window, where the finger came down
    double timestamp { 0 };      // monotonic seconds of the installed clock
    Window* window { nullptr };
    View* view { nullptr };  // the view the touch began on

    // In `view`'s bounds coordinates; null means the window's.
    cg::Point locationInView(const View* view) const;
    cg::Point previousLocationInView(const View* view) const;
};

}  // namespace ui
