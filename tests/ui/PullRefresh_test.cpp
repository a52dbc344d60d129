// The pull-down header and pull-up footer on a table view, driven by a
// finger on a virtual clock.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScopedTimeZone.h"
#include "ui/RotatingImageView.h"
#include "ui/ScrollViewPullRefresh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>

using namespace ui;
using Strip = PullRefreshBaseView;

namespace {

// The row count can change during a test, but the table takes it up only at the next reloadData().
// Three rows make 132 points of content, so a row is 44 points tall and the default 30 rows fill
// 1320, well over the 480-point table.
class Rows : public TableViewDataSource {
public:
    int count = 30;
    int numberOfRows(TableView&, int) override { return count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& ip) override
    {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
        cell->textLabel()->setText("行 " + std::to_string(ip.row));
        return cell;
    }
};

// Stands in for a controller that receives the refresh through a member function. Tests hold it by
// shared_ptr, so they can let go of it while the header stays attached.
class Screen {
public:
    int refreshes = 0;
    void refresh(PullRefreshBaseView&) { ++refreshes; }
};

// The zone and the virtual clock are declared before the views, so they are set up first and torn
// down last; the time texts depend on both.
class PullRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window->addSubview(table);
        table->setDataSource(rows);
        // Lets content shorter than the table be dragged too, which the footer test with three
        // rows needs.
        table->setAlwaysBounceVertical(true);
        table->reloadData();
    }

    // The finger goes down at y 100 and moves the content by `pulls` in
    // turn (positive: down); `release` lifts it.
    void drag(std::initializer_list<double> pulls, bool release)
    {
        // Pulls are measured from y 100, not from the previous pull: { 40, 70 } ends at y 170, 70
        // points down. Without release the finger stays down, and the test goes on with its own
        // touchMove and touchUp.
        window->touchDown({ 160, 100 });
        for (double p : pulls)
            window->touchMove({ 160, 100 + p });
        // Lifts at the last pull's position, so the list must not be empty when release is true.
        if (release)
            window->touchUp({ 160, 100 + *(pulls.end() - 1) });
    }

    // Looked up anew at each call, so it gives null once the header has been removed.
    std::shared_ptr<PullRefreshHeaderView> header() { return ScrollViewPullRefresh::header(*table); }
    std::shared_ptr<PullRefreshFooterView> footer() { return ScrollViewPullRefresh::footer(*table); }

    testsupport::ScopedTimeZone zone { "Asia/Shanghai" };
    ns::ScopedVirtualClock clock { 1'765'513'500.0 };  // 2025-12-12 12:25 in Shanghai
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

}  // namespace

TEST_F(PullRefreshTest, HeaderPullsReleasesRefreshesAndComesBack)
{
    int refreshes = 0;
    ScrollViewPullRefresh::addHeaderWithCallback(*table, [&] { ++refreshes; });
    auto h = header();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->frame(), Rect(0, -64, 320, 64));
    EXPECT_EQ(h->statusLabel()->text(), "下拉可以刷新");

    // Past 64 points the text and the arrow flip; back off, they return.
    drag({ 40 }, false);
    EXPECT_EQ(h->state(), Strip::Normal);
    // From y 100 this is a pull of 100 points, past the header's 64; y 150 below is only 50 and
    // goes back to Normal, with the finger still down.
    window->touchMove({ 160, 200 });
    EXPECT_EQ(h->state(), Strip::Pulling);
    EXPECT_EQ(h->statusLabel()->text(), "松开立即刷新");
    EXPECT_DOUBLE_EQ(h->arrowImage()->rotation(), std::numbers::pi);
    window->touchMove({ 160, 150 });
    EXPECT_EQ(h->state(), Strip::Normal);
    EXPECT_EQ(h->statusLabel()->text(), "下拉可以刷新");
    EXPECT_EQ(h->arrowImage()->rotation(), 0);

    // Released beyond it: refreshing, once, with the header held in view.
    window->touchMove({ 160, 220 });
    window->touchUp({ 160, 220 });
    EXPECT_EQ(h->state(), Strip::Refreshing);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(h->statusLabel()->text(), "Ferro正在帮你刷新...");
    EXPECT_TRUE(h->arrowImage()->isHidden());
    // The inset grows by the header's height, 0 + 64, so the content rests at offset -64 with the
    // header just in view.
    EXPECT_EQ(table->contentInset().top, 64);
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(table->contentOffset().y, -64);
    // Scrolling while refreshing changes nothing.
    drag({ 150 }, true);
    EXPECT_EQ(refreshes, 1);
    ns::RunLoop::main().advance(1);

    // Ended: 0.3 s later back to normal with the time of this refresh.
    ScrollViewPullRefresh::headerEndRefreshing(*table);
    // The two advances bracket the delay: still refreshing at 0.29 s, back to normal at 0.30 s.
    ns::RunLoop::main().advance(0.29);
    EXPECT_EQ(h->state(), Strip::Refreshing);
    ns::RunLoop::main().advance(0.01);
    EXPECT_EQ(h->state(), Strip::Normal);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    // The clock started at 12:25:00 and has moved on only a few seconds, so the minute is
    // unchanged.
    EXPECT_EQ(h->lastUpdateTimeLabel()->text(), "最后更新：今天 12:25");
    // Kept for every header of the application.
    ScrollViewPullRefresh::removeHeader(*table);
    EXPECT_FALSE(header());
    // This header has never refreshed, so the time it shows must come from outside the view.
    ScrollViewPullRefresh::addHeaderWithCallback(*table, [] {});
    EXPECT_EQ(header()->lastUpdateTimeLabel()->text(), "最后更新：今天 12:25");
}

