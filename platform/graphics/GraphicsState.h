#pragma once
// The drawing parameters a context saves and restores: transform, colours,
// line style and alpha.

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"

#include <vector>

namespace cg {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { NonZero, EvenOdd };

struct Dash {
    double phase { 0 };
    std::vector<double> lengths;  // empty: a solid line

    bool isSolid() const { return lengths.empty(); }
    bool operator==(const Dash&) const = default;
};

struct GraphicsState {
    AffineTransform transform;  // user space -> the context's points
    Color strokeColor { Color::black() };
    Color fillColor { Color::black() };
    double lineWidth { 1 };
    LineCap lineCap { LineCap::Butt };
    LineJoin lineJoin { LineJoin::Miter };
    Dash dash;
    double alpha { 1 };
};

}  // namespace cg
