// A view's transform: where it is drawn, where touches land, and its
// animation on the main loop's virtual clock.
#include "platform/foundation/Clock.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/AnimationTimeline.h"
#include "platform/uikit/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ui;

namespace {

// The box of the pixels of exactly that colour (points at scale 1).
Rect boxOf(const cg::RasterContext& context, Size size, const Color& color)
{
    // The minimums start too high and the maximums at -1, so the first matching pixel sets all
    // four; if nothing matches, x1 is still -1.
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    // Each pixel is sampled at its centre, half a point in, so a point never falls on the border
    // between two pixels.
    for (int y = 0; y < int(size.height); ++y)
        for (int x = 0; x < int(size.width); ++x)
            if (context.colorAt({ x + 0.5, y + 0.5 }) == color) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // The bounds are inclusive pixel indexes, hence the + 1: columns 20 to 59 make a width of 40.
    // A colour that is nowhere gives an empty Rect.
    return x1 < 0 ? Rect {} : Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Reads the transform the view is drawn with at this moment. While an animation runs it differs
// from transform(), which already holds the end state.
double scaleOf(const View& view) { return view.presentationTransform().a; }

}  // namespace

TEST(ViewTransform, DrawsTheViewAndItsSubviewsTransformedAboutItsCentre)
{
    // The panel's centre is (40, 40) in the root and stays put under scaling. At "half" the
    // panel's corner, 20 from the centre, comes to 10 from it, so the box starts at 30; at
    // "shorter" the height is 40 * 0.8 = 32 and the top 40 - 16 = 24. The badge takes the same
    // transform as a subview: 20 x 10 becomes 10 x 5, or 20 x 8.
    const struct {
        const char* name;
        AffineTransform transform;
        Rect panel;  // where the red view shows
        Rect badge;  // and its blue subview at (0, 0, 20, 10)
    } cases[] = {
        { "identity", AffineTransform::identity(), { 20, 20, 40, 40 }, { 20, 20, 20, 10 } },
        { "half", AffineTransform::scaling(0.5, 0.5), { 30, 30, 20, 20 }, { 30, 30, 10, 5 } },
        { "shorter", AffineTransform::scaling(1, 0.8), { 20, 24, 40, 32 }, { 20, 24, 20, 8 } },
        { "moved", AffineTransform::translation(10, -5), { 30, 15, 40, 40 }, { 30, 15, 20, 10 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<View>(Rect { 0, 0, 80, 80 });
        root->setBackgroundColor(Color::white());
        auto panel = std::make_shared<View>(Rect { 20, 20, 40, 40 });
        panel->setBackgroundColor(Color::red());
        auto badge = std::make_shared<View>(Rect { 0, 0, 20, 10 });
        badge->setBackgroundColor(Color::blue());
        panel->addSubview(badge);
        root->addSubview(panel);
        panel->setTransform(c.transform);
        EXPECT_EQ(panel->frame(), (Rect { 20, 20, 40, 40 })) << "the frame stays the untransformed one";

        auto context = cg::RasterContext::make({ 80, 80 }, 1);
        ASSERT_TRUE(context);
        root->drawHierarchy(*context);
        // The badge paints over the panel's upper left corner, so the blue pixels are counted in
        // with the red ones.
        Rect red = boxOf(*context, { 80, 80 }, Color::red()).united(boxOf(*context, { 80, 80 }, Color::blue()));
        EXPECT_EQ(red, c.panel);
        EXPECT_EQ(boxOf(*context, { 80, 80 }, Color::blue()), c.badge);

        // Drawing only a part of the window finds the view where it is drawn.
        auto part = cg::RasterContext::make({ 80, 80 }, 1);
        ASSERT_TRUE(part);
        // The 4 x 4 area lies at the corner where the panel is drawn. For "moved" that is y 15 to
        // 19, wholly above the untransformed frame, which starts at y 20; choosing views by their
        // frame would leave the panel out.
        root->drawHierarchy(*part, Rect(c.panel.origin, Size { 4, 4 }));
        EXPECT_EQ(part->colorAt({ c.badge.minX() + 1, c.badge.minY() + 1 }), Color::blue());
    }
}

TEST(ViewTransform, TouchesAndConversionsLandWhereTheViewIsDrawn)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 80, 80 });
    auto panel = std::make_shared<View>(Rect { 20, 20, 40, 40 });
    auto button = std::make_shared<View>(Rect { 20, 20, 20, 20 });  // the panel's lower right quarter
    panel->addSubview(button);
    root->addSubview(panel);
    panel->setTransform(AffineTransform::scaling(0.5, 0.5));  // drawn at 30, 30, 20, 20

    EXPECT_EQ(root->hitTest({ 25, 25 }), root) << "inside the frame, outside the drawing";
    EXPECT_EQ(root->hitTest({ 35, 35 }), panel);
    // The point goes back through the inverse transform before the subviews are asked: 45 is 5
    // from the centre, undone to 10, so 50 in the root, 30 in the panel and 10 in the button.
    EXPECT_EQ(root->hitTest({ 45, 45 }), button);
    EXPECT_EQ(root->hitTest({ 55, 55 }), root);
    EXPECT_EQ(button->convertPointFrom({ 45, 45 }, root.get()), (Point { 10, 10 }));
    EXPECT_EQ(button->convertPoint({ 10, 10 }, root.get()), (Point { 45, 45 }));
    // The button's origin, (20, 20) in the panel, is the panel's centre and so stays at (40, 40),
    // while its sides halve to 10.
    EXPECT_EQ(button->convertRect({ 0, 0, 20, 20 }, root.get()), (Rect { 40, 40, 10, 10 }));

