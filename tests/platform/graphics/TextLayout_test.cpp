// Fonts and text with pango: measuring, wrapping, and Chinese that renders
// as glyphs.
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/TextLayout.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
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
