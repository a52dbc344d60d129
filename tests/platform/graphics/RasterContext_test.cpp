// The cairo backend: pixels where the drawing says, at any scale.
#include "platform/graphics/RasterContext.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <numbers>
#include <optional>

using namespace cg;

// Draws on small in-memory contexts and reads the pixels back, by point with colorAt, by pixel
// through an image, or straight from the bitmap's rows. Drawing calls take points with y growing
// downwards, and the context's scale turns them into pixels, so many expected values depend on
// where an edge falls on the pixel grid. Two tests compare whole bitmaps with a reference instead,
// one painted with cairo directly and one with an immediate clip. Two others write PNG files and
// load them again.
static std::unique_ptr<RasterContext> makeContext(Size size, double scale = 1)
{
    std::unique_ptr<RasterContext> context = RasterContext::make(size, scale);
    EXPECT_TRUE(context);
    return context;
}

TEST(RasterContext, FilledRectLandsOnPixelsAtEachScale)
{
    // The rectangle starts half way into pixel 5 at 1x, on pixel 11 at 2x.
    struct Case {
        double scale;
        Color leftEdge;  // the colour at x = 5.5
    } cases[] = { { 1, Color::red().withAlpha(0.5) }, { 2, Color::red() } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        auto context = makeContext({ 20, 10 }, c.scale);
        context->setFillColor(Color::red());
        // At 1x the rectangle runs from 5.5 to 15.5 and covers half of pixel 5, which gives an
        // alpha of 0.5. At 2x it runs from pixel 11 to 31, with no pixel covered in part.
        context->fillRect({ 5.5, 2, 10, 4 });

        EXPECT_EQ(context->image().pixelWidth(), 20 * c.scale);
        EXPECT_EQ(context->colorAt({ 5.5, 3 }), c.leftEdge);
        EXPECT_EQ(context->colorAt({ 10, 3 }), Color::red());
        EXPECT_EQ(context->colorAt({ 4, 3 }), Color::clear());
        EXPECT_EQ(context->colorAt({ 10, 1.9 }), Color::clear());
        // The bottom edge, 2 + 4, is exclusive: the row that starts at 6 is already outside.
        EXPECT_EQ(context->colorAt({ 10, 6 }), Color::clear());
        EXPECT_EQ(context->colorAt({ 16, 3 }), Color::clear());
    }
}

// A context made on a spare's pixels starts clear and takes them only
// when they hold its size, not twice over, and nothing else holds them:
// an image still shown keeps what it showed. A context made smaller on a
// spare's memory gives all of it to the next.
TEST(RasterContext, AContextMadeOnASparesPixelsTakesThemOnlyWhenNoneElseHoldsThem)
{
    struct Case {
        const char* name;
        Size size;
        bool imageHeld;
        // Whether the new context is expected to sit on the spare's memory.
        bool reused;
    };
    // At scale 2 the spare has 40 by 60 pixels, 2400 in all. 18 by 28 points need 36 by 56, or
    // 2016, and fit; 20 by 31 need two rows too many; 10 by 14 need only 560, less than half, so
    // the larger memory isn't kept for them.
    const Case cases[] = {
        { "same size", { 20, 30 }, false, true },
        { "an image of them held", { 20, 30 }, true, false },
        { "a larger size", { 20, 31 }, false, false },
        { "a smaller size, another width", { 18, 28 }, false, true },
        { "less than half the size", { 10, 14 }, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto spare = makeContext({ 20, 30 }, 2);
        spare->setFillColor(Color::red());
        spare->fillRect({ 0, 0, 20, 30 });
        // Only the address is kept, for comparison. The spare itself is given away below, so this
        // pointer must not be read through.
        const void* pixels = spare->pixels().data;
        std::optional<Image> held;
        // The shared image holds on to the spare's pixels, and that is what has to prevent their
        // reuse.
        if (c.imageHeld)
            held = spare->sharedImage();
        auto made = RasterContext::makeReusing(c.size, 2, std::move(spare));
        ASSERT_TRUE(made);
        // (Pixels not taken are freed first: new ones may land there.)
        if (c.reused || held) {
            EXPECT_EQ(made->pixels().data == pixels, c.reused);
        }
        EXPECT_EQ(made->pixels().height, int(std::ceil(c.size.height * 2)));
        // The spare was all red, so clear here means that reused pixels were wiped.
        EXPECT_EQ(made->colorAt({ 10, 10 }), Color::clear());
        made->setFillColor(Color::blue());
        made->fillRect({ 0, 0, 20, 30 });
        // The new context has just been painted blue. If it shared memory with the held image, the
        // image would now show blue as well.
        if (held) {
            auto shown = makeContext({ 20, 30 }, 2);
            shown->drawImage(*held, { 0, 0, 20, 30 });
            EXPECT_EQ(shown->colorAt({ 10, 10 }), Color::red());
        }
    }
    // Taken as left: for a caller that paints every pixel it shows.
    for (const Size size : { Size { 20, 30 }, Size { 18, 28 } }) {
        // The whole memory is red, so the sample stays red even when the smaller size lays its
        // rows out differently.
        auto left = makeContext({ 20, 30 }, 2);
        left->setFillColor(Color::red());
        left->fillRect({ 0, 0, 20, 30 });
        auto taken = RasterContext::makeReusing(size, 2, std::move(left), Bitmap::Reused::AsLeft);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->colorAt({ 1, 1 }), Color::red());
    }
    auto spare = makeContext({ 20, 30 }, 2);
    const void* pixels = spare->pixels().data;
    // Takes 16 points' width out of memory made for 20. The next context asks for the full 20
    // again, which fits only if the smaller one remembered how much it really had.
    auto smaller = RasterContext::makeReusing({ 16, 30 }, 2, std::move(spare));
    auto again = RasterContext::makeReusing({ 20, 30 }, 2, std::move(smaller));
    EXPECT_EQ(again->pixels().data, pixels) << "the whole memory, back to its size";
    again->setFillColor(Color::blue());
    again->fillRect({ 0, 0, 20, 30 });
    // The last point of the bitmap, to show that the regained memory can be painted right to its
    // end.
    EXPECT_EQ(again->colorAt({ 19.5, 29.5 }), Color::blue());
}

