// The value types under the drawing API: rectangles, transforms, colours and
// paths.
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace cg;

constexpr double pi = std::numbers::pi;

TEST(Rect, EdgesOfANegativeSizeAreStandardized)
{
    Rect r { 10, 20, -4, -6 };
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.midY(), 17);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
}

TEST(Rect, IntersectionInsetAndIntegral)
{
    struct Case {
        Rect a, b, expected;
    } cases[] = {
        { { 0, 0, 10, 10 }, { 5, 5, 10, 10 }, { 5, 5, 5, 5 } },
        { { 0, 0, 10, 10 }, { 2, 3, 4, 5 }, { 2, 3, 4, 5 } },
        { { 0, 0, 10, 10 }, { 10, 0, 5, 5 }, {} },  // touching edges share no area
        { { 0, 0, 10, 10 }, { 20, 20, 5, 5 }, {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersection(c.b), c.expected) << c.a << " and " << c.b;
        EXPECT_EQ(c.a.intersects(c.b), !c.expected.isEmpty());
    }

    EXPECT_EQ(Rect(0, 0, 10, 8).insetBy(2, 1), Rect(2, 1, 6, 6));
    EXPECT_EQ(Rect(0, 0, 10, 8).insetBy(-1, -1), Rect(-1, -1, 12, 10));
    EXPECT_TRUE(Rect(0, 0, 10, 8).insetBy(6, 0).isEmpty());

    EXPECT_EQ(Rect(0.5, 1.2, 2.3, 3.9).integral(), Rect(0, 1, 3, 5));
}

TEST(Rect, ContainsIsHalfOpen)
{
    Rect r { 0, 0, 10, 10 };
    EXPECT_TRUE(r.contains(Point { 0, 0 }));
    EXPECT_TRUE(r.contains(Point { 9.99, 9.99 }));
    EXPECT_FALSE(r.contains(Point { 10, 5 }));
    EXPECT_TRUE(r.contains(Rect { 0, 0, 10, 10 }));
    EXPECT_FALSE(r.contains(Rect { 5, 5, 10, 1 }));
}

TEST(AffineTransform, StepsComposeLikeAContextTransform)
{
    // Translate, then scale: user (1, 1) is scaled first, then moved.
    AffineTransform t = AffineTransform::identity().translated(10, 0).scaled(2, 2);
    EXPECT_EQ(t.apply(Point { 1, 1 }), (Point { 12, 2 }));

    // A quarter turn takes the x axis to the y axis (down the screen).
    Point turned = AffineTransform::rotation(pi / 2).apply(Point { 1, 0 });
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);

    AffineTransform a = AffineTransform::translation(3, 4);
    AffineTransform b = AffineTransform::scaling(2, 3);
    EXPECT_EQ(a.concat(b).apply(Point { 1, 1 }), b.apply(a.apply(Point { 1, 1 })));

    EXPECT_EQ(AffineTransform::scaling(2, 3).apply(Rect { 1, 1, 2, 2 }), Rect(2, 3, 4, 6));
    EXPECT_EQ(AffineTransform::translation(5, 5).apply(Size { 2, 3 }), (Size { 2, 3 }));
}

TEST(AffineTransform, InverseUndoesAndSquashedHasNone)
{
    AffineTransform t = AffineTransform::rotation(0.7).translated(3, -2).scaled(2, 0.5);
    std::optional<AffineTransform> inverse = t.inverted();
    ASSERT_TRUE(inverse);
    Point back = inverse->apply(t.apply(Point { 5, 7 }));
    EXPECT_NEAR(back.x, 5, 1e-9);
    EXPECT_NEAR(back.y, 7, 1e-9);

    EXPECT_FALSE(AffineTransform::scaling(0, 1).inverted());
    EXPECT_FALSE(AffineTransform::scaling(NAN, 1).inverted());
}

TEST(Color, PackedAndByteFormsAgree)
{
    EXPECT_EQ(Color::fromRGB(0xF5E87A), Color::fromRGB255(245, 232, 122));
    EXPECT_DOUBLE_EQ(Color::fromRGB(0xFFFF00).g(), 1.0);
    EXPECT_DOUBLE_EQ(Color::fromRGB(0xFFFF00).b(), 0.0);
    EXPECT_DOUBLE_EQ(Color::fromRGB(0x000000, 0.5).a(), 0.5);
    EXPECT_EQ(Color::fromRGB(0xFF00FF), Color::magenta());
    EXPECT_EQ(Color::fromRGB(0x00FFFF), Color::cyan());
    EXPECT_EQ(Color::clear().a(), 0);
    EXPECT_EQ(Color::fromRGB(0xF5E87A, 0.5).description(), "#f5e87a80");
}

