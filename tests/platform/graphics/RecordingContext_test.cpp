// The recording backend keeps what was drawn, in the context's points, with
// the state of the moment.
#include "platform/graphics/RecordingContext.h"

#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

using namespace cg;
using Kind = Operation::Kind;

// Strokes a dashed line, drops the dash, then strokes a second line, and reads both operations
// back only at the end. The first must therefore hold its own copy of the dash and not look at the
// context's current one.
TEST(RecordingContext, DashedGridLineKeepsColourWidthAndPhase)
{
    RecordingContext context;
    context.setStrokeColor(Color::white());
    context.setLineWidth(0.2);
    // The phase comes first: the line starts 2 into the first dash of 4, so its first painted
    // piece is only 2 long.
    context.setLineDash(2, { 4, 4 });
    context.moveTo(1, 56);
    context.lineTo(318, 56);
    context.strokePath();
    // An empty pattern turns dashing off. Colour and width are left alone, which is why the second
    // stroke is still white and 0.2 wide.
    context.setLineDash(0, {});
    context.moveTo(0, 0);
    context.lineTo(10, 0);
    context.strokePath();

    std::vector<Operation> strokes = context.operations(Kind::StrokePath);
    ASSERT_EQ(strokes.size(), 2u);
    const Operation& dashed = strokes[0];
    EXPECT_EQ(dashed.path.description(), "M 1 56 L 318 56");
    EXPECT_EQ(dashed.color(), Color::white());
    EXPECT_DOUBLE_EQ(dashed.state.lineWidth, 0.2);
    EXPECT_EQ(dashed.state.dash, (Dash { 2, { 4, 4 } }));
    EXPECT_TRUE(strokes[1].state.dash.isSolid());
    EXPECT_TRUE(context.path().isEmpty());  // stroking consumed the path

    // One line for each operation in drawing order. The dash and phase are written only when there
    // is a dash, so the solid line ends at its width.
    EXPECT_EQ(context.dump(), "StrokePath M 1 56 L 318 56 color=#ffffff width=0.2 dash=[4 4] phase=2\n"
                              "StrokePath M 0 0 L 10 0 color=#ffffff width=0.2\n");
}

TEST(RecordingContext, RectanglesAndPathsAreRecordedAfterTheTransform)
{
    RecordingContext context;
    // Translating before scaling maps x to 10 + 2x and y to 20 + 2y. In the opposite order the
    // offset would be doubled too, to (20, 40).
    context.translate(10, 20);
    context.scale(2, 2);
    context.setFillColor(Color::green());
    context.fillRect({ 1, 1, 3, 4 });
    context.setStrokeColor(Color::red());
    context.strokeRect({ 0, 0, 1, 1 });
    // The second rectangle lies inside the first, so under the even-odd rule it is a hole. It adds
    // nothing to the path's bounds.
    context.addRect({ 0, 0, 5, 5 });
    context.addRect({ 1, 1, 3, 3 });
    context.fillPath(FillRule::EvenOdd);
    context.clearRect({ 0, 0, 50, 50 });

    std::vector<Operation> ops = context.operations();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].kind, Kind::FillRect);
    // x is 10 + 2·1 = 12, y is 20 + 2·1 = 22, and the size 3 by 4 doubles to 6 by 8. The userRect
    // keeps the numbers the caller passed.
    EXPECT_EQ(ops[0].rect, Rect(12, 22, 6, 8));
    EXPECT_EQ(ops[0].userRect, Rect(1, 1, 3, 4));
    EXPECT_EQ(ops[0].color(), Color::green());
    EXPECT_EQ(ops[1].kind, Kind::StrokeRect);
    EXPECT_EQ(ops[1].color(), Color::red());
    EXPECT_EQ(ops[1].state.transform, (AffineTransform { 2, 0, 0, 2, 10, 20 }));
    EXPECT_EQ(ops[2].kind, Kind::FillPath);
    EXPECT_EQ(ops[2].fillRule, FillRule::EvenOdd);
    // For a path the rect is the box around it: the outer 5 by 5 rectangle, doubled and moved to
    // (10, 20).
    EXPECT_EQ(ops[2].rect, Rect(10, 20, 10, 10));
    EXPECT_EQ(ops[3].kind, Kind::ClearRect);
    EXPECT_EQ(ops[3].rect, Rect(10, 20, 100, 100));
}

// Yellow is set before save() and so belongs to the saved state. The width, alpha and transform
// are changed only after it, so the second stroke must show their defaults: 1, 1 and the identity.
TEST(RecordingContext, RestoreBringsBackTheSavedState)
{
    RecordingContext context;
    context.setStrokeColor(Color::yellow());
    context.save();
    context.setStrokeColor(Color::magenta());
    context.setLineWidth(3);
    context.translate(5, 5);
    context.setAlpha(0.5);
    context.strokeRect({ 0, 0, 1, 1 });
    context.restore();
    // If the extra call reset the state instead, the yellow checked below would be lost.
    context.restore();  // one too many: ignored
    context.strokeRect({ 0, 0, 1, 1 });

    std::vector<Operation> ops = context.operations();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].color(), Color::magenta());
    EXPECT_DOUBLE_EQ(ops[0].state.alpha, 0.5);
    EXPECT_EQ(ops[1].color(), Color::yellow());
    EXPECT_DOUBLE_EQ(ops[1].state.lineWidth, 1);
    EXPECT_DOUBLE_EQ(ops[1].state.alpha, 1);
    EXPECT_TRUE(ops[1].state.transform.isIdentity());
}