TEST(RasterContext, DashedLineLeavesGapsWherePhaseSaysSo)
{
    auto context = makeContext({ 40, 10 });
    context->setStrokeColor(Color::white());
    // The first argument is the phase, how far into the pattern the line begins; the second lists
    // the lengths, 4 on and 4 off.
    context->setLineDash(2, { 4, 4 });
    // With a pen one point wide, a line centred on 5.5 fills pixel row 5 exactly, so its dashes
    // come out plain white and not blended over two rows.
    context->moveTo(0, 5.5);
    context->lineTo(40, 5.5);
    context->strokePath();

    // Phase 2 starts half way through the first dash: on 0-1, off 2-5, on 6-9...
    for (int x = 0; x < 40; ++x) {
        // The pattern repeats every 8: x = 0 gives 2, on; x = 2 gives 4, off; x = 6 gives 0, on
        // again.
        bool on = (x + 2) % 8 < 4;
        EXPECT_EQ(context->colorAt({ x + 0.5, 5.5 }), on ? Color::white() : Color::clear()) << "pixel " << x;
    }
}

TEST(RasterContext, PenAndArcsFollowTheTransform)
{
    auto context = makeContext({ 40, 40 });
    context->translate(10, 10);
    context->scale(2, 2);
    context->setLineWidth(2);  // 4 points wide after the scale
    context->setStrokeColor(Color::blue());
    // The ends land at (10, 20) and (30, 20). The scaled pen reaches 2 points to each side, from y
    // = 18 to 22, so 18.5 and 21.5 are painted and 17.5 is not.
    context->moveTo(0, 5);
    context->lineTo(10, 5);
    context->strokePath();
    EXPECT_EQ(context->colorAt({ 20, 18.5 }), Color::blue());
    EXPECT_EQ(context->colorAt({ 20, 21.5 }), Color::blue());
    EXPECT_EQ(context->colorAt({ 20, 17.5 }), Color::clear());

    context->setFillColor(Color::green());
    context->addArc({ 5, 12 }, 2, 0, 2 * std::numbers::pi, false);
    context->fillPath();
    EXPECT_EQ(context->colorAt({ 20, 34 }), Color::green());  // centre (20, 34), radius 4
    // The circle's left edge is at 20 - 4 = 16, so 15 is just outside.
    EXPECT_EQ(context->colorAt({ 15, 34 }), Color::clear());
}

