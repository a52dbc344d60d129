// What the views would draw changes: a front-end is told once per frame,
// with the area that changed, and a change of nothing is not a change.
#include "platform/uikit/DisplayChanges.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace ui;

TEST(DisplayChanges, ViewChangesNoteAChangeAndNoOpsDoNot)
{
    ns::ScopedVirtualClock clock;
    auto root = std::make_shared<View>(Rect { 0, 0, 320, 480 });
    auto label = std::make_shared<Label>(Rect { 10, 10, 100, 20 });
    auto other = std::make_shared<View>(Rect { 10, 40, 100, 20 });
    root->addSubview(label);
    root->addSubview(other);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool noted;
    } cases[] = {
        { "text", [&] { label->setText("九州银"); }, true },
        { "move without resizing", [&] { label->setFrame({ 20, 10, 100, 20 }); }, true },
        { "same frame", [&] { label->setFrame({ 20, 10, 100, 20 }); }, false },
        { "centre", [&] { other->setCenter({ 100, 100 }); }, true },
        { "hide", [&] { other->setHidden(true); }, true },
        { "hide again", [&] { other->setHidden(true); }, false },
        { "fade", [&] { other->setAlpha(0.5); }, true },
        { "same alpha", [&] { other->setAlpha(0.5); }, false },
        { "reorder", [&] { root->bringSubviewToFront(*label); }, true },
        { "remove", [&] { other->removeFromSuperview(); }, true },
        { "add", [&] { root->addSubview(other); }, true },
        { "scroll", [&] { root->setBounds({ 0, 30, 320, 480 }); }, true },
        { "animation completes", [&] { View::animate(0.3, {}, [](bool) {}); ns::RunLoop::main().advance(0.3); }, true },
    };
    // From a frame drawn whole: areas a test before left noted since its
    // take would make the next frame due at once, and a change then tells
    // nobody.
    DisplayChanges::takeDirtyRegion();
    DisplayChanges::markDisplayed();
    int observed = 0;
    DisplayChanges::setObserver([&] { ++observed; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayChanges::markDisplayed();
        observed = 0;
        auto before = DisplayChanges::count();
        c.change();
        EXPECT_EQ(DisplayChanges::count() > before, c.noted);
        EXPECT_EQ(DisplayChanges::isPending(), c.noted);
        // Told once until the next frame, however many changes come.
        EXPECT_EQ(observed, c.noted ? 1 : 0);
    }
    label->setText("a");
    label->setText("b");
    EXPECT_EQ(observed, 1);
    DisplayChanges::setObserver({});
}

// A change notes the window area it touches: a view's own content, where
// a moved or hidden subtree was and is, through scrolled and clipping
// superviews; a view in no window notes none until it enters one.
TEST(DisplayChanges, ChangesNoteTheAreaTheyTouch)
{
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    auto list = std::make_shared<View>(Rect { 0, 100, 320, 200 });
    list->setClipsToBounds(true);
    list->setBounds({ 0, 50, 320, 200 });  // scrolled by 50
    auto row = std::make_shared<View>(Rect { 0, 60, 320, 40 });
    auto price = std::make_shared<Label>(Rect { 200, 10, 100, 20 });
    auto badge = std::make_shared<View>(Rect { 300, 30, 40, 40 });  // past the row's edge
    row->addSubview(price);
    row->addSubview(badge);
    list->addSubview(row);
    window->addSubview(list);
    auto loose = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<Rect> areas;
    } cases[] = {
        { "text", [&] { price->setText("1801.25"); }, { { 200, 120, 100, 20 } } },
        { "move",
            [&] {
                price->setFrame({ 210, 10, 100, 20 });
            },
            { { 200, 120, 110, 20 } } },
        { "hide a subtree, unclipped parts within the list", [&] { row->setHidden(true); }, { { 0, 110, 320, 70 } } },
        { "show it", [&] { row->setHidden(false); }, { { 0, 110, 320, 70 } } },
        { "scroll",
            [&] {
                list->setBounds({ 0, 0, 320, 200 });
            },
            { { 0, 100, 320, 200 } } },
        { "scrolled out of the list",
            [&] {
                row->setFrame({ 0, 400, 320, 40 });
            },
            { { 0, 160, 320, 70 } } },
        { "a view in no window", [&] { loose->setBackgroundColor(Color::red()); }, {} },
        { "entering the window", [&] { window->addSubview(loose); }, { { 0, 0, 10, 10 } } },
        { "leaving it", [&] { loose->removeFromSuperview(); }, { { 0, 0, 10, 10 } } },
        { "layout", [&] { list->setNeedsLayout(); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayChanges::takeDirtyRegion();
        DisplayChanges::markDisplayed();
        c.change();
        EXPECT_TRUE(DisplayChanges::isPending());
        DirtyRegion region = DisplayChanges::takeDirtyRegion();
        EXPECT_FALSE(region.isEverything());
        std::vector<Rect> areas = region.rects();
        if (areas.size() == 2 && c.areas.size() == 1)
            areas = { areas[0].united(areas[1]) };  // where it was and where it is
        EXPECT_EQ(areas, c.areas);
        DisplayChanges::markDisplayed();
    }
}

// Views belong to the main thread: changing one from a worker stops the
// program at once instead of racing with the frame.
TEST(DisplayChangesDeathTest, AViewChangedOffTheMainThreadAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto label = std::make_shared<Label>(Rect { 10, 10, 100, 20 });
    label->setText("主线程");
    EXPECT_DEATH(
        {
            std::thread worker([&] { label->setText("工作线程"); });
            worker.join();
        },
        "DisplayChanges::note.* called off the main thread");
}