    // Squashed flat, it is neither drawn nor touched.
    panel->setTransform(AffineTransform::scaling(0, 1));
    // A scale of 0 has no inverse, so no point can be taken back into the panel. The touch falls
    // through to the root even at the panel's centre.
    EXPECT_EQ(root->hitTest({ 40, 40 }), root);
    auto after = std::make_shared<View>(Rect { 60, 60, 10, 10 });
    after->setBackgroundColor(Color::green());
    root->addSubview(after);
    auto context = cg::RasterContext::make({ 80, 80 }, 1);
    ASSERT_TRUE(context);
    root->drawHierarchy(*context);
    EXPECT_EQ(context->colorAt({ 65, 65 }), Color::green()) << "the views after it still draw";
    EXPECT_EQ(context->colorAt({ 40, 40 }), Color::clear());
    // A transform that is not a number is refused.
    panel->setTransform(AffineTransform::scaling(NAN, 1));
    // The flat transform set above is still in place: the refused value changes nothing.
    EXPECT_EQ(panel->transform(), AffineTransform::scaling(0, 1));
}

// The pop of a panel: down to 0.9 in 0.15 s, back to 1 in another 0.15 s.
TEST(ViewTransform, AnimatesOnTheClockAndCompletesOnce)
{
    // Set up before the first animation, so that it is timed by the virtual clock and moves on
    // only with advance().
    ns::ScopedVirtualClock clock;
    auto& loop = ns::RunLoop::main();
    auto panel = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    std::vector<std::string> events;
    // The second animation starts inside the first one's completion. Both blocks capture the
    // locals by reference, which holds because they run before the test returns, inside the
    // animate and advance calls.
    View::animate(
        0.15, [&] { panel->setTransform(AffineTransform::scaling(0.9, 0.9)); },
        [&](bool finished) {
            events.push_back(finished ? "shrunk" : "cut");
            View::animate(
                0.15, [&] { panel->setTransform(AffineTransform::identity()); },
                [&](bool finished) { events.push_back(finished ? "back" : "cut"); });
        });
    EXPECT_EQ(panel->transform(), AffineTransform::scaling(0.9, 0.9)) << "the end state is set at once";
    EXPECT_EQ(scaleOf(*panel), 1) << "and drawn from where it was";

    loop.advance(0.15);
    EXPECT_EQ(scaleOf(*panel), 0.9);
    // Reaching the exact end of the first animation runs its completion. The second has only just
    // begun and needs its own 0.15 s.
    EXPECT_EQ(events, (std::vector<std::string> { "shrunk" }));
    loop.advance(0.15);
    EXPECT_TRUE(panel->presentationTransform().isIdentity());
    EXPECT_EQ(events, (std::vector<std::string> { "shrunk", "back" }));
    // Time well past both ends shows that neither completion runs again.
    loop.advance(1);
    EXPECT_EQ(events.size(), 2u);
}

TEST(ViewTransform, ALaterChangeTakesTheViewOver)
{
    ns::ScopedVirtualClock clock;
    auto& loop = ns::RunLoop::main();
    auto panel = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    std::vector<bool> finished;
    View::animate(
        0.2, [&] { panel->setTransform(AffineTransform::scaling(0.5, 0.5)); },
        [&](bool done) { finished.push_back(done); });
    // Half of the 0.2 s. The checks ask only for a value between the ends, so they do not depend
    // on the timing curve.
    loop.advance(0.1);
    EXPECT_GT(scaleOf(*panel), 0.5) << "on its way";
    EXPECT_LT(scaleOf(*panel), 1);
    panel->setTransform(AffineTransform::scaling(2, 2));
    EXPECT_EQ(scaleOf(*panel), 2) << "a change outside a block shows at once";
    // Brings the clock to 0.3 s, past the old block's end at 0.2 s, where it would still have
    // drawn 0.5 or completed a second time.
    loop.advance(0.2);
    EXPECT_EQ(scaleOf(*panel), 2) << "the old block no longer draws it";
    EXPECT_EQ(finished, std::vector<bool> { false });
}

TEST(ViewTransform, WithAnimationsDisabledTheEndShowsAtOnce)
{
    ns::ScopedVirtualClock clock;
    auto panel = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    int completions = 0;
    // The switch is static and shared by all views, so it is turned back on right after the one
    // call it is meant for; left off, it would change later tests.
    View::setAnimationsEnabled(false);
    View::animate(
        0.15, [&] { panel->setTransform(AffineTransform::scaling(0.9, 0.9)); }, [&](bool) { ++completions; });
    View::setAnimationsEnabled(true);
    EXPECT_EQ(scaleOf(*panel), 0.9);
    EXPECT_EQ(completions, 0) << "a completion runs on a later turn of the loop";
    // Moves the clock by nothing but gives the loop the turn that the completion waits for.
    ns::RunLoop::main().advance(0);
    EXPECT_EQ(completions, 1);
}

// On the real clock a running animation is work in flight, so the screen
// tour pictures a screen after it.
TEST(ViewTransform, ARunningTimelineIsInFlightOnTheRealClock)
{
    // The count covers the whole process, so the test compares with its value beforehand instead
    // of expecting zero.
    std::size_t before = ns::InFlight::count();
    auto timeline = AnimationTimeline::start(
        0, 60, [](double) {}, [] {});
    EXPECT_EQ(ns::InFlight::count(), before + 1);
    // Cancelling must take the timeline out of the count at once, with no turn of the loop in
    // between.
    timeline->cancel();
    EXPECT_EQ(ns::InFlight::count(), before);
}
