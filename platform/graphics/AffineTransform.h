#pragma once
// A 2-D affine transform in the platform's row-vector form:
//   x' = a*x + c*y + tx,   y' = b*x + d*y + ty.
// Composition reads left to right: t1.concat(t2) applies t1 first, then t2.

#include "platform/graphics/Geometry.h"

#include <iosfwd>
#include <optional>

namespace cg {

struct AffineTransform {
    double a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty) { return { 1, 0, 0, 1, tx, ty }; }
    static AffineTransform scaling(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    // Angle in radians; with y pointing down a positive angle turns clockwise
    // on screen.
    static AffineTransform rotation(double angle);

    // Each of these first moves by the new step, then applies this transform,
    // which is what translating or scaling a context's transform means.
    AffineTransform translated(double tx, double ty) const { return translation(tx, ty).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return scaling(sx, sy).concat(*this); }
    AffineTransform rotated(double angle) const { return rotation(angle).concat(*this); }

    AffineTransform concat(const AffineTransform& then) const;
    // None when the transform squashes the plane (or holds a non-finite value).
    std::optional<AffineTransform> inverted() const;

    Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    // Sizes are vectors: no translation.
    Size apply(Size s) const { return { a * s.width + c * s.height, b * s.width + d * s.height }; }
    // The bounding box of the transformed corners.
    Rect apply(const Rect& r) const;

    bool isIdentity() const { return *this == AffineTransform {}; }
    bool operator==(const AffineTransform&) const = default;
};

std::ostream& operator<<(std::ostream&, const AffineTransform&);

}  // namespace cg
