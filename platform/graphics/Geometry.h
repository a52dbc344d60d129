#pragma once
// Points, sizes and rectangles in points (user units). The origin is at the
// top left and y grows downwards, as in the views.
//
// These three plain records travel together everywhere, so they share one
// header.

#include <iosfwd>

namespace cg {

struct Point {
    double x { 0 };
    double y { 0 };

    bool operator==(const Point&) const = default;
};

struct Size {
    double width { 0 };
    double height { 0 };

    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double width, double height) : origin { x, y }, size { width, height } {}

    // The edges of the standardized rectangle, so a negative size still
    // gives min <= max.
    double minX() const;
    double maxX() const;
    double midX() const { return (minX() + maxX()) / 2; }
    double minY() const;
    double maxY() const;
    double midY() const { return (minY() + maxY()) / 2; }
    double width() const { return maxX() - minX(); }
    double height() const { return maxY() - minY(); }
    Point mid() const { return { midX(), midY() }; }

    Rect standardized() const { return { minX(), minY(), width(), height() }; }
    bool isEmpty() const { return width() <= 0 || height() <= 0; }

    // Moves each edge inwards by dx, dy (outwards when negative). A rectangle
    // inset past its middle becomes empty at its centre.
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }

    // Empty rectangle (all zero) when the two do not overlap.
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect united(const Rect& other) const;

    // Half-open: the left and top edges are inside, the right and bottom not.
    bool contains(Point p) const;
    bool contains(const Rect& other) const;

    // The smallest rectangle with whole-number edges that holds this one.
    Rect integral() const;

    // Whether paint inside this rectangle leaves alone every pixel a clip to
    // `clip` covers only in part or not at all, `scale` pixels to a unit
    // (both in the same upright space): the clip would change none of its
    // pixels. `spill` pixels of antialiasing around the paint are allowed
    // for (none for a fill, whose coverage ends at its edges).
    bool staysInsidePixelsOf(const Rect& clip, double scale, int spill = 1) const;

    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream&, const Point&);
std::ostream& operator<<(std::ostream&, const Size&);
std::ostream& operator<<(std::ostream&, const Rect&);

}  // namespace cg
