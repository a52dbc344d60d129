#pragma once
// One drawing operation as a context performs it: what to draw, where, and
// the graphics state at that moment. Geometry is in the context's points,
// after the current transform; the state keeps the transform for the line
// width, dash and text that it scales.

#include "platform/graphics/GraphicsState.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"

#include <optional>
#include <string>

namespace cg {

struct Operation {
    enum class Kind { StrokePath, FillPath, StrokeRect, FillRect, ClearRect, Clip, DrawImage, DrawText };

    Kind kind { Kind::StrokePath };
    // The stroked, filled or clipping path; for the rectangle kinds the
    // rectangle's outline.
    Path path;
    // The bounds of the path, image or laid-out text.
    Rect rect;
    // The rectangle handed to the call, before the transform: the rectangle
    // kinds, the image's rectangle, the text's box (zero size for text drawn
    // at a point).
    Rect userRect;
    FillRule fillRule { FillRule::NonZero };
    GraphicsState state;

    // The text as laid out for this context, which paints it; it keeps the
    // text, font, line break mode and alignment it was made from.
    std::optional<TextLayout> layout;
    Image image;

    // The stroke colour of a stroke, the fill colour of anything else.
    Color color() const;
    // One line, e.g. "StrokePath M 0 10 L 100 10 color=#ffffff width=0.2 dash=[4 4] phase=2".
    std::string description() const;
    static const char* kindName(Kind kind);
};

}  // namespace cg
