/*
 * Turns a drawing operation into one line of text and picks the colour that applies to it.
 * description writes the kind's name, then its geometry, then the parts of the state that matter
 * to that kind, leaving out a solid dash and an alpha of 1.
 */
#include "platform/graphics/Operation.h"

#include <sstream>

namespace cg {

const char* Operation::kindName(Kind kind)
{
    switch (kind) {
    case Kind::StrokePath: return "StrokePath";
    case Kind::FillPath: return "FillPath";
    case Kind::StrokeRect: return "StrokeRect";
    case Kind::FillRect: return "FillRect";
    case Kind::ClearRect: return "ClearRect";
    case Kind::Clip: return "Clip";
    case Kind::DrawImage: return "DrawImage";
    case Kind::DrawText: return "DrawText";
    }
    // Reached when kind holds a value outside the enumeration, as a cast could produce.
    return "?";
}

Color Operation::color() const
{
    // Clips, clears and images get the fill colour too, so description leaves the colour out for
    // them.
    return kind == Kind::StrokePath || kind == Kind::StrokeRect ? state.strokeColor : state.fillColor;
}

std::string Operation::description() const
{
    std::ostringstream out;
    out << kindName(kind);
    switch (kind) {
    case Kind::StrokePath:
    case Kind::FillPath:
    case Kind::Clip: out << ' ' << path.description(); break;
    case Kind::DrawText:
        // Text without a layout still prints its rectangle.
        if (layout)
            out << " \"" << layout->text() << "\" " << layout->font().description();
        out << ' ' << rect;
        break;
    case Kind::DrawImage: out << ' ' << rect << " image=" << image.pixelWidth() << 'x' << image.pixelHeight(); break;
    default: out << ' ' << rect;
    }
    // A FillRect shows no rule: both rules fill a plain rectangle alike.
    if (fillRule == FillRule::EvenOdd && (kind == Kind::FillPath || kind == Kind::Clip))
        out << " even-odd";
    if (kind != Kind::Clip && kind != Kind::ClearRect && kind != Kind::DrawImage)
        out << " color=" << color();
    if (kind == Kind::StrokePath || kind == Kind::StrokeRect) {
        out << " width=" << state.lineWidth;
        if (!state.dash.isSolid()) {
            out << " dash=[";
            for (std::size_t i = 0; i < state.dash.lengths.size(); ++i)
                out << (i ? " " : "") << state.dash.lengths[i];
            out << "] phase=" << state.dash.phase;
        }
    }
    if (state.alpha != 1)
        out << " alpha=" << state.alpha;
    return out.str();
}

}  // namespace cg
