// Fonts and text with pango: measuring, wrapping, and Chinese that renders
// as glyphs.
#include "platform/graphics/PangoSupport.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/TextLayout.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <malloc.h>
#include <thread>

using namespace cg;

TEST(Font, SystemAndNamedFonts)
{
    EXPECT_EQ(Font::systemFont(14).family(), "DejaVu Sans");
    EXPECT_TRUE(Font::boldSystemFont(14).isBold());
    EXPECT_FALSE(Font::systemFont(14).isBold());

    // A family that is not installed falls back to the system family and
    // keeps the weight its name asks for.
    EXPECT_EQ(Font::named("HelveticaNeue-Bold", 17), Font::boldSystemFont(17));
    EXPECT_EQ(Font::named("HelveticaNeue", 12), Font::systemFont(12));
    EXPECT_EQ(Font::named("DejaVu Serif", 12).family(), "DejaVu Serif");

    double line = Font::systemFont(12).lineHeight();
    EXPECT_GT(line, 12);
    EXPECT_LT(line, 18);
    EXPECT_NEAR(Font::systemFont(24).lineHeight(), 2 * line, 0.5);

    // A line is as high as pango's own metrics say, for every family list,
    // weight and size (the first family's font, or the fallback's).
    PangoContextPtr context = makePangoContext();
    for (const char* family : { "DejaVu Sans", "DejaVu Serif", "WenQuanYi Zen Hei" })
        for (bool bold : { false, true })
            for (double size : { 8.5, 10.0, 12.0, 14.0, 15.0, 17.0, 20.0, 31.5 }) {
                const Font font = Font::named(std::string(family) + (bold ? "-Bold" : ""), size);
                PangoFontMetrics* metrics = pango_context_get_metrics(context.get(), cachedFontDescription(font), nullptr);
                const int ascentAndDescent = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
                pango_font_metrics_unref(metrics);
                EXPECT_EQ(font.lineHeight(), double(ascentAndDescent) / PANGO_SCALE) << family << " " << bold << " " << size;
            }
}

TEST(Font, FontsOfEverySizeKeepTheHeapBounded)
{
    // Sizes a label scaled to fit its width asks for: each new one loads a
    // font (about 25 kB), which must not stay for good.
    auto load = [](int from, int count) {
        for (int i = from; i < from + count; ++i)
            EXPECT_GT(Font::systemFont(8 + i * 0.01).lineHeight(), 0);
    };
    auto heapMB = [] {
        struct mallinfo2 info = ::mallinfo2();
        return double(info.uordblks + info.hblkhd) / (1024 * 1024);
    };
    load(0, 300);
    double before = heapMB();
    load(300, 700);
    EXPECT_LT(heapMB() - before, 10) << "700 more sizes";
}

TEST(TextLayout, OneLineGrowsWithTheTextAndTheFont)
{
    Font font = Font::systemFont(12);
    Size short_ = TextLayout::measure("1832", font);
    Size longer = TextLayout::measure("1832.50", font);
    EXPECT_GT(longer.width, short_.width);
    EXPECT_EQ(short_.height, std::ceil(font.lineHeight()));
    EXPECT_GT(TextLayout::measure("1832", Font::systemFont(24)).width, 1.8 * short_.width);
    EXPECT_GT(TextLayout::measure("Open High Low", Font::boldSystemFont(12)).width,
        TextLayout::measure("Open High Low", font).width);
    // Whole points, so a frame of this size never clips.
    EXPECT_EQ(longer.width, std::floor(longer.width));
}

