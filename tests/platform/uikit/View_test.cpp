// The view tree's geometry, animations and drawing.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/ClearingViews.h"
#include "platform/uikit/DisplayChanges.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace ui;

TEST(View, ConvertsPointsBetweenViewsThroughFramesAndScrolledBounds)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 320, 480 });
    auto panel = std::make_shared<View>(Rect { 10, 20, 200, 200 });
    auto scrolled = std::make_shared<View>(Rect { 5, 5, 100, 100 });
    scrolled->setBounds({ 0, 50, 100, 100 });  // scrolled down 50 points
    auto leaf = std::make_shared<View>(Rect { 0, 60, 10, 10 });
    root->addSubview(panel);
    panel->addSubview(scrolled);
    scrolled->addSubview(leaf);

    EXPECT_EQ(leaf->convertPoint({ 1, 1 }, nullptr), (Point { 16, 36 }));
    EXPECT_EQ(leaf->convertPoint({ 1, 1 }, panel.get()), (Point { 6, 16 }));
    EXPECT_EQ(panel->convertPointFrom({ 16, 36 }, root.get()), (Point { 6, 16 }));
    EXPECT_EQ(leaf->convertPointFrom({ 6, 16 }, panel.get()), (Point { 1, 1 }));
}

TEST(View, SubviewsFollowTheirSuperviewsSizeByTheirMasks)
{
    // A 480-point layout shown on the taller phone.
    auto root = std::make_shared<View>(Rect { 0, 0, 320, 480 });
    auto list = std::make_shared<View>(Rect { 0, 44, 320, 387 });
    list->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    auto footer = std::make_shared<View>(Rect { 0, 431, 320, 49 });
    footer->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin);
    auto fixed = std::make_shared<View>(Rect { 10, 10, 30, 30 });
    root->addSubview(list);
    root->addSubview(footer);
    root->addSubview(fixed);

    root->setFrame({ 0, 0, 320, 568 });
    EXPECT_EQ(list->frame(), (Rect { 0, 44, 320, 475 }));
    EXPECT_EQ(footer->frame(), (Rect { 0, 519, 320, 49 }));
    EXPECT_EQ(fixed->frame(), (Rect { 10, 10, 30, 30 }));
}

// Layout runs only in subtrees that asked for it, but wherever it was asked:
// deep below, in a view added with its layout pending, and in a view whose
// superview's layout asks for it.
TEST(View, LayoutReachesEveryViewThatAskedAndNoOther)
{
    struct Counting : View {
        using View::View;
        std::function<void()> onLayout;
        int layouts = 0;
        void layoutSubviews() override
        {
            ++layouts;
            if (onLayout)
                onLayout();
        }
    };
    auto root = std::make_shared<Counting>(Rect { 0, 0, 320, 480 });
    auto branch = std::make_shared<Counting>(Rect { 0, 0, 100, 100 });
    auto deep = std::make_shared<Counting>(Rect { 0, 0, 10, 10 });
    auto other = std::make_shared<Counting>(Rect { 0, 0, 10, 10 });
    root->addSubview(branch);
    branch->addSubview(deep);
    root->addSubview(other);
    root->layoutIfNeeded();
    for (auto* view : { root.get(), branch.get(), deep.get(), other.get() })
        view->layouts = 0;

    deep->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(deep->layouts, 1);
    EXPECT_EQ(root->layouts + branch->layouts + other->layouts, 0);

    auto added = std::make_shared<Counting>(Rect { 0, 0, 10, 10 });
    other->addSubview(added);  // new: its layout is pending
    other->layouts = 0;
    root->layoutIfNeeded();
    EXPECT_EQ(added->layouts, 1);

    branch->onLayout = [&] { deep->setNeedsLayout(); };
    branch->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(deep->layouts, 2);

    root->layoutIfNeeded();  // nothing asked
    EXPECT_EQ(deep->layouts, 2);
    EXPECT_EQ(branch->layouts, 1);
}

TEST(View, AnimationAppliesItsEndStateAtOnceAndCompletesAfterItsDuration)
{
    ns::ScopedVirtualClock clock;
    auto view = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    std::vector<std::string> events;
    View::animate(
        0.3, [&] { view->setAlpha(0); }, [&](bool finished) { events.push_back(finished ? "first" : "cut"); });
    View::animate(
        0.1, 0.5, [&] { view->setCenter({ 10, 10 }); }, [&](bool) { events.push_back("second"); });

    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->center(), (Point { 10, 10 }));
    ns::RunLoop::main().advance(0.29);
    EXPECT_TRUE(events.empty());
    ns::RunLoop::main().advance(0.01);
    EXPECT_EQ(events, (std::vector<std::string> { "first" }));
    ns::RunLoop::main().advance(0.31);
    EXPECT_EQ(events, (std::vector<std::string> { "first", "second" }));
}