TEST_F(PullRefreshTest, HeaderThresholdFollowsTheInsetAndHiddenHeadersIgnoreScrolling)
{
    auto screen = std::make_shared<Screen>();
    table->setContentInset({ 20, 0, 0, 0 });
    ScrollViewPullRefresh::addHeaderWithTarget(*table, screen, &Screen::refresh);
    // 80 points is past 64 but not past 64 + 20.
    drag({ 60 }, false);
    window->touchMove({ 160, 180 });  // offset -100 from -20
    EXPECT_EQ(header()->state(), Strip::Normal);
    window->touchMove({ 160, 190 });
    EXPECT_EQ(header()->state(), Strip::Pulling);
    window->touchUp({ 160, 190 });
    EXPECT_EQ(screen->refreshes, 1);
    // The strip's 64 points are added to the table's own 20, and ending the refresh must give back
    // 20, not 0.
    EXPECT_EQ(table->contentInset().top, 84);
    ScrollViewPullRefresh::headerEndRefreshing(*table);
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(table->contentInset().top, 20);

    // Hidden, or nearly transparent: no state change.
    for (int variant = 0; variant < 2; ++variant) {
        // One condition at a time: variant 0 is hidden but opaque, variant 1 is shown with alpha
        // 0.01. The 200-point pull is far past the threshold of 84, so only these conditions can
        // hold the state at Normal.
        ScrollViewPullRefresh::setHeaderHidden(*table, variant == 0);
        header()->setAlpha(variant == 1 ? 0.01 : 1);
        drag({ 200 }, true);
        EXPECT_EQ(header()->state(), Strip::Normal) << variant;
        ns::RunLoop::main().advance(1);
    }
    EXPECT_EQ(screen->refreshes, 1);

    // A target that has gone is skipped.
    ScrollViewPullRefresh::setHeaderHidden(*table, false);
    header()->setAlpha(1);
    screen.reset();
    // Started by code with the test's pointer to the target released: the state must still reach
    // Refreshing.
    ScrollViewPullRefresh::headerBeginRefreshing(*table);
    EXPECT_EQ(header()->state(), Strip::Refreshing);
}

