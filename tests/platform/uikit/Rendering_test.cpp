// Rendering view trees: pixels for a person to look at, operations for tests.
#include "platform/foundation/Log.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ui;

namespace {

// The name label carries the identifier the glyph test finds it by. Both labels stay 10 points
// clear of the screen's sides, which leaves a white margin to compare with.
std::shared_ptr<View> quoteScreen()
{
    auto screen = std::make_shared<View>(Rect { 0, 0, 320, 120 });
    screen->setBackgroundColor(Color::white());
    auto name = std::make_shared<Label>(Rect { 10, 10, 300, 40 });
    name->setText("上海黄金 涨跌幅");
    name->setFont(Font::boldSystemFont(22));
    name->setIdentifier("name");
    auto price = std::make_shared<Label>(Rect { 10, 60, 300, 40 });
    price->setText("1275.40 +1.25%");
    price->setTextColor(Color::red());
    price->setTextAlignment(TextAlignment::Right);
    screen->addSubview(name);
    screen->addSubview(price);
    return screen;
}

// Draws one red line across its bounds, 10 points down.
class RuledView : public View {
public:
    using View::View;
    // Coordinates are the view's own, so the line starts at x 0 wherever the view sits in its
    // parent.
    void drawRect(cg::Context& context, const Rect& rect) override
    {
        context.setStrokeColor(Color::red());
        context.setLineWidth(2);
        context.moveTo(0, 10);
        context.lineTo(rect.width(), 10);
        context.strokePath();
    }
};

// Clears a hole in its middle: what lies below shows through it.
class PunchedView : public View {
public:
    using View::View;
    void drawRect(cg::Context& context, const Rect& rect) override
    {
        // Insetting by a quarter on each side leaves the middle half: for a 20 by 20 view, a hole
        // from 5 to 15 both ways.
        context.clearRect(rect.insetBy(rect.width() / 4, rect.height() / 4));
    }
};

}  // namespace