namespace {

// Clears its whole area, as chart views do before drawing.
class ClearingView : public ui::View {
public:
    using ui::View::View;
    void drawRect(cg::Context& context, const ui::Rect& rect) override
    {
        context.clearRect(rect);
        context.save();  // left open on purpose: the layer must close it
        context.setFillColor(cg::Color::red());
        context.fillRect({ 0, 0, 10, 10 });
    }
};

[[maybe_unused]] const bool kClearingViewClears = ui::ClearingViews::addFamily<ClearingView>();

}  // namespace

TEST(ViewDrawing, ClearingInDrawRectShowsTheSuperviewNotATransparentHole)
{
    auto parent = std::make_shared<ui::View>(ui::Rect { 0, 0, 40, 40 });
    parent->setBackgroundColor(cg::Color::blue());
    auto child = std::make_shared<ClearingView>(ui::Rect { 10, 10, 20, 20 });
    parent->addSubview(child);

    // Said to clear before its first drawing, and known to clear after it.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        auto context = cg::RasterContext::make({ 40, 40 }, 1);
        ASSERT_TRUE(context);
        parent->drawHierarchy(*context);

        EXPECT_EQ(context->colorAt({ 25, 25 }), cg::Color::blue()) << "the cleared part shows the superview";
        EXPECT_EQ(context->colorAt({ 12, 12 }), cg::Color::red());
        EXPECT_EQ(context->colorAt({ 35, 35 }), cg::Color::blue());
    }
}

namespace {

// Clears only once it has something to show, as a chart before its data.
class LateClearingView : public ui::View {
public:
    using ui::View::View;
    bool clears { false };
    void drawRect(cg::Context& context, const ui::Rect& rect) override
    {
        if (clears)
            context.clearRect(rect);
        context.setFillColor(cg::Color::red());
        context.fillRect({ 0, 0, 4, 4 });
    }
};

// A class no other test draws, so its first drawing is that of a class not
// yet seen.
class PlainView : public ui::View {
public:
    using ui::View::View;
};

std::vector<std::uint32_t> pixelsOf(const cg::RasterContext& context)
{
    auto pixels = context.pixels();
    std::vector<std::uint32_t> words;
    for (int y = 0; y < pixels.height; ++y) {
        auto row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(pixels.data) + y * pixels.stride);
        words.insert(words.end(), row, row + pixels.width);
    }
    return words;
}

}  // namespace

// Views draw straight into their superview's context unless they are
// faded or clear; the first drawing of a class and the later ones give the
// same pixels.
TEST(ViewDrawing, DrawingWithoutLayersGivesTheSamePixels)
{
    auto root = std::make_shared<PlainView>(ui::Rect { 0, 0, 60, 60 });
    root->setBackgroundColor(cg::Color::fromRGB(0xF0F0F0));
    auto card = std::make_shared<PlainView>(ui::Rect { 5, 5, 40, 30 });
    card->setBackgroundColor(cg::Color(0.2, 0.4, 0.8, 0.7));
    card->layer().cornerRadius = 6;
    card->layer().borderWidth = 1.5;
    card->layer().borderColor = cg::Color::red();
    card->setClipsToBounds(true);
    auto faded = std::make_shared<PlainView>(ui::Rect { 20, 10, 35, 35 });
    faded->setBackgroundColor(cg::Color::green());
    faded->setAlpha(0.5);
    auto overlapping = std::make_shared<PlainView>(ui::Rect { -5, 20, 30, 30 });
    overlapping->setBackgroundColor(cg::Color(1, 0.5, 0, 0.6));
    card->addSubview(overlapping);
    root->addSubview(card);
    root->addSubview(faded);

    auto first = ui::testing::render(*root, 3);
    auto again = ui::testing::render(*root, 3);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(pixelsOf(*first), pixelsOf(*again));
}

namespace {

// Fills its bounds in its colour and counts its drawings; it says whether
// its drawing only paints.
class TallyView : public ui::View {
public:
    TallyView(ui::Rect frame, cg::Color color, bool onlyPaints)
        : ui::View(frame)
        , m_color(color)
        , m_onlyPaints(onlyPaints)
    {
    }
    int drawings { 0 };
    void drawRect(cg::Context& context, const ui::Rect& rect) override
    {
        ++drawings;
        context.setFillColor(m_color);
        context.fillRect(rect);
    }
    bool drawingOnlyPaints() const override { return m_onlyPaints; }

private:
    cg::Color m_color;
    bool m_onlyPaints;
};

}  // namespace

