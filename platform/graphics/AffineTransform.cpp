/*
 * Computes with six doubles standing for a 3 x 3 matrix whose third column is fixed at 0, 0, 1.
 */
#include "platform/graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace cg {

AffineTransform AffineTransform::rotation(double angle)
{
    double s = std::sin(angle);
    double co = std::cos(angle);
    return { co, s, -s, co, 0, 0 };
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const
{
    // Order matters: scaling by 2 and then translating by 5 gives tx = 5, while the reverse gives
    // tx = 5 * 2 = 10.
    return {
        a * t.a + b * t.c,
        a * t.b + b * t.d,
        c * t.a + d * t.c,
        c * t.b + d * t.d,
        tx * t.a + ty * t.c + t.tx,
        tx * t.b + ty * t.d + t.ty,
    };
}

std::optional<AffineTransform> AffineTransform::inverted() const
{
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det) || !std::isfinite(tx) || !std::isfinite(ty))
        return std::nullopt;
    // For a scale of 2 with tx = 10, det is 4, the new scale is 2 / 4 = 0.5 and the new tx is -20
    // / 4 = -5.
    return AffineTransform {
        d / det,
        -b / det,
        -c / det,
        a / det,
        (c * ty - d * tx) / det,
        (b * tx - a * ty) / det,
    };
}

Rect AffineTransform::apply(const Rect& r) const
{
    Point corners[] = { apply(Point { r.minX(), r.minY() }), apply(Point { r.maxX(), r.minY() }),
        apply(Point { r.minX(), r.maxY() }), apply(Point { r.maxX(), r.maxY() }) };
    // A rotation or negative scale can make any corner the smallest, so all are compared: x from 2
    // to 5 scaled by -1 gives x0 = -5 and width 3.
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

std::ostream& operator<<(std::ostream& out, const AffineTransform& t)
{
    return out << '[' << t.a << ' ' << t.b << ' ' << t.c << ' ' << t.d << ' ' << t.tx << ' ' << t.ty << ']';
}

}  // namespace cg