TEST(RasterContext, ClipHoldsUntilRestoreAndClearMakesTransparent)
{
    auto context = makeContext({ 20, 20 });
    EXPECT_EQ(context->clipBounds(), Rect(0, 0, 20, 20));
    context->save();
    context->translate(2, 0);
    // Clips intersect, each under the transform of its moment. After the shift this one covers x 2
    // to 12 and y 4 to 24, the next x 0 to 10 and y 0 to 20. What remains is x 2 to 10 and y 4 to
    // 20.
    context->clipToRect({ 0, 4, 10, 20 });
    context->clipToRect({ -2, 0, 10, 20 });
    context->translate(-2, 0);
    // In the context's points, whatever the transform.
    EXPECT_EQ(context->clipBounds(), Rect(2, 4, 8, 16));
    context->restore();
    // Restore brings back the clip that was in force at the save, here the whole context.
    EXPECT_EQ(context->clipBounds(), Rect(0, 0, 20, 20));
    auto scaled = makeContext({ 20, 20 }, 2);
    // On pixels this clip starts at (2, 3) and is 10 by 10, so an answer given in pixels would
    // show at once.
    scaled->clipToRect({ 1, 1.5, 5, 5 });
    // Text drawn under a transform leaves it on cairo.
    scaled->scale(3, 3);
    scaled->drawText("价", { 0, 0 }, Font::systemFont(5));
    EXPECT_EQ(scaled->clipBounds(), Rect(1, 1.5, 5, 5)) << "in points, not pixels, whatever the last paint left";
    context->save();
    context->clipToRect({ 0, 0, 10, 20 });
    context->setFillColor(Color::yellow());
    // The fill is twice as wide as the clip, so the right half has to stay clear.
    context->fillRect({ 0, 0, 20, 20 });
    context->restore();
    EXPECT_EQ(context->colorAt({ 5, 5 }), Color::yellow());
    EXPECT_EQ(context->colorAt({ 15, 5 }), Color::clear());

    // The fill colour was set after the save, so restore took it back.
    context->setAlpha(0.5);
    // Black is the colour from before the save, and the context's alpha of 0.5 is applied on top
    // of it.
    context->fillRect({ 10, 0, 10, 20 });
    EXPECT_EQ(context->colorAt({ 15, 5 }), Color::black().withAlpha(0.5));
    context->setFillColor(Color::yellow());
    context->setAlpha(1);
    // Opaque yellow replaces the half-transparent black completely, so no trace of the earlier
    // alpha remains.
    context->fillRect({ 10, 0, 10, 20 });
    EXPECT_EQ(context->colorAt({ 15, 5 }), Color::yellow());

    // Clearing removes paint and does not lay a colour over it. Only the upper half is cleared, so
    // the sample at y = 15 keeps its yellow.
    context->clearRect({ 0, 0, 20, 10 });
    EXPECT_EQ(context->colorAt({ 5, 5 }), Color::clear());
    EXPECT_EQ(context->colorAt({ 5, 15 }), Color::yellow());
}

TEST(RasterContext, EvenOddFillLeavesTheHole)
{
    auto context = makeContext({ 20, 20 });
    context->setFillColor(Color::cyan());
    context->addRect({ 0, 0, 20, 20 });
    context->addRect({ 5, 5, 10, 10 });
    // Both rectangles belong to one path. A point in the inner one lies inside two outlines, an
    // even number, and is left out; the nonzero rule would fill it, since both run the same way
    // round.
    context->fillPath(FillRule::EvenOdd);
    EXPECT_EQ(context->colorAt({ 2, 2 }), Color::cyan());
    EXPECT_EQ(context->colorAt({ 10, 10 }), Color::clear());
}

TEST(RasterContext, UnusableInputPaintsNothingAndBreaksNothing)
{
    // An empty side, a side beyond cairo's limit of 32767 pixels and one that is not a number each
    // give no context at all.
    EXPECT_FALSE(RasterContext::make({ 0, 10 }));
    EXPECT_FALSE(RasterContext::make({ 100000, 10 }));
    EXPECT_FALSE(RasterContext::make({ NAN, 10 }));
    ns::Error error;
    // Each side alone is within cairo's limit, but together they make 900 million pixels, so it is
    // the area that is refused.
    EXPECT_FALSE(RasterContext::make({ 30000, 30000 }, 1, &error));
    EXPECT_EQ(error.code(), Image::TooLarge);

    // A squashed transform and non-finite points (a chart dividing by zero)
    // must not poison later drawing.
    auto context = makeContext({ 10, 10 });
    context->save();
    // A zero scale has no inverse. cairo treats such a matrix as an error, and an error on a cairo
    // context sticks: every later call would do nothing.
    context->scale(0, 1);
    context->fillRect({ 0, 0, 10, 10 });
    context->restore();
    // The path is stroked and not merely built, so that the bad points get as far as painting.
    context->moveTo(NAN, 1);
    context->lineTo(INFINITY, 5);
    context->strokePath();
    context->setFillColor(Color::red());
    // The real check: the context still paints after both kinds of bad input.
    context->fillRect({ 0, 0, 10, 10 });
    EXPECT_EQ(context->colorAt({ 5, 5 }), Color::red());
}