// A view that clips leaves out the subviews wholly outside its box whose
// drawing only paints (a scroll view's pages out of sight are not drawn),
// and the pixels stay those the clip gives. A drawing that does more than
// paint still runs; what reaches into the box is drawn, however it gets
// there: across the edge, scrolled in, moved in by a transform, as the
// subview of a view outside; a view that does not clip leaves out
// nothing. A window's repaint of its whole area draws the same pixels.
TEST(ViewDrawing, AViewThatClipsLeavesOutWhatOnlyPaintsWhollyOutsideIt)
{
    const cg::Color red = cg::Color::red(), green = cg::Color::green(), blue = cg::Color::blue();
    const cg::Color white = cg::Color::white();
    struct Case {
        const char* name;
        bool clips;
        ui::Point scrolled;  // the pane's bounds origin
        ui::Rect probe;  // in the pane's bounds space
        bool probeOnlyPaints;
        ui::AffineTransform transform;
        std::optional<ui::Rect> inner;  // a subview of the probe, in its bounds
        int probeDrawings;
        int innerDrawings;
        std::vector<std::pair<ui::Point, cg::Color>> pixels;  // in the root
    } cases[] = {
        { "wholly past the right edge", true, {}, { 120, 10, 30, 20 }, true, {}, {}, 0, 0,
            { { { 130, 20 }, white }, { { 95, 20 }, blue } } },
        { "past the edge, drawing more than paint", true, {}, { 120, 10, 30, 20 }, false, {}, {}, 1, 0,
            { { { 130, 20 }, white }, { { 95, 20 }, blue } } },
        { "touching the edge from outside", true, {}, { 100, 10, 20, 20 }, true, {}, {}, 0, 0,
            { { { 99.75, 20 }, blue }, { { 100.25, 20 }, white } } },
        { "across the edge", true, {}, { 90, 10, 30, 20 }, true, {}, {}, 1, 0,
            { { { 95, 20 }, red }, { { 99.75, 20 }, red }, { { 105, 20 }, white } } },
        { "scrolled into view", true, { 100, 0 }, { 120, 10, 30, 20 }, true, {}, {}, 1, 0,
            { { { 25, 20 }, red }, { { 125, 20 }, white } } },
        { "scrolled out of view", true, { 100, 0 }, { 10, 10, 30, 20 }, true, {}, {}, 0, 0, { { { 15, 20 }, blue } } },
        { "moved into view by its transform", true, {}, { 120, 10, 30, 20 }, true,
            ui::AffineTransform::translation(-60, 0), {}, 1, 0, { { { 65, 20 }, red }, { { 125, 20 }, white } } },
        { "outside, with a subview reaching back in", true, {}, { 120, 10, 30, 20 }, true, {},
            ui::Rect { -100, 0, 30, 20 }, 0, 1, { { { 25, 20 }, green }, { { 125, 20 }, white } } },
        { "outside a pane that does not clip", false, {}, { 120, 10, 30, 20 }, true, {}, {}, 1, 0,
            { { { 130, 20 }, red }, { { 95, 20 }, blue } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 200, 60 });
        root->setBackgroundColor(white);
        auto pane = std::make_shared<ui::View>(ui::Rect { 0, 0, 100, 60 });
        pane->setBackgroundColor(blue);
        pane->setClipsToBounds(c.clips);
        pane->setBounds({ c.scrolled, { 100, 60 } });
        auto probe = std::make_shared<TallyView>(c.probe, red, c.probeOnlyPaints);
        probe->setTransform(c.transform);
        std::shared_ptr<TallyView> inner;
        if (c.inner) {
            inner = std::make_shared<TallyView>(*c.inner, green, true);
            probe->addSubview(inner);
        }
        pane->addSubview(probe);
        root->addSubview(pane);

        auto whole = ui::testing::render(*root, 2);
        ASSERT_TRUE(whole);
        EXPECT_EQ(probe->drawings, c.probeDrawings);
        EXPECT_EQ(inner ? inner->drawings : 0, c.innerDrawings);
        EXPECT_FALSE(probe->needsDisplay()) << "drawn, or as good as drawn";
        for (const auto& [at, color] : c.pixels)
            EXPECT_EQ(whole->colorAt(at), color) << at;

        auto repaint = cg::RasterContext::make(root->bounds().size, 2);
        ASSERT_TRUE(repaint);
        root->drawHierarchy(*repaint, root->bounds());
        EXPECT_EQ(pixelsOf(*repaint), pixelsOf(*whole));
    }
}

// A view whose class drew without clearing and that clears later wipes
// what lay below it for one frame: it asks for its area to be drawn again,
// then in a layer, and the next drawing is right.
TEST(ViewDrawing, AViewThatStartsClearingIsDrawnAgainInALayer)
{
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 40, 40 });
    window->setBackgroundColor(cg::Color::blue());
    auto chart = std::make_shared<LateClearingView>(ui::Rect { 10, 10, 20, 20 });
    window->addSubview(chart);
    ui::testing::render(*window, 1);
    chart->clears = true;

    DisplayChanges::takeDirtyRegion();
    auto wrong = ui::testing::render(*window, 1);
    DirtyRegion again = DisplayChanges::takeDirtyRegion();
    ASSERT_EQ(again.rects().size(), 1u);
    EXPECT_EQ(again.rects()[0], (ui::Rect { 10, 10, 20, 20 }));
    DisplayChanges::markDisplayed();

    auto right = ui::testing::render(*window, 1);
    EXPECT_EQ(right->colorAt({ 25, 25 }), cg::Color::blue());
    EXPECT_EQ(right->colorAt({ 11, 11 }), cg::Color::red());
}
