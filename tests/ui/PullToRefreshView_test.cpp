// The pull-to-refresh strip with its date line: the states of a pull, the
// action once per release, the second strip refused, and the date texts.
#include "ui/PullToRefreshView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

// Drives a pull-to-refresh strip on a scroll view through synthetic drags, code triggers and
// direct offset changes, then reads back its state, insets, titles and frame. The fixture attaches
// a top strip whose action only counts its calls, so a test can tell one load from two. A load
// lasts until the test calls stopAnimating, which gives back the inset. Time moves only through
// the virtual clock and the main run loop, so animated offsets are read after advancing it.
class PullToRefreshViewTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        window->makeKeyAndVisible();
        window->addSubview(scroll);
        scroll->setContentSize({ 320, 1000 });
        ui::PullToRefreshView::addPullToRefreshWithActionHandler(*scroll, [this] { ++actions; });
        strip = ui::PullToRefreshView::pullToRefreshView(*scroll);
    }

    // Declared before the window and views, so it is built first and destroyed last: they live
    // entirely on virtual time.
    ns::ScopedVirtualClock clock;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 480 });
    std::shared_ptr<ui::ScrollView> scroll = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 320, 480 });
    std::shared_ptr<ui::PullToRefreshView> strip;
    int actions { 0 };
};

TEST_F(PullToRefreshViewTest, APullPastTheStripLoadsOnceAndAShortOneDoesNot)
{
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->frame(), (ui::Rect { 0, -60, 320, 60 }));
    EXPECT_EQ(strip->titleLabel()->text(), "下拉刷新...");

    // 40 points of finger travel are less than the strip's height of 60, so the release must leave
    // the strip stopped and the action uncalled.
    ui::testing::drag(*window, { 160, 100 }, { 160, 140 });
    EXPECT_EQ(strip->state(), ui::PullToRefreshView::Stopped);
    EXPECT_EQ(actions, 0);

    ui::testing::drag(*window, { 160, 100 }, { 160, 260 }, 20);
    EXPECT_EQ(strip->state(), ui::PullToRefreshView::Loading);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(strip->titleLabel()->text(), "正在加载...");
    EXPECT_EQ(scroll->contentInset().top, 60);
    // The inset is already 60 at the release, but the offset is read only after a second of
    // virtual time, when the scroll view has settled at -60.
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(scroll->contentOffset().y, -60) << "the strip stays in view while loading";
    strip->stopAnimating();
    EXPECT_EQ(strip->state(), ui::PullToRefreshView::Stopped);
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(actions, 1);

    // A second strip is refused: the first keeps its action.
    ui::PullToRefreshView::addPullToRefreshWithActionHandler(*scroll, [] { FAIL(); });
    // If the second call had replaced the action, its FAIL() would run here. Instead the fixture's
    // counter goes from 1 to 2, and the load counts as started by code, not by the user.
    ui::PullToRefreshView::triggerPullToRefresh(*scroll);
    EXPECT_EQ(actions, 2);
    EXPECT_FALSE(strip->wasTriggeredByUser());
    EXPECT_EQ(scroll->contentOffset().y, -60);
    strip->stopAnimating();
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(PullToRefreshViewTest, WhileLoadingTheInsetFollowsThePullOnlyUpToTheStrip)
{
    ui::testing::drag(*window, { 160, 100 }, { 160, 260 }, 20);
    ASSERT_EQ(strip->state(), ui::PullToRefreshView::Loading);
    // While loading, the top inset is the negated offset held between 0 and the strip's height:
    // -200 gives 60, -30 gives 30 and 40 gives 0.
    scroll->setContentOffset({ 0, -200 });
    EXPECT_EQ(scroll->contentInset().top, 60) << "pulled further";
    scroll->setContentOffset({ 0, -30 });
    EXPECT_EQ(scroll->contentInset().top, 30) << "scrolled back part of the way";
    scroll->setContentOffset({ 0, 40 });
    EXPECT_EQ(scroll->contentInset().top, 0) << "scrolled into the content";
    strip->stopAnimating();
}

TEST_F(PullToRefreshViewTest, DateLineFormsAndTitlesForAllStates)
{
    EXPECT_FALSE(strip->dateLabel());
    // The label is made by this call, even without a date. Before it dateLabel() is null, so the
    // order of these checks matters.
    strip->setLastUpdatedDate(std::nullopt);
    ASSERT_TRUE(strip->dateLabel());
    strip->layoutIfNeeded();
    EXPECT_EQ(strip->dateLabel()->text(), "最后更新：从未");

    // Both formatters use the same zone, so the wall time parsed is the wall time shown, whatever
    // zone the machine is in.
    ns::DateFormatter parse("yyyy-MM-dd HH:mm", "Asia/Shanghai");
    // The single M and d drop leading zeros while HH keeps them: 2015-06-02 08:30 becomes 2015/6/2
    // 08:30.
    ns::DateFormatter shown("yyyy/M/d HH:mm", "Asia/Shanghai");
    strip->setDateFormatter(shown);
    struct Case {
        const char* when;
        const char* text;
    };
    for (const Case& c : { Case { "2026-12-12 09:05", "最后更新：2026/12/12 09:05" },
             Case { "2026-12-11 23:59", "最后更新：2026/12/11 23:59" },
             Case { "2015-06-02 08:30", "最后更新：2015/6/2 08:30" } }) {
        strip->setLastUpdatedDate(parse.dateFromString(c.when));
        strip->layoutIfNeeded();
        EXPECT_EQ(strip->dateLabel()->text(), c.text);
    }

    // The order matters: All also writes the Loading title, so the call for Loading alone has to
    // come second or it would be overwritten.
    strip->setTitle("刷新", ui::PullToRefreshView::All);
    strip->setTitle("", ui::PullToRefreshView::Loading);
    EXPECT_EQ(strip->titleForState(ui::PullToRefreshView::Stopped), "刷新");
    EXPECT_EQ(strip->titleForState(ui::PullToRefreshView::Triggered), "刷新");
    EXPECT_EQ(strip->titleForState(ui::PullToRefreshView::Loading), "");
}

TEST_F(PullToRefreshViewTest, BottomStripSitsBelowTheContentOrTheView)
{
    auto list = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 320, 480 });
    window->addSubview(list);
    list->setContentSize({ 320, 1000 });
    ui::PullToRefreshView::addPullToRefreshWithActionHandler(*list, [] {}, ui::PullToRefreshView::Bottom);
    auto bottom = ui::PullToRefreshView::pullToRefreshView(*list);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->frame().origin.y, 1000);
    // Nothing but the content size changes here, so the strip must follow it by itself. Its top is
    // the larger of content and view height: max(1000, 480) before, max(100, 480) now.
    list->setContentSize({ 320, 100 });
    EXPECT_EQ(bottom->frame().origin.y, 480) << "below a view taller than its content";

    // An unknown position attaches nothing; hiding stops following the view.
    auto other = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 320, 480 });
    ui::PullToRefreshView::addPullToRefreshWithActionHandler(*other, [] {}, 7);
    EXPECT_FALSE(ui::PullToRefreshView::pullToRefreshView(*other));
    ui::PullToRefreshView::setShowsPullToRefresh(*list, false);
    EXPECT_FALSE(bottom->showsPullToRefresh());
    EXPECT_FALSE(bottom->isObserving());
}

}  // namespace
