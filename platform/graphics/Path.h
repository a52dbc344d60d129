#pragma once
// A path of lines and cubic curves. Arcs become curves as they are added, so
// a path keeps its exact shape under any affine transform.

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Geometry.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace cg {

class Path {
public:
    struct Element {
        enum class Type { MoveTo, LineTo, CurveTo, Close };
        Type type { Type::MoveTo };
        // MoveTo and LineTo use points[0]; CurveTo: control 1, control 2, end.
        std::array<Point, 3> points {};

        bool operator==(const Element&) const = default;
    };

    void moveTo(Point p);
    // Without a current point these add nothing, as on the platform.
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void close();

    // The shapes below are laid out in a user space that `transform` maps
    // into the path's space, so a context's scaled transform makes an arc
    // an ellipse.

    // A closed subpath: top left, top right, bottom right, bottom left.
    void addRect(const Rect& r, const AffineTransform& transform = {});
    // Angles in radians. clockwise has the platform's meaning: false goes
    // from start to end with growing angles (clockwise on a y-down screen).
    // Joins the current point to the arc's start with a line.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
        const AffineTransform& transform = {});
    // A corner arc of the radius tangent to the lines (current point -> p1)
    // and (p1 -> p2), after a line to its first tangent point. Collinear
    // points or a zero radius give a line to p1.
    void addArcToPoint(Point p1, Point p2, double radius, const AffineTransform& transform = {});

    bool isEmpty() const { return m_elements.empty(); }
    std::optional<Point> currentPoint() const { return m_current; }
    const std::vector<Element>& elements() const { return m_elements; }

    // Bounds of every point, control points included; empty for no points.
    Rect boundingBox() const;

    // "M 1 2 L 3 4 C 5 6 7 8 9 10 Z".
    std::string description() const;

    bool operator==(const Path& other) const { return m_elements == other.m_elements; }

private:
    std::vector<Element> m_elements;
    std::optional<Point> m_current;
    Point m_subpathStart;
};

}  // namespace cg