// A changed area is drawn over what the window showed before: the views
// below an opaque view that covers all of it are left out, and the pixels
// are those of a whole drawing.
TEST(Rendering, AnAreaDrawnOverAnOldPictureLeavesOutOnlyWhatAnOpaqueViewCovers)
{
    const Rect inside { 15, 12, 40, 20 };  // within the middle view
    // Each case changes the middle view, or only picks the area, and says whether the views below
    // may be left out. In the root's coordinates the middle view spans 10 to 90 by 10 to 40, so an
    // area starting at x 5 sticks out of it. The punched view spans 60 to 80 by 10 to 30 with its
    // hole from 65 to 75 by 15 to 25, all inside the last area's 62 to 78 by 12 to 28; the middle
    // view beneath still covers that.
    const struct {
        const char* name;
        std::function<void(View& middle)> change;
        Rect area;
        bool covered;
    } cases[] = {
        { "opaque", [](View&) {}, inside, true },
        { "an area past its edge", [](View&) {}, { 5, 12, 40, 20 }, false },
        { "translucent background", [](View& v) { v.setBackgroundColor(Color(0, 0, 1, 0.9)); }, inside, false },
        { "faded", [](View& v) { v.setAlpha(0.5); }, inside, false },
        { "rounded", [](View& v) { v.layer().cornerRadius = 4; }, inside, false },
        { "hidden", [](View& v) { v.setHidden(true); }, inside, false },
        { "over a hole it clears", [](View&) {}, { 62, 12, 16, 16 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<View>(Rect { 0, 0, 100, 60 });
        // Half transparent, so drawing it twice or over leftovers changes the pixels. It is also
        // the colour by which the recording at the end tells whether the lower view was painted.
        const Color pink(1, 0, 0, 0.5);
        auto below = std::make_shared<View>(Rect { 0, 0, 100, 50 });
        below->setBackgroundColor(pink);
        below->layer().borderWidth = 2;
        below->layer().borderColor = Color::black();
        auto middle = std::make_shared<View>(Rect { 10, 10, 80, 30 });
        middle->setBackgroundColor(Color::blue());
        auto punched = std::make_shared<PunchedView>(Rect { 50, 0, 20, 20 });  // clears: no cover
        punched->setBackgroundColor(Color::green());
        // Lies above the middle view and is translucent, so it must still be drawn when the views
        // below are left out, and blended just once.
        auto above = std::make_shared<View>(Rect { 20, 15, 10, 10 });
        above->setBackgroundColor(Color(0, 1, 0, 0.5));
        root->addSubview(below);
        root->addSubview(middle);
        middle->addSubview(punched);
        root->addSubview(above);
        c.change(*middle);

        cg::RecordingContext first;
        root->drawHierarchy(first);  // learns which classes clear
        // The reference picture, drawn whole on a clear bitmap. At scale 2 the 100 by 60 points
        // are 200 by 120 pixels.
        auto whole = cg::RasterContext::make(root->bounds().size, 2);
        ASSERT_TRUE(whole);
        root->drawHierarchy(*whole);

        auto part = cg::RasterContext::make(root->bounds().size, 2);
        ASSERT_TRUE(part);
        // Magenta appears in none of the views, so any of the old picture that survives inside the
        // area shows up as a wrong pixel.
        part->setFillColor(Color(1, 0, 1, 1));  // the old picture
        part->fillRect(root->bounds());
        part->beginPath();
        part->addRect(c.area);
        part->clip();
        EXPECT_EQ(root->coversOpaquely(c.area), c.covered);
        // The caller's part of the bargain: without an opaque cover the area must be cleared
        // first, or the translucent views would blend with the old picture. With one, the cover
        // overwrites it.
        if (!root->coversOpaquely(c.area))
            part->clearRect(c.area);
        root->drawHierarchy(*part, c.area);
        // At scale 2 a pixel is half a point wide, so its centre lies a quarter in. The 40 by 20
        // area is checked at 80 by 40 points, from 15.25 to 54.75 across for the one that starts
        // at x 15.
        for (double y = c.area.minY() + 0.25; y < c.area.maxY(); y += 0.5)
            for (double x = c.area.minX() + 0.25; x < c.area.maxX(); x += 0.5)
                ASSERT_EQ(part->colorAt({ x, y }), whole->colorAt({ x, y })) << x << ", " << y;

        // The window's repaint: one look for the cover, the same pixels.
        auto repainted = cg::RasterContext::make(root->bounds().size, 2);
        ASSERT_TRUE(repainted);
        repainted->setFillColor(Color(1, 0, 1, 1));
        repainted->fillRect(root->bounds());
        repainted->beginPath();
        repainted->addRect(c.area);
        repainted->clip();
        // Nothing is cleared beforehand here: repaintHierarchy has to do that itself where there
        // is no cover.
        root->repaintHierarchy(*repainted, c.area);
        for (double y = c.area.minY() + 0.25; y < c.area.maxY(); y += 0.5)
            for (double x = c.area.minX() + 0.25; x < c.area.maxX(); x += 0.5)
                ASSERT_EQ(repainted->colorAt({ x, y }), whole->colorAt({ x, y })) << x << ", " << y;

        // Equal pixels do not show that work was saved, since a covered view can be painted and
        // then hidden. The recorded fills do: the pink one must be absent exactly when the area is
        // covered.
        cg::RecordingContext recording;
        root->drawHierarchy(recording, c.area);
        bool belowPainted = false;
        for (const auto& op : recording.operations(cg::Operation::Kind::FillRect))
            belowPainted |= op.color() == pink;
        EXPECT_EQ(belowPainted, !c.covered);
    }
}

TEST(Rendering, ChineseLabelsRenderTheSamePixelsEveryTimeAndShowTheirGlyphs)
{
    auto screen = quoteScreen();
    auto first = ui::testing::renderPNG(*screen, 2);
    auto second = ui::testing::renderPNG(*screen, 2);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->empty());
    // The encoded files are compared byte for byte, so the encoding has to repeat as well as the
    // drawing.
    EXPECT_EQ(*first, *second);

    // The cast is unchecked: it holds because quoteScreen gives this identifier to a Label.
    auto label = std::static_pointer_cast<Label>(ui::testing::findByOutlet(screen, "name"));
    EXPECT_EQ(cg::TextLayout(label->text(), label->font()).missingGlyphCount(), 0);
    auto pixels = ui::testing::render(*screen, 1);
    int inked = 0;
    // Goes over the label's frame, 300 by 40 points, at pixel centres, which at scale 1 lie half a
    // point in. More than 200 of the 12000 pixels must differ from the background.
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 310; ++x)
            inked += pixels->colorAt({ x + 0.5, y + 0.5 }) != Color::white();
    EXPECT_GT(inked, 200);
    // Right of both labels, which end at x 310, and above their top, so only the background can
    // show.
    EXPECT_EQ(pixels->colorAt({ 315.5, 5.5 }), Color::white());
}

