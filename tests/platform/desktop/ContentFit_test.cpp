// The screen's place in the desktop window: the scale a window starts at on
// a display of a given usable area, the scale and bars a resized window
// gives, and window positions back in points.
#include "platform/desktop/ContentFit.h"

#include <gtest/gtest.h>

using desktop::ContentFit;

namespace {

constexpr ui::Size kPhone568 { 320, 568 };
constexpr ui::Size kPhone480 { 320, 480 };
constexpr ui::Size kPad { 768, 1024 };

}  // namespace

// Both sides have to fit, and an exact fit counts: 568 points at scale 2 need 1136 pixels, so 1135
// drops to 1.5, which needs 852. The tablet's 1024 points at 0.75 are exactly 768. An empty usable
// area gives the device's own scale.
TEST(ContentFit, StartsAtTheLargestScaleThatFitsTheUsableArea)
{
    struct Case {
        const char* name;
        ui::Size points;
        double deviceScale;
        ui::Size usable;
        double expected;
    } cases[] = {
        { "a tall display takes scale 2", kPhone568, 2, { 1920, 1200 }, 2 },
        { "exactly the window's size is room enough", kPhone568, 2, { 640, 1136 }, 2 },
        { "a pixel short of it is not", kPhone568, 2, { 640, 1135 }, 1.5 },
        { "too narrow for 2", kPhone568, 2, { 639, 1440 }, 1.5 },
        { "a 1080-line display", kPhone568, 2, { 1920, 1080 }, 1.5 },
        { "a 1080-line display less a panel", kPhone568, 2, { 1920, 1053 }, 1.5 },
        { "a 768-line laptop", kPhone568, 2, { 1366, 768 }, 1 },
        { "the 3.5-inch phone on that laptop", kPhone480, 2, { 1366, 768 }, 1.5 },
        { "never above the device's own scale", kPhone480, 1, { 3840, 2160 }, 1 },
        { "a tablet taller than the display just fits", kPad, 1, { 1366, 768 }, 0.75 },
        { "a tablet on a 1080-line display", kPad, 1, { 1920, 1080 }, 1 },
        { "a phone on a display smaller than it at scale 1", kPhone568, 2, { 800, 426 }, 0.75 },
        { "no usable area known", kPhone568, 2, { 0, 0 }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentFit::startScale(c.points, c.deviceScale, c.usable), c.expected);
    }
}

// The tighter side sets the scale: 1000 x 568 gives min(1000 / 320, 568 / 568) = 1, and the 680
// spare columns split into 340 on each side. At 320 x 601 the 33 spare rows split into 16 above
// and 17 below. At 600 / 568 the width is 338.03 pixels, cut to 338.
TEST(ContentFit, AResizedWindowShowsTheWholeScreenCentredBetweenBars)
{
    struct Case {
        const char* name;
        int width;
        int height;
        double scale;
        ui::Rect content;
    } cases[] = {
        { "the start size", 480, 852, 1.5, { 0, 0, 480, 852 } },
        { "wider: bars left and right", 1000, 568, 1, { 340, 0, 320, 568 } },
        { "taller: bars above and below, the odd pixel below", 320, 601, 1, { 0, 16, 320, 568 } },
        { "larger than the device's scale", 960, 1704, 3, { 0, 0, 960, 1704 } },
        { "a scale between the start scales", 400, 1000, 1.25, { 0, 145, 400, 710 } },
        { "a last column covered only in part is left out", 1200, 600, 600.0 / 568, { 431, 0, 338, 600 } },
        { "no room", 0, 568, 0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContentFit fit = ContentFit::inWindow(kPhone568, c.width, c.height);
        // Compared exactly, so a scale such as 600.0 / 568 must come back unrounded, even though
        // the content rectangle is in whole pixels.
        EXPECT_EQ(fit.scale(), c.scale);
        EXPECT_EQ(fit.content(), c.content);
        // The window's size is kept as given even when there is no room, where the scale is 0 and
        // the content empty.
        EXPECT_EQ(fit.windowWidth(), c.width);
        EXPECT_EQ(fit.windowHeight(), c.height);
    }
}

// A window position goes back to the point drawn there, in the screen's
// corners as in its middle; the bars are outside the screen.
TEST(ContentFit, WindowPositionsGoBackToPointsThroughTheBarsAndTheScale)
{
    ContentFit fit = ContentFit::inWindow(kPhone568, 400, 1000);  // 1.25, 145 pixels above
    struct Case {
        ui::Point pixel;
        ui::Point points;
    } cases[] = {
        { { 0, 145 }, { 0, 0 } },
        { { 200, 500 }, { 160, 284 } },
        { { 399, 854 }, { 319.2, 567.2 } },
        { { 200, 100 }, { 160, -36 } },
        { { 200, 860 }, { 160, 572 } },
    };
    // Each point is the pixel less the bar, divided by the scale: (399, 854) gives 399 / 1.25 =
    // 319.2 and (854 - 145) / 1.25 = 567.2. Positions in the bars are not clamped: row 100 gives
    // -36 and row 860 gives 572, past the screen's 568.
    for (const auto& c : cases) {
        ui::Point got = fit.toPoints(c.pixel);
        // A tolerance, since values such as 319.2 have no exact double.
        EXPECT_NEAR(got.x, c.points.x, 1e-9) << c.pixel.x << "," << c.pixel.y;
        EXPECT_NEAR(got.y, c.points.y, 1e-9) << c.pixel.x << "," << c.pixel.y;
    }
}