TEST(Color, EqualityToleratesOneByteStep)
{
    EXPECT_EQ(Color::red(), Color(1 - 0.9 / 255, 0, 0));
    EXPECT_NE(Color::red(), Color(1 - 2.0 / 255, 0, 0));
    EXPECT_NE(Color::red(), Color::red().withAlpha(0.5));
    EXPECT_TRUE(Color::red().isNear(Color(0.9, 0, 0), 0.1));
}

TEST(Path, LinesNeedACurrentPointAndCloseReturnsToTheStart)
{
    Path p;
    p.lineTo({ 5, 5 });
    EXPECT_TRUE(p.isEmpty());
    p.moveTo({ 1, 2 });
    p.lineTo({ 3, 4 });
    p.close();
    EXPECT_EQ(p.description(), "M 1 2 L 3 4 Z");
    EXPECT_EQ(p.currentPoint(), (Point { 1, 2 }));
}

// Every curve point of an arc lies on its circle (within the cubic's error).
static void expectOnCircle(const Path& path, Point c, double r)
{
    for (const Path::Element& e : path.elements()) {
        if (e.type != Path::Element::Type::CurveTo)
            continue;
        EXPECT_NEAR(std::hypot(e.points[2].x - c.x, e.points[2].y - c.y), r, 1e-9);
    }
}

TEST(Path, ArcsFollowTheCircleInTheAskedDirection)
{
    Path circle;
    circle.addArc({ 50, 50 }, 10, 0, 2 * pi, false);
    expectOnCircle(circle, { 50, 50 }, 10);
    // Quarters meet at the extremes, where the control points stay on the
    // tangents: the box is the circle's.
    Rect box = circle.boundingBox();
    EXPECT_NEAR(box.minX(), 40, 1e-9);
    EXPECT_NEAR(box.maxY(), 60, 1e-9);
    EXPECT_NEAR(box.width(), 20, 1e-9);

    // From angle 0 to pi/2: growing angles pass below the centre (y down),
    // falling ones go round the other three quarters through the top.
    Path down, up;
    down.addArc({ 0, 0 }, 10, 0, pi / 2, false);
    up.addArc({ 0, 0 }, 10, 0, pi / 2, true);
    EXPECT_EQ(down.elements().size(), 2u);  // move + one quarter
    EXPECT_EQ(up.elements().size(), 4u);    // move + three quarters
    EXPECT_NEAR(up.elements()[1].points[2].y, -10, 1e-9);
    EXPECT_NEAR(down.currentPoint()->y, 10, 1e-9);

    // With a current point the arc joins it with a line.
    Path joined;
    joined.moveTo({ 0, 0 });
    joined.addArc({ 20, 0 }, 5, pi, 0, true);
    EXPECT_EQ(joined.elements()[1].type, Path::Element::Type::LineTo);
    EXPECT_NEAR(joined.elements()[1].points[0].x, 15, 1e-9);
}

TEST(Path, ArcToPointRoundsTheCorner)
{
    // Right along y = 0, then down x = 10: a corner of radius 4.
    Path p;
    p.moveTo({ 0, 0 });
    p.addArcToPoint({ 10, 0 }, { 10, 10 }, 4);
    ASSERT_GE(p.elements().size(), 3u);
    EXPECT_EQ(p.elements()[1].type, Path::Element::Type::LineTo);
    EXPECT_NEAR(p.elements()[1].points[0].x, 6, 1e-9);
    EXPECT_NEAR(p.currentPoint()->x, 10, 1e-9);
    EXPECT_NEAR(p.currentPoint()->y, 4, 1e-9);
    expectOnCircle(p, { 6, 4 }, 4);

    // Collinear points give a plain line to the corner point.
    Path straight;
    straight.moveTo({ 0, 0 });
    straight.addArcToPoint({ 10, 0 }, { 20, 0 }, 4);
    EXPECT_EQ(straight.description(), "M 0 0 L 10 0");
}

TEST(Path, ShapesAreMappedByTheGivenTransform)
{
    Path p;
    p.addRect({ 1, 1, 2, 2 }, AffineTransform::translation(10, 0).scaled(2, 2));
    EXPECT_EQ(p.description(), "M 12 2 L 16 2 L 16 6 L 12 6 Z");

    Path ellipse;
    ellipse.addArc({ 0, 0 }, 10, 0, 2 * pi, false, AffineTransform::scaling(2, 1));
    EXPECT_NEAR(ellipse.boundingBox().width(), 40, 1e-9);
    EXPECT_NEAR(ellipse.boundingBox().height(), 20, 1e-9);
}
