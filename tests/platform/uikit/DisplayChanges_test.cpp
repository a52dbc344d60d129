// What the views would draw changes: a front-end is told once per frame,
// and a change of nothing is not a change.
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