TEST(RasterContext, WritesPngThatDecodesToTheSamePixels)
{
    // 16 by 8 pixels, of which the fill covers the left 8 columns.
    auto context = makeContext({ 8, 4 }, 2);
    context->setFillColor(Color::fromRGB(0x3366CC));
    context->fillRect({ 0, 0, 4, 4 });
    // BRENMOOR_HOME has to be set before the test runs, as the file is written to the directory it
    // names.
    std::string path = (std::filesystem::path(getenv("BRENMOOR_HOME")) / "out.png").string();
    ASSERT_TRUE(context->writePNG(path));

    // Loading with the scale it was drawn at gives back the size in points, 8 by 4.
    std::optional<Image> image = Image::load(path, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size { 8, 4 }));
    EXPECT_EQ(image->pixelAt(1, 1), Color::fromRGB(0x3366CC));
    // pixelAt counts in pixels: column 12 is point 6, to the right of the fill that ends at point
    // 4.
    EXPECT_EQ(image->pixelAt(12, 1), Color::clear());

    ns::Error error;
    EXPECT_FALSE(context->writePNG("/nonexistent-dir/out.png", &error));
    // A path that can't be written reports the system's own error, not one from the image domain.
    EXPECT_EQ(error.domain(), ns::Error::kPOSIXDomain);
}

// Draws what the chart views draw, so a person can look at it: a dashed
// grid, candles and their captions in Chinese. The PNG is left in the test's
// build folder as graphics-demo.png.
TEST(RasterContext, DemoDrawing)
{
    const Size size { 320, 200 };
    auto context = makeContext(size, 2);
    context->setFillColor(Color::black());
    context->fillRect({ { 0, 0 }, size });

    Rect chart { 10, 30, 300, 160 };
    context->setStrokeColor(Color::white());
    context->setLineWidth(0.6);
    context->strokeRect(chart);
    context->setLineWidth(0.2);
    context->setLineDash(2, { 4, 4 });
    // The fractions place vertical lines at x = 85, 160 and 235 and horizontal ones at y = 70, 110
    // and 150. All six go into one path and are stroked together after the loop.
    for (double f : { 0.25, 0.5, 0.75 }) {
        context->moveTo(chart.minX() + chart.width() * f, chart.minY() + 1);
        context->lineTo(chart.minX() + chart.width() * f, chart.maxY() - 2);
        context->moveTo(chart.minX() + 1, chart.minY() + chart.height() * f);
        context->lineTo(chart.maxX() - 2, chart.minY() + chart.height() * f);
    }
    context->strokePath();
    // An empty list makes lines solid again. The dash is part of the context's state and would
    // otherwise carry over to the candles.
    context->setLineDash(0, {});

    struct Candle {
        // Heights above the chart's bottom edge at y = 190, so a larger value is drawn higher up.
        double open, close, high, low;
    } candles[] = { { 80, 120, 130, 70 }, { 120, 100, 125, 90 }, { 100, 140, 150, 95 }, { 140, 110, 145, 105 } };
    context->setLineWidth(1);
    for (int i = 0; i < 4; ++i) {
        const Candle& c = candles[i];
        double x = 60 + i * 60;
        // y grows downwards, so the larger of open and close gives the top. The first candle, 80
        // to 120, has its body from y = 70 to 110.
        double top = 190 - std::max(c.open, c.close), bottom = 190 - std::min(c.open, c.close);
        bool up = c.close > c.open;
        Color color = up ? Color::red() : Color::green();
        context->setStrokeColor(color);
        context->setFillColor(color);
        // The wick is drawn in two pieces, above and below the body, so that no line crosses a
        // hollow one.
        context->moveTo(x, 190 - c.high);
        context->lineTo(x, top);
        context->moveTo(x, bottom);
        context->lineTo(x, 190 - c.low);
        context->strokePath();
        Rect body { x - 10, top, 20, bottom - top };
        if (up)
            context->strokeRect(body);  // rising candles are hollow
        else
            context->fillRect(body);
    }

    context->setFillColor(Color::fromRGB(0xF5E87A));
    context->drawText("开盘 1832.50  最高 1840.10  最低 1828.70", Rect { 10, 6, 300, 20 }, Font::systemFont(12),
        LineBreakMode::TruncateTail, TextAlignment::Center);

    // A relative path: the file ends up in whatever directory the test is run from.
    const char* path = "graphics-demo.png";
    ASSERT_TRUE(context->writePNG(path));
    std::cout << "demo drawing: " << std::filesystem::absolute(path).string() << "\n";
    std::optional<Image> image = Image::load(path, 2);
    ASSERT_TRUE(image);
    // The first body is 20 wide around x = 60, so its right edge is at 70, and y = 90 is half way
    // down. Both are doubled because the drawing has 2 pixels to a point.
    EXPECT_EQ(image->pixelAt(2 * 70, 2 * 90), Color::red());  // the first candle's hollow body edge
}

