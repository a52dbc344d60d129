#pragma once
// The caret of a text being edited, in web fields and native ones alike: a
// thin bar where typing goes. It does not blink, so a frame shows it as the
// last key left it and no timer runs for it.

#include "platform/uikit/Geometry.h"

namespace cg {
class Context;
}

namespace ui {

class TextCaret {
public:
    static constexpr double kWidth = 1.5;

    // The caret at `x` on a line from `top`, `height` tall.
    static Rect at(double x, double top, double height) { return { x, top, kWidth, height }; }
    static Color color();
    static void draw(cg::Context& context, const Rect& caret);
};

}  // namespace ui