TEST_F(PullRefreshTest, BeginRefreshingOffScreenStartsAtTheFirstDrawing)
{
    // SetUp put the table in the window; outside it, a begin request waits in WillRefreshing and
    // runs no callback.
    table->removeFromSuperview();
    int refreshes = 0;
    ScrollViewPullRefresh::addHeaderWithCallback(*table, [&] { ++refreshes; });
    ScrollViewPullRefresh::headerBeginRefreshing(*table);
    EXPECT_EQ(header()->state(), Strip::WillRefreshing);
    EXPECT_EQ(refreshes, 0);
    window->addSubview(table);
    ui::testing::record(*window);
    EXPECT_EQ(header()->state(), Strip::Refreshing);
    EXPECT_EQ(refreshes, 1);
    // A second drawing must not start the refresh again.
    ui::testing::record(*window);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(PullRefreshTest, LastUpdateForms)
{
    auto now = ns::Date::now();  // 2025-12-12 12:25 in Shanghai
    // Worked back from 12:25 on 2025-12-12: 26 h 20 min earlier is 10:05 the day before; 365 days
    // lead to 2024-12-12 and 35 more to 2024-11-07.
    struct { double ago; const char* expected; } cases[] = {
        { 3600, "今天 11:25" },
        { 26 * 3600 + 20 * 60, "12-11 10:05" },         // yesterday, same year
        { 400 * 86400.0, "2024-11-07 12:25" },          // an earlier year
    };
    for (auto& c : cases)
        EXPECT_EQ(PullRefreshHeaderView::formatLastUpdate(now.addingTimeInterval(-c.ago), now), c.expected);
}

TEST_F(PullRefreshTest, FooterBelowShortContentLoadsMoreAndRaisesTheInsetByTheShortfall)
{
    rows->count = 3;  // 132 points in a 480-point table
    table->reloadData();
    int loads = 0;
    ScrollViewPullRefresh::addFooterWithCallback(*table, [&] { ++loads; });
    auto f = footer();
    // The footer sits below the larger of content and table height: 480 here, not 132.
    EXPECT_EQ(f->frame(), Rect(0, 480, 320, 64));
    EXPECT_EQ(f->statusLabel()->text(), "上拉可以加载更多数据");
    // The arrow points up, the way to pull, before any pull too.
    EXPECT_DOUBLE_EQ(f->arrowImage()->rotation(), std::numbers::pi);

    drag({ -50 }, false);
    EXPECT_EQ(f->state(), Strip::Normal);
    window->touchMove({ 160, 30 });
    EXPECT_EQ(f->state(), Strip::Pulling);
    EXPECT_EQ(f->arrowImage()->rotation(), 0);
    EXPECT_EQ(f->statusLabel()->text(), "松开立即加载更多数据");
    window->touchUp({ 160, 30 });
    EXPECT_EQ(f->state(), Strip::Refreshing);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(f->lastRefreshCount(), 3);
    // With the content ending at 132 and the footer starting at 480, 64 points alone would not
    // hold it in view; the shortfall of 348 makes the inset 412.
    EXPECT_EQ(table->contentInset().bottom, 64 + (480 - 132));

    // New rows arrive: the footer follows the content and the inset returns.
    rows->count = 20;
    table->reloadData();
    EXPECT_EQ(f->frame().origin.y, 880);
    ScrollViewPullRefresh::footerEndRefreshing(*table);
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(f->state(), Strip::Normal);
    // All 412 points go, although the content has outgrown the table since they were added.
    EXPECT_EQ(table->contentInset().bottom, 0);

    // On tall content the pull counts from the end of the content.
    table->setContentOffset({ 0, 400 });  // the end: 880 - 480
    drag({ -60 }, false);
    EXPECT_EQ(f->state(), Strip::Normal);
    // 70 points past the end, over the limit of 64; the 60 before was not. With 880 points of
    // content there is no shortfall, so the inset rises by 64 alone.
    window->touchMove({ 160, 30 });
    EXPECT_EQ(f->state(), Strip::Pulling);
    window->touchUp({ 160, 30 });
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(table->contentInset().bottom, 64);
}

TEST_F(PullRefreshTest, CategoryCallsWithoutStripsDoNothingAndTextsForward)
{
    // No strip is attached yet: setters are ignored and getters answer with an empty text or
    // false, even right after setFooterHidden(true).
    ScrollViewPullRefresh::headerBeginRefreshing(*table);
    ScrollViewPullRefresh::footerEndRefreshing(*table);
    ScrollViewPullRefresh::setFooterHidden(*table, true);
    ScrollViewPullRefresh::setHeaderRefreshingText(*table, "x");
    EXPECT_EQ(ScrollViewPullRefresh::headerRefreshingText(*table), "");
    EXPECT_FALSE(ScrollViewPullRefresh::isFooterHidden(*table));

    ScrollViewPullRefresh::addHeaderWithCallback(*table, [] {});
    ScrollViewPullRefresh::addHeaderWithCallback(*table, [] {});  // the same header
    EXPECT_EQ(ui::testing::findAllOfClass<PullRefreshHeaderView>(table).size(), 1u);
    // The header is at rest, the state this text belongs to, so the label changes at once.
    ScrollViewPullRefresh::setHeaderPullToRefreshText(*table, "下拉刷新排行");
    EXPECT_EQ(header()->statusLabel()->text(), "下拉刷新排行");
    EXPECT_EQ(ScrollViewPullRefresh::headerPullToRefreshText(*table), "下拉刷新排行");
}