// An image scaled onto whole pixels is copied from its resampled pixels:
// they must be the pixels a scaled paint gives, at each size asked in turn.
TEST(RasterContext, AnImageScaledOntoWholePixelsLooksAsAScaledPaint)
{
    auto source = makeContext({ 4, 3 });
    const Color colors[] = { Color::red(), Color::green(), Color::blue(), Color::white() };
    for (int i = 0; i < 12; ++i) {
        // i % 4 is the column and i / 4 the row, so the source shows four upright stripes, one
        // colour to each column.
        source->setFillColor(colors[i % 4]);
        source->fillRect({ double(i % 4), double(i / 4), 1, 1 });
    }
    const Image image = source->image();
    struct Case {
        // {3, 2, 7, 5.5} becomes 14 by 11 pixels at (6, 4). The third case repeats the first, so
        // that a size already drawn comes up again after a different one.
        Rect rect;  // in points, at scale 2: whole pixels
    } cases[] = { { { 3, 2, 7, 5.5 } }, { { 1, 1.5, 12.5, 3 } }, { { 3, 2, 7, 5.5 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.origin.x + c.rect.size.width);
        auto context = makeContext({ 20, 10 }, 2);
        context->drawImage(image, c.rect);
        // The scaled paint, straight with cairo.
        cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
        cairo_t* cr = cairo_create(expected);
        cairo_translate(cr, c.rect.origin.x * 2, c.rect.origin.y * 2);
        // Maps the 4 by 3 source onto the target: 14 / 4 = 3.5 pixels across for each source pixel
        // in the first case, 11 / 3 down.
        cairo_scale(cr, c.rect.size.width * 2 / 4, c.rect.size.height * 2 / 3);
        cairo_set_source_surface(cr, image.surface(), 0, 0);
        // Padding repeats the border pixels outwards. Without it the outer edge would blend with
        // the transparency around the source.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, 4, 3);
        // A padded source has no end, so without the clip the paint would cover the whole surface.
        cairo_clip(cr);
        cairo_paint(cr);
        cairo_destroy(cr);
        // cairo may hold back drawing; the surface must be flushed before its memory is read
        // directly.
        cairo_surface_flush(expected);
        RasterContext::Pixels drawn = context->pixels();
        // Counts pixels that differ in any channel. Strides are in bytes, so they are divided by 4
        // to index 32-bit pixels, and the two bitmaps are free to have different ones.
        long differing = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                differing += static_cast<const std::uint32_t*>(drawn.data)[y * drawn.stride / 4 + x]
                    != reinterpret_cast<const std::uint32_t*>(
                        cairo_image_surface_get_data(expected))[y * cairo_image_surface_get_stride(expected) / 4 + x];
        cairo_surface_destroy(expected);
        EXPECT_EQ(differing, 0);
    }
}

// A clip laid down only when a paint reaches past it gives the pixels of a
// clip laid down at once: for paint inside, across the edge, on a clip that
// cuts pixels in part, under a nested clip and in a layer, at 1x and 2x.
TEST(RasterContext, AClipLaidDownWhenReachedPaintsAsAClipAtOnce)
{
    struct Case {
        const char* name;
        // In points, and laid down before paint runs, in one of the two ways under comparison.
        Rect clip;
        std::function<void(Context&)> paint;
    } cases[] = {
        { "fill inside", { 2, 2, 30, 20 }, [](Context& c) { c.fillRect({ 4, 4, 10, 10 }); } },
        { "fill across the edge", { 2, 2, 30, 20 }, [](Context& c) { c.fillRect({ 20, 10, 30, 30 }); } },
        { "fill beside a part-pixel edge", { 2.25, 2.25, 20.5, 10.5 }, [](Context& c) { c.fillRect({ 2.25, 3, 8, 5 }); } },
        { "fill on the edges", { 2, 2, 30, 20 }, [](Context& c) { c.fillRect({ 2, 2, 30, 20 }); } },
        { "fill on part-pixel edges", { 2.25, 2.25, 20.5, 10.5 }, [](Context& c) { c.fillRect({ 2.25, 2.25, 20.5, 10.5 }); } },
        { "stroke near the edge", { 2, 2, 30, 20 },
            [](Context& c) {
                // The outline itself lies inside the clip, but half of the pen reaches 1.5 beyond
                // it, to x = 1.5, past the clip's edge at 2. Judging by the path alone would miss
                // that.
                c.setLineWidth(3);
                c.strokeRect({ 3, 3, 10, 10 });
            } },
        { "text past the bottom", { 0, 0, 40, 9 },
            [](Context& c) { c.drawText("Agy 行情", Point { 1, 0 }, Font::systemFont(12)); } },
        { "text inside", { 0, 0, 60, 30 },
            [](Context& c) { c.drawText("Agy 行情", Point { 4, 4 }, Font::systemFont(12)); } },
        { "text on the left edge", { 4, 2, 40, 20 },
            [](Context& c) { c.drawText("Wgy 行情", Point { 4, 4 }, Font::systemFont(12)); } },
        { "text aligned to the right edge", { 4, 2, 40, 20 },
            [](Context& c) {
                // The text's box ends at 4 + 40 = 44, exactly the clip's right edge, so the last
                // glyph stands right against it.
                c.drawText("-1.32%", Rect { 4, 4, 40, 16 }, Font::systemFont(15), LineBreakMode::TruncateTail,
                    TextAlignment::Right);
            } },
        { "nested clip on the edges, filled", { 2, 2, 30, 20 },
            [](Context& c) {
                // Shares the left, top and bottom edges of the outer clip and is narrower only on
                // the right.
                c.clipToRectIfReached({ 2, 2, 12, 20 });
                c.fillRect({ 2, 2, 12, 20 });
            } },
        { "nested clip, then past both", { 2, 2, 30, 20 },
            [](Context& c) {
                c.save();
                c.clipToRectIfReached({ 4, 4, 10, 10 });
                c.fillRect({ 0, 0, 40, 40 });
                c.restore();
                // The inner clip has gone with the restore, but the outer one still applies and
                // has to cut this fill at x = 2 and 32.
                c.fillRect({ 0, 0, 40, 6 });
            } },
        { "layer", { 2, 2, 30, 20 },
            [](Context& c) {
                c.beginTransparencyLayer();
                c.fillRect({ 0, 0, 40, 40 });
                // Clears a hole in the layer only. When the layer is laid down, the background
                // shows through there.
                c.clearRect({ 5, 5, 5, 5 });
                c.endTransparencyLayer();
            } },
    };
    for (double scale : { 1.0, 2.0 })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            // Paints one and the same scene; the flag changes nothing but the call that sets the
            // clip.
            auto drawn = [&](bool whenReached) {
                auto context = makeContext({ 48, 32 }, scale);
                context->setFillColor(Color::blue());
                // The blue background makes any paint that escapes the clip show up in the
                // comparison.
                context->fillRect({ 0, 0, 48, 32 });
                context->setFillColor(Color::red());
                context->setStrokeColor(Color::yellow());
                context->save();
                if (whenReached)
                    context->clipToRectIfReached(c.clip);
                else
                    context->clipToRect(c.clip);
                c.paint(*context);
                context->restore();
                // The clip went with the restore.
                context->setFillColor(Color::green());
                // This corner lies outside most of the clips above, so a clip that outlived the
                // restore would hide the square.
                context->fillRect({ 40, 24, 8, 8 });
                return context;
            };
            auto atOnce = drawn(false);
            auto whenReached = drawn(true);
            // These views point into the two contexts, which have to stay alive until the
            // comparison is done.
            RasterContext::Pixels a = atOnce->pixels(), b = whenReached->pixels();
            // Rows are compared over width * 4 bytes and not the full stride, since bytes after
            // the last pixel are padding and may differ.
            int differingRows = 0;
            for (int y = 0; y < a.height; ++y)
                differingRows += std::memcmp(static_cast<const char*>(a.data) + y * a.stride,
                                     static_cast<const char*>(b.data) + y * b.stride, std::size_t(a.width) * 4)
                    != 0;
            EXPECT_EQ(differingRows, 0);
        }
}
