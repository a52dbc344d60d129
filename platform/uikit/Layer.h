#pragma once
// The few layer properties screens set on a view: rounded corners, a border,
// and clipping of the subviews to the (rounded) bounds.

#include "platform/graphics/Color.h"

namespace ui {

struct Layer {
    double cornerRadius { 0 };
    double borderWidth { 0 };
    cg::Color borderColor { cg::Color::black() };
    bool masksToBounds { false };  // the same switch as View::clipsToBounds
};

}  // namespace ui
