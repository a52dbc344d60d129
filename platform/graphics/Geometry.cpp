/*
 * Works out edges, insets, overlaps and unions of rectangles, and prints the geometry types. The
 * calculations read edges through minX() to maxY(), which put them in order, so a negative size
 * behaves like the same area written with positive sizes.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace cg {

// Origin 10 with width -4 gives the edges 6 and 10.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }

Rect Rect::insetBy(double dx, double dy) const
{
    Rect r = standardized();
    double w = r.size.width - 2 * dx;
    double h = r.size.height - 2 * dy;
    // Insetting a 10 by 10 rectangle at the origin by 6 would leave -2, so it collapses to (5, 5).
    // One side going negative collapses both.
    if (w < 0 || h < 0)
        return { r.midX(), r.midY(), 0, 0 };
    return { r.origin.x + dx, r.origin.y + dy, w, h };
}

Rect Rect::intersection(const Rect& other) const
{
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    // Rectangles that only touch, such as 0 to 5 and 5 to 10, do not overlap.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool Rect::contains(Point p) const
{
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const
{
    return other.minX() >= minX() && other.maxX() <= maxX()
        && other.minY() >= minY() && other.maxY() <= maxY();
}

Rect Rect::united(const Rect& other) const
{
    // An empty rectangle's position is ignored, so a union can be built up from a default Rect.
    if (other.isEmpty())
        return standardized();
    if (isEmpty())
        return other.standardized();
    double x0 = std::min(minX(), other.minX());
    double y0 = std::min(minY(), other.minY());
    return { x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0 };
}

Rect Rect::integral() const
{
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    return { x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0 };
}

bool Rect::staysInsidePixelsOf(const Rect& clip, double scale, int spill) const
{
    // The clip's wholly covered pixels, and the paint's pixels rounded out.
    constexpr double kSlack = 1e-9;
    // At scale 2 a clip from 0.25 to 5 spans pixels 0.5 to 10, of which 1 to 10 are whole. The
    // slack keeps a rounding error such as 3.0000000001 from becoming 4.
    const double left = std::ceil(clip.minX() * scale - kSlack), right = std::floor(clip.maxX() * scale + kSlack);
    const double top = std::ceil(clip.minY() * scale - kSlack), bottom = std::floor(clip.maxY() * scale + kSlack);
    // Against that clip, paint from 0.5 to 4.5 spans pixels 1 to 9 and passes without spill; a
    // spill of 1 reaches pixel 0 and fails.
    return std::floor(minX() * scale) - spill >= left && std::ceil(maxX() * scale) + spill <= right
        && std::floor(minY() * scale) - spill >= top && std::ceil(maxY() * scale) + spill <= bottom;
}

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << '(' << p.x << ", " << p.y << ')'; }

std::ostream& operator<<(std::ostream& out, const Size& s) { return out << '(' << s.width << " x " << s.height << ')'; }

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << '(' << r.origin.x << ", " << r.origin.y << ", " << r.size.width << " x " << r.size.height << ')';
}

}  // namespace cg