TEST(RecordingContext, UnusableDashesMeanASolidLine)
{
    // No lengths, lengths that add up to zero, a negative length, and one that is not a number.
    // NAN compares false with everything, so a check for negative lengths alone would let it pass.
    const std::vector<double> patterns[] = { {}, { 0, 0 }, { 4, -1 }, { NAN, 2 } };
    for (const std::vector<double>& lengths : patterns) {
        RecordingContext context;
        context.setLineDash(3, lengths);
        // The phase of 3 has to go as well, since a Dash with no lengths but a phase left over
        // would differ from Dash {}.
        EXPECT_EQ(context.state().dash, Dash {}) << testing::PrintToString(lengths);
    }
}

TEST(RecordingContext, TextKeepsItsFontColourAndMeasuredRect)
{
    RecordingContext context;
    context.setFillColor(Color::fromRGB(0xF5E87A));
    Font font = Font::boldSystemFont(14);
    Rect atPoint = context.drawText("High 1832.50", Point { 10, 5 }, font);
    // Given a box, drawText returns the rectangle the text takes up within it, while the
    // operation's userRect keeps the whole box.
    Rect centred = context.drawText("Low", Rect { 0, 40, 200, 30 }, font, LineBreakMode::TruncateTail, TextAlignment::Center);

    std::vector<Operation> texts = context.operations(Kind::DrawText);
    ASSERT_EQ(texts.size(), 2u);
    // Both layouts are dereferenced below, so the test has to stop here if either is missing.
    ASSERT_TRUE(texts[0].layout && texts[1].layout);
    EXPECT_EQ(texts[0].layout->text(), "High 1832.50");
    EXPECT_EQ(texts[0].layout->font(), font);
    EXPECT_EQ(texts[0].color(), Color::fromRGB(0xF5E87A));
    EXPECT_EQ(texts[0].rect, atPoint);
    EXPECT_EQ(atPoint.origin, (Point { 10, 5 }));
    EXPECT_EQ(atPoint.size, TextLayout::measure("High 1832.50", font));

    // Centred: the text's rectangle sits in the middle of the box.
    EXPECT_NEAR(centred.midX(), 100, 1);
    // Centring is horizontal only: the text stays at the top of the box.
    EXPECT_EQ(centred.origin.y, 40);
    EXPECT_EQ(texts[1].userRect, Rect(0, 40, 200, 30));
    EXPECT_EQ(texts[1].layout->alignment(), TextAlignment::Center);
}

// A clip asked for when reached is laid down (recorded) only before paint
// that may change a pixel it takes away: a fill covers nothing past its
// edges, text may put a pixel of antialiasing past its ink.
TEST(RecordingContext, AClipIsLaidDownOnlyBeforePaintThatMayPassIt)
{
    // Covers x from 10 to 90 and y from 10 to 40; the cases below are placed against these edges.
    const Rect clip { 10, 10, 80, 30 };
    struct Case {
        const char* name;
        std::function<void(Context&)> paint;
        bool laysClip;
    } cases[] = {
        { "fill on its edges", [&](Context& c) { c.fillRect(clip); }, false },
        { "nested clip on its edges, filled", [](Context& c) {
             // The inner clip shares the outer one's left, top and bottom edges, and the fill
             // matches the inner clip exactly. Neither clip takes anything away, so neither is
             // recorded.
             c.clipToRectIfReached({ 10, 10, 40, 30 });
             c.fillRect({ 10, 10, 40, 30 });
         }, false },
        { "text well inside", [](Context& c) { c.drawText("Agy", Point { 20, 14 }, Font::systemFont(12)); }, false },
        { "fill a point past its edge", [](Context& c) { c.fillRect({ 9, 10, 20, 20 }); }, true },
        { "text on its edge", [](Context& c) { c.drawText("Agy", Point { 10, 14 }, Font::systemFont(12)); }, true },
    };
    for (const Case& c : cases) {
        RecordingContext context;
        // The clip belongs to the saved state, so restore() ends it. One that was never needed by
        // then leaves no operation behind.
        context.save();
        context.clipToRectIfReached(clip);
        c.paint(context);
        context.restore();
        EXPECT_EQ(context.operations(Kind::Clip).size(), c.laysClip ? 1u : 0u) << c.name << "\n" << context.dump();
    }
}

// The circle spans 5 to 15 both ways. Doubling x alone gives 10 to 30, hence a left edge of 10, a
// width of 20 and a height still of 10.
TEST(RecordingContext, ArcsInAScaledContextBecomeEllipses)
{
    RecordingContext context;
    context.scale(2, 1);
    context.addArc({ 10, 10 }, 5, 0, 2 * std::numbers::pi, false);
    context.closePath();
    context.fillPath();
    // at() throws if nothing was recorded, where an index would read past the end.
    Rect box = context.operations().at(0).rect;
    EXPECT_NEAR(box.minX(), 10, 1e-9);
    EXPECT_NEAR(box.width(), 20, 1e-9);
    EXPECT_NEAR(box.height(), 10, 1e-9);
}