TEST(Rendering, DrawRectRunsInTheViewsPlaceWithBackgroundsAndBordersAround)
{
    auto parent = std::make_shared<View>(Rect { 0, 0, 200, 100 });
    parent->setBackgroundColor(Color::black());
    auto ruled = std::make_shared<RuledView>(Rect { 20, 30, 100, 40 });
    ruled->layer().borderWidth = 1;
    ruled->layer().borderColor = Color::blue();
    parent->addSubview(ruled);
    // Overlaps the visible view and would add a stroke of its own if it were drawn, which the
    // count below would catch.
    auto hidden = std::make_shared<RuledView>(Rect { 0, 0, 50, 50 });
    hidden->setHidden(true);
    parent->addSubview(hidden);

    auto recording = ui::testing::record(*parent);
    auto fills = recording->operations(cg::Operation::Kind::FillRect);
    ASSERT_FALSE(fills.empty());
    // The parent's background is the first fill, ahead of anything its subviews draw.
    EXPECT_EQ(fills.front().rect, (Rect { 0, 0, 200, 100 }));
    EXPECT_EQ(fills.front().color(), Color::black());

    // Only the visible view drew its line, moved to where it sits, and its
    // border came after the content.
    auto strokes = recording->operations(cg::Operation::Kind::StrokePath);
    ASSERT_EQ(strokes.size(), 2u);
    // Recorded paths are in the root's coordinates: the view sits at 20, 30 and is 100 wide, so
    // its line from 0, 10 to 100, 10 becomes 20, 40 to 120, 40.
    EXPECT_EQ(strokes[0].path.description(), "M 20 40 L 120 40");
    EXPECT_EQ(strokes[0].color(), Color::red());
    EXPECT_EQ(strokes[0].state.lineWidth, 2);
    EXPECT_EQ(strokes[1].color(), Color::blue());
    EXPECT_EQ(strokes[1].rect, (Rect { 20.5, 30.5, 99, 39 }));  // the pen's middle, half a width in
}

TEST(Rendering, AMissingImageIsAVisiblePlaceholderLoggedOnce)
{
    // Must be in place before the first lookup, which is when the missing name is logged.
    ns::LogCapture log;
    // A name of its own on each run: the process logs a missing name only once.
    static int run = 0;
    std::string name = "no_such_picture_" + std::to_string(++run);
    auto view = std::make_shared<ImageView>(Rect { 0, 0, 40, 30 });
    view->setImage(Image::named(name));
    // The second lookup of the same name is the point of the test: it must give the placeholder
    // again without another line in the log.
    view->setImage(Image::named(name));

    EXPECT_TRUE(view->image().isPlaceholder());
    auto pixels = ui::testing::render(*view, 1);
    ASSERT_TRUE(pixels);
    // The view has no background set, so a nearly opaque pixel here, halfway across and near the
    // top, comes from the placeholder.
    EXPECT_GT(pixels->colorAt({ 20, 5 }).a(), 0.9);
    int mentions = 0;
    // Counts the lines that hold the name, so a line that has it twice still counts once.
    for (auto& line : log.lines())
        mentions += line.find(name) != std::string::npos;
    EXPECT_EQ(mentions, 1);
}
