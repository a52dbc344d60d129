/*
 * Builds a list of move, line, curve and close elements, with every shape reduced to those four.
 * Rectangles and arcs are worked out in the caller's space and each resulting point is transformed
 * before it is stored, while the current point is kept already transformed. Drawing needs a moveTo
 * first, or an arc or rectangle, which start a subpath themselves.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace cg {

using Type = Path::Element::Type;

void Path::moveTo(Point p)
{
    m_elements.push_back({ Type::MoveTo, { p } });
    m_current = p;
    m_subpathStart = p;
}

void Path::lineTo(Point p)
{
    if (!m_current)
        return;
    m_elements.push_back({ Type::LineTo, { p } });
    m_current = p;
}

void Path::curveTo(Point control1, Point control2, Point end)
{
    if (!m_current)
        return;
    m_elements.push_back({ Type::CurveTo, { control1, control2, end } });
    m_current = end;
}

void Path::close()
{
    if (!m_current)
        return;
    m_elements.push_back({ Type::Close, {} });
    // The current point goes back to the subpath's start, so a line added after a close continues
    // from there without a new moveTo.
    m_current = m_subpathStart;
}

void Path::addRect(const Rect& r, const AffineTransform& t)
{
    // Most paths are one rectangle: one allocation instead of four.
    if (m_elements.empty())
        m_elements.reserve(5);
    moveTo(t.apply(Point { r.origin.x, r.origin.y }));
    lineTo(t.apply(Point { r.origin.x + r.size.width, r.origin.y }));
    lineTo(t.apply(Point { r.origin.x + r.size.width, r.origin.y + r.size.height }));
    lineTo(t.apply(Point { r.origin.x, r.origin.y + r.size.height }));
    close();
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise, const AffineTransform& t)
{
    constexpr double turn = 2 * std::numbers::pi;
    // With clockwise false, 0 to -pi/2 becomes a sweep of 3pi/2, and 0 to 5pi is cut to one full
    // circle. An infinite or NaN sweep skips the folding and later yields no curves, only the
    // start point.
    double sweep = endAngle - startAngle;
    if (std::isfinite(sweep)) {
        // Fold the sweep into one turn in the requested direction.
        if (clockwise)
            sweep = sweep > 0 ? std::fmod(sweep, turn) - turn : std::max(sweep, -turn);
        else
            sweep = sweep < 0 ? std::fmod(sweep, turn) + turn : std::min(sweep, turn);
    }

    auto at = [&](double angle) { return Point { center.x + radius * std::cos(angle), center.y + radius * std::sin(angle) }; };
    Point start = t.apply(at(startAngle));
    if (m_current)
        lineTo(start);
    else
        moveTo(start);

    // Quarter turns or less per curve keep the cubic within 0.03% of the
    // circle.
    int pieces = std::isfinite(sweep) ? static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)) : 0;
    // The small subtraction above keeps rounding from adding a piece: a full turn gives four, not
    // five. A zero sweep gives none, and the test avoids dividing by zero.
    double step = pieces > 0 ? sweep / pieces : 0;
    // Handle length along the tangent, about 0.5523 for a quarter turn of radius 1. It takes the
    // sign of the step, so the handles also point the right way when angles fall.
    double k = 4.0 / 3 * std::tan(step / 4) * radius;
    for (int i = 0; i < pieces; ++i) {
        double a0 = startAngle + step * i;
        double a1 = a0 + step;
        Point p0 = at(a0);
        Point p3 = at(a1);
        curveTo(t.apply(Point { p0.x - k * std::sin(a0), p0.y + k * std::cos(a0) }),
            t.apply(Point { p3.x + k * std::sin(a1), p3.y - k * std::cos(a1) }), t.apply(p3));
    }
}

void Path::addArcToPoint(Point p1, Point p2, double radius, const AffineTransform& t)
{
    std::optional<AffineTransform> inverse = t.inverted();
    if (!m_current || !inverse)
        return;
    // The current point is in path space, so it is taken back to user space, where the corner's
    // arc is a true circle.
    Point p0 = inverse->apply(*m_current);
    double ux = p0.x - p1.x, uy = p0.y - p1.y;
    double vx = p2.x - p1.x, vy = p2.y - p1.y;
    double ul = std::hypot(ux, uy), vl = std::hypot(vx, vy);
    double cross = ux * vy - uy * vx;
    if (radius <= 0 || ul == 0 || vl == 0 || std::abs(cross) < 1e-12 * ul * vl) {
        lineTo(t.apply(p1));
        return;
    }
    ux /= ul, uy /= ul, vx /= vl, vy /= vl;
    // Rounding can push the dot product just past 1, where acos would give NaN.
    double angle = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0));  // between the two legs
    double tangent = radius / std::tan(angle / 2);
    double toCenter = radius / std::sin(angle / 2);
    double bx = ux + vx, by = uy + vy;
    double bl = std::hypot(bx, by);
    // The centre lies on the bisector of the legs. From (10, 0) round (0, 0) towards (0, 10) with
    // radius 2, the tangent length is 2, the centre (2, 2) and the tangent points (2, 0) and (0,
    // 2).
    Point center { p1.x + bx / bl * toCenter, p1.y + by / bl * toCenter };
    Point t1 { p1.x + ux * tangent, p1.y + uy * tangent };
    Point t2 { p1.x + vx * tangent, p1.y + vy * tangent };
    // Turning left of the way in (cross > 0 here) runs the arc with falling
    // angles.
    addArc(center, radius, std::atan2(t1.y - center.y, t1.x - center.x), std::atan2(t2.y - center.y, t2.x - center.x),
        cross > 0, t);
}

Rect Path::boundingBox() const
{
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Element& e : m_elements) {
        int count = e.type == Type::Close ? 0 : e.type == Type::CurveTo ? 3 : 1;
        for (int i = 0; i < count; ++i) {
            const Point& p = e.points[i];
            // The first point seeds the box, so the origin is not drawn into it.
            x0 = any ? std::min(x0, p.x) : p.x;
            y0 = any ? std::min(y0, p.y) : p.y;
            x1 = any ? std::max(x1, p.x) : p.x;
            y1 = any ? std::max(y1, p.y) : p.y;
            any = true;
        }
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

std::string Path::description() const
{
    // The stream's default six significant digits apply, so close but different paths can give the
    // same text.
    std::ostringstream out;
    for (const Element& e : m_elements) {
        if (out.tellp() > 0)
            out << ' ';
        switch (e.type) {
        case Type::MoveTo: out << "M " << e.points[0].x << ' ' << e.points[0].y; break;
        case Type::LineTo: out << "L " << e.points[0].x << ' ' << e.points[0].y; break;
        case Type::CurveTo:
            out << "C";
            for (const Point& p : e.points)
                out << ' ' << p.x << ' ' << p.y;
            break;
        case Type::Close: out << 'Z'; break;
        }
    }
    return out.str();
}

}  // namespace cg