TEST(TextLayout, WrapsWithinTheWidthAndKeepsTheLinesThatFit)
{
    Font font = Font::systemFont(12);
    const char* text = "Gold rose on the open and held its gains through the afternoon session";
    double line = std::ceil(font.lineHeight());

    TextLayout wrapped(text, font, { 100, FLT_MAX }, LineBreakMode::WordWrap);
    EXPECT_GT(wrapped.lineCount(), 3);
    EXPECT_LE(wrapped.size().width, 100);
    EXPECT_NEAR(wrapped.size().height, wrapped.lineCount() * font.lineHeight(), 1.5);

    // A height of two and a half lines keeps two, in every mode.
    for (LineBreakMode mode : { LineBreakMode::WordWrap, LineBreakMode::CharWrap, LineBreakMode::TruncateTail }) {
        TextLayout cut(text, font, { 100, 2.5 * line }, mode);
        EXPECT_EQ(cut.lineCount(), 2) << int(mode);
        EXPECT_LE(cut.size().height, 2.5 * line);
    }
    // Always the first line, however low the bound.
    EXPECT_EQ(TextLayout(text, font, { 100, 3 }, LineBreakMode::WordWrap).lineCount(), 1);
    // A width of "no limit" keeps one line.
    EXPECT_EQ(TextLayout(text, font, { FLT_MAX, FLT_MAX }, LineBreakMode::WordWrap).lineCount(), 1);
}

TEST(TextLayout, CharacterWrapFillsLinesThatWordWrapBreaksEarly)
{
    Font font = Font::systemFont(12);
    double width = TextLayout::measure("aaaa bbbbbbbb", font).width - 1;
    TextLayout byWord("aaaa bbbbbbbb", font, { width, FLT_MAX }, LineBreakMode::WordWrap);
    TextLayout byChar("aaaa bbbbbbbb", font, { width, FLT_MAX }, LineBreakMode::CharWrap);
    EXPECT_EQ(byWord.lineCount(), 2);
    EXPECT_EQ(byChar.lineCount(), 2);
    EXPECT_LT(byWord.size().width, byChar.size().width);  // the first line ends at the space
}

TEST(TextLayout, TruncatedTailEndsInAnEllipsis)
{
    Font font = Font::systemFont(12);
    double line = std::ceil(font.lineHeight());
    const char* text = "Shanghai gold spot closes higher for the third day";
    // The last kept line is shortened to make room for "…", so it is
    // narrower or differently broken than the plain cut.
    TextLayout truncated(text, font, { 120, line }, LineBreakMode::TruncateTail);
    TextLayout cut(text, font, { 120, line }, LineBreakMode::WordWrap);
    EXPECT_EQ(truncated.lineCount(), 1);
    EXPECT_LE(truncated.size().width, 120);
    EXPECT_NE(truncated.size().width, cut.size().width);
}

static std::unique_ptr<RasterContext> render(const std::string& text)
{
    std::unique_ptr<RasterContext> context = RasterContext::make({ 160, 30 }, 2);
    context->setFillColor(Color::black());
    context->drawText(text, Point { 4, 4 }, Font::systemFont(16));
    return context;
}

static int inkedPixels(const RasterContext& context)
{
    Image image = context.image();
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            count += image.pixelAt(x, y).a() > 0.5;
    return count;
}

TEST(TextLayout, ChineseRendersAsGlyphsAndTheSameEveryTime)
{
    const std::string quote = "开盘 最高 最低";
    const std::string other = "收盘 涨跌 成交";
    const std::string boxes = "\uE000\uE000 \uE000\uE000 \uE000\uE000";  // no font has these

    EXPECT_EQ(TextLayout(quote, Font::systemFont(16)).missingGlyphCount(), 0);
    EXPECT_EQ(TextLayout(boxes, Font::systemFont(16)).missingGlyphCount(), 6);
    // Full-width glyphs: six of them are about six ems wide.
    EXPECT_GT(TextLayout::measure(quote, Font::systemFont(16)).width, 6 * 16 * 0.9);

    auto first = render(quote);
    EXPECT_GT(inkedPixels(*first), 300);
    EXPECT_NE(first->pngData(), render(other)->pngData());
    EXPECT_NE(first->pngData(), render(boxes)->pngData());
    EXPECT_EQ(first->pngData(), render(quote)->pngData());
}

