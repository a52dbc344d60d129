// The load-more strip: triggered past the end of the content while
// dragging, loading on release, once per load.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Window.h"
#include "ui/InfiniteScrollingView.h"

#include <gtest/gtest.h>

using namespace ui;
using Strip = InfiniteScrollingView;

namespace {

class InfiniteScrollingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window->addSubview(scroll);
        scroll->setContentSize({ 320, 1000 });
        scroll->setContentInset({ 0, 0, 10, 0 });
        Strip::addInfiniteScrollingWithActionHandler(*scroll, [this] { ++loads; });
        strip = Strip::infiniteScrollingView(*scroll);
    }

    // Down at y 400, up by `by` points from an offset of 500.
    void dragUp(double by, bool release = true)
    {
        scroll->setContentOffset({ 0, 500 });
        window->touchDown({ 160, 400 });
        window->touchMove({ 160, 400 - by });
        if (release)
            window->touchUp({ 160, 400 - by });
    }

    ns::ScopedVirtualClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<Strip> strip;
    int loads = 0;
};

}  // namespace

TEST_F(InfiniteScrollingTest, TriggersPastTheThresholdAndLoadsOncePerRelease)
{
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->frame(), Rect(0, 1000, 320, 60));
    EXPECT_EQ(scroll->contentInset().bottom, 70);  // the recorded 10 + 60
    EXPECT_EQ(strip->originalBottomInset(), 10);

    // Offset 515, then 525: triggered only past 520 (1000 - 480).
    dragUp(15, false);
    EXPECT_EQ(strip->state(), Strip::Stopped);
    window->touchMove({ 160, 375 });
    EXPECT_EQ(strip->state(), Strip::Triggered);
    window->touchUp({ 160, 375 });
    EXPECT_EQ(strip->state(), Strip::Loading);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(strip->activityIndicatorView()->isAnimating());

    // While loading, scrolling changes nothing.
    ns::RunLoop::main().advance(1);
    dragUp(100);
    scroll->setContentOffset({ 0, 0 });
    EXPECT_EQ(strip->state(), Strip::Loading);
    EXPECT_EQ(loads, 1);

    strip->stopAnimating();
    EXPECT_EQ(strip->state(), Strip::Stopped);
    EXPECT_FALSE(strip->activityIndicatorView()->isAnimating());

    // Dragged back above the threshold before release: no load.
    dragUp(40, false);
    EXPECT_EQ(strip->state(), Strip::Triggered);
    window->touchMove({ 160, 420 });
    EXPECT_EQ(strip->state(), Strip::Stopped);
    window->touchUp({ 160, 420 });
    EXPECT_EQ(loads, 1);

    // More content moves the strip below it.
    scroll->setContentSize({ 320, 1600 });
    EXPECT_EQ(strip->frame().origin.y, 1600);
    // A second attach keeps the first strip and handler.
    Strip::addInfiniteScrollingWithActionHandler(*scroll, [] { FAIL(); });
    EXPECT_EQ(Strip::infiniteScrollingView(*scroll), strip);
}

TEST_F(InfiniteScrollingTest, DisabledHiddenAndTriggeredByCode)
{
    strip->setEnabled(false);
    dragUp(100);
    EXPECT_EQ(strip->state(), Strip::Stopped);
    strip->setEnabled(true);
    ns::RunLoop::main().advance(1);

    // The handler runs without any scrolling.
    Strip::triggerInfiniteScrolling(*scroll);
    EXPECT_EQ(strip->state(), Strip::Loading);
    EXPECT_EQ(loads, 1);
    strip->stopAnimating();

    // A change to Loading while disabled runs nothing.
    strip->setEnabled(false);
    strip->triggerRefresh();
    EXPECT_EQ(loads, 1);
    strip->stopAnimating();
    strip->setEnabled(true);

    // Hidden: no observation, the inset back to what it was.
    Strip::setShowsInfiniteScrolling(*scroll, false);
    EXPECT_FALSE(Strip::showsInfiniteScrolling(*scroll));
    EXPECT_FALSE(strip->isObserving());
    EXPECT_EQ(scroll->contentInset().bottom, 10);
    dragUp(100);
    EXPECT_EQ(loads, 1);
    Strip::setShowsInfiniteScrolling(*scroll, true);
    EXPECT_EQ(scroll->contentInset().bottom, 70);

    // A custom view replaces the spinner from the next change on.
    auto custom = std::make_shared<View>(Rect { 0, 0, 101, 21 });
    strip->setCustomView(custom, Strip::All);
    strip->triggerRefresh();
    EXPECT_EQ(custom->superview(), strip.get());
    EXPECT_EQ(custom->frame().origin, Point(110, 20));  // centred, rounded

    // Taken out of its scroll view, the strip stops observing.
    strip->removeFromSuperview();
    EXPECT_FALSE(strip->isObserving());
}