TEST(TextLayout, MeasuresOnOtherThreadsLikeOnThisOne)
{
    Font font = Font::systemFont(13);
    Size here = TextLayout::measure("最新价 1832.50", font, { 60, FLT_MAX }, LineBreakMode::WordWrap);
    std::vector<Size> there(4);
    std::vector<std::thread> threads;
    for (Size& size : there)
        threads.emplace_back([&] { size = TextLayout::measure("最新价 1832.50", font, { 60, FLT_MAX }, LineBreakMode::WordWrap); });
    for (std::thread& t : threads)
        t.join();
    for (const Size& size : there)
        EXPECT_EQ(size, here);
}

// What a view measures (TextLayout) and what its context paints must be the
// same layout, or text sized to fit gets clipped.
TEST(TextLayout, DrawingContextLaysOutAsMeasuringDoes)
{
    struct Case {
        const char* text;
        Font font;
        Size bounds;
        LineBreakMode mode;
    };
    const Case cases[] = {
        { "1832.50", Font::systemFont(10), {}, LineBreakMode::WordWrap },
        { "开盘 1832.50  最高 1840.10", Font::boldSystemFont(14), {}, LineBreakMode::WordWrap },
        { "Gold rose on the open and held its gains", Font::systemFont(12), { 90, FLT_MAX }, LineBreakMode::WordWrap },
        { "上海黄金交易所现货价格连续第三日走高", Font::systemFont(13), { 80, 40 }, LineBreakMode::TruncateTail },
    };
    for (double scale : { 1.0, 2.0 }) {
        std::unique_ptr<RasterContext> context = RasterContext::make({ 200, 100 }, scale);
        context->translate(7.5, 3);
        for (const Case& c : cases) {
            TextLayout measured(c.text, c.font, c.bounds, c.mode);
            TextLayout drawn = context->layoutText(c.text, c.font, c.bounds, c.mode);
            EXPECT_EQ(drawn.frame(), measured.frame()) << c.text << " at scale " << scale;
            EXPECT_EQ(drawn.lineCount(), measured.lineCount()) << c.text;
            EXPECT_EQ(context->drawText(drawn, Point { 1, 2 }), measured.frame().offsetBy(1, 2)) << c.text;
        }
    }
}

// The context keeps its pango context at the transform's scale: text drawn
// in a context scaled by two covers what twice the font size covers.
TEST(TextLayout, TextFollowsAScaledTransform)
{
    auto paint = [](double fontSize, double by) {
        std::unique_ptr<RasterContext> context = RasterContext::make({ 200, 60 }, 1);
        context->setFillColor(Color::black());
        context->scale(by, by);
        TextLayout layout = context->layoutText("最高 1840.10", Font::systemFont(fontSize));
        context->drawText(layout, Point { 2, 2 });
        return std::make_pair(inkedPixels(*context), layout.size());
    };
    auto [small, smallSize] = paint(12, 1);
    auto [scaled, scaledSize] = paint(12, 2);
    auto [large, largeSize] = paint(24, 1);
    EXPECT_NEAR(scaledSize.width, smallSize.width, 1);  // user space: the same text
    EXPECT_NEAR(double(scaled), double(large), 0.1 * large);
    EXPECT_GT(scaled, 3 * small);
}

// A context handed to another thread lays out with that thread's fonts.
TEST(TextLayout, ContextDrawsTextOnAnotherThread)
{
    std::unique_ptr<RasterContext> context = RasterContext::make({ 160, 30 }, 2);
    context->setFillColor(Color::black());
    Rect here = context->drawText("最新价", Point { 4, 4 }, Font::systemFont(16));
    Rect there;
    std::thread([&] { there = context->drawText("最新价", Point { 80, 4 }, Font::systemFont(16)); }).join();
    EXPECT_EQ(there.size, here.size);
    int left = 0, right = 0;
    Image image = context->image();
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            (x < image.pixelWidth() / 2 ? left : right) += image.pixelAt(x, y).a() > 0.5;
    EXPECT_GT(left, 100);
    EXPECT_EQ(right, left);
}
