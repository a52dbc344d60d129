// The K-line chart: candles and MA lines at the model's coordinates, the
// window and its pans, the crosshair gesture, live updates and hostile bars.
#include "AFLib/AFFingerView.h"
#include "AFLib/AFKLineQuartzView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "tests/AFLib/AFQuartzViewTesting.h"
#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

using cg::Operation;
using charttest::lines;
using charttest::points;
using charttest::touchAt;

namespace {

// The owner's side of the crosshair: it looks the bar up as the screen does.
struct Owner : AFKLineQuartzViewDelegate, AFFingerViewDelegate {
    void kLineQuartzViewTouchBegan() override { ++began; }
    void kLineQuartzViewTouchesEnded() override { ++ended; }
    void kLineQuartzViewDataRefresh() override { ++refreshed; }
    // The finger view calls this while the chart is still handling the touch. The lookup goes
    // straight back into the chart, which leaves the bar in fingerKLine.
    void afFinagerMoveX(float x) override
    {
        moves.push_back(x);
        if (auto view = kLine.lock())
            view->kLineCurrentPointInfo(x);
    }

    int began = 0, ended = 0, refreshed = 0;
    std::vector<float> moves;
    // Weak, so the owner does not keep the chart alive; a report after the chart is gone is
    // recorded without a lookup.
    std::weak_ptr<AFKLineQuartzView> kLine;
};

class KLineChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings and market data are shared by the whole process, and one test below changes the
        // zoom. Both are reset before the views are built, so the order of the tests does not
        // matter.
        AFSetting::AF_SET_KLINE_DEFAULT();
        AFMarketData::resetData();
        view = std::make_shared<AFKLineQuartzView>(ui::Rect { 0, 0, 270, 212 });
        kpi = std::make_shared<AFKpiQuartzView>(ui::Rect { 0, 0, 270, 52 });
        finger = std::make_shared<AFFingerView>(ui::Rect { 0, 0, 270, 320 });
        owner = std::make_shared<Owner>();
        owner->kLine = view;
        view->setDelegate(owner);
        view->setKpiQuartzView(kpi);
        view->setAfFingerView(finger);
        finger->setDelegate(owner);
    }

    // Gives both charts the same bars and the same isLast flag, which is what makes their draw
    // indexes comparable.
    void load(std::size_t count, bool isLast = false)
    {
        bars = testbars::walkBars(count, 1800);
        view->initKLineArray(bars, "day", isLast);
        kpi->initKLineArray(bars, AFKpiQuartzView::KDJ, isLast);
    }

    // One drag on the lower part of the chart through the given x positions.
    void drag(std::initializer_list<double> xs)
    {
        auto x = xs.begin();
        // A y of 150 lies below the upper third of the 212-point chart, so the touch pans and does
        // not open the crosshair.
        view->touchesBegan(touchAt(*x, 150));
        for (++x; x != xs.end(); ++x)
            view->touchesMoved(touchAt(*x, 150));
        // The far-off end position must not pan: lifting the finger only closes the gesture.
        view->touchesEnded(touchAt(0, 150));
    }

    void draw()
    {
        // The context collects operations across draws, so without the clear the counts would
        // include earlier drawings.
        context.clear();
        view->drawRect(context, view->bounds());
    }

    ns::Value bars;
    std::shared_ptr<AFKLineQuartzView> view;
    std::shared_ptr<AFKpiQuartzView> kpi;
    std::shared_ptr<AFFingerView> finger;
    std::shared_ptr<Owner> owner;
    cg::RecordingContext context;
};

TEST_F(KLineChartTest, RisingCandleIsRedOutlineFallingOneFilledGreenBox)
{
    // The first bar closes above its open (10 to 11) and rises; the second falls from 11 to 9.
    bars = { testbars::bar(10, 12, 9, 11), testbars::bar(11, 11.5, 8, 9) };
    view->initKLineArray(bars, "day", false);
    draw();
    const AFKLineBars typed = AFKLineBarList::fromValue(bars);
    // The expected rectangles come from the model, so this checks that the view uses its
    // coordinates and not how the model computes them.
    const std::vector<AFMarketData::Candle> candles = AFMarketData::data()->kLineCandles(typed.data(), 2).value();
    auto body = [&](std::size_t i) {
        const AFMarketData::Candle& c = candles[i];
        return cg::Rect(c.x, c.y, c.width, c.height);
    };

    const auto outlines = context.operations(Operation::Kind::StrokeRect);
    ASSERT_EQ(outlines.size(), 2u);  // the border, then the rising body
    EXPECT_EQ(outlines[1].color(), cg::Color::red());
    EXPECT_EQ(outlines[1].userRect, body(0));
    const auto boxes = context.operations(Operation::Kind::FillRect);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].color(), cg::Color::green());
    EXPECT_EQ(boxes[0].userRect, body(1));

    // Each candle's shadows in its own colour, through the candle's centre.
    const auto drawn = lines(context);
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].color(), cg::Color::red());
    EXPECT_EQ(points(drawn[0])[0], (cg::Point { candles[0].centre, candles[0].y }));
    EXPECT_EQ(drawn[1].color(), cg::Color::green());
    // Four points are two separate segments, so the line leaves the candle's body free.
    EXPECT_EQ(points(drawn[1]).size(), 4u);  // upper and lower shadow
}

TEST_F(KLineChartTest, MaLinesWhiteYellowMagentaAtCandleCentres)
{
    load(100);
    draw();
    const auto drawn = lines(context);
    ASSERT_GE(drawn.size(), 3u);
    // The averages are stroked after the candles, so they are the last three lines however many
    // candles came before.
    const std::vector<Operation> ma(drawn.end() - 3, drawn.end());
    EXPECT_EQ(ma[0].color(), cg::Color::white());
    EXPECT_EQ(ma[1].color(), cg::Color::yellow());
    EXPECT_EQ(ma[2].color(), cg::Color::magenta());

    auto model = AFMarketData::data();
    // The default window puts 44 bars on 270 points, about 6.14 points each. The first centre is
    // at half a step, 3.07.
    const double step = 270.0 / 44;
    const auto ma5 = points(ma[0]);
    ASSERT_EQ(ma5.size(), 44u);
    // The window of 100 bars starts at 100 - 44 = 56. Its first and last points are enough to
    // catch a shift by one bar.
    for (std::size_t i : { std::size_t(0), std::size_t(43) }) {
        const float value = model->drawMA5ListArray()[56 + i];
        EXPECT_NEAR(ma5[i].x, step * 0.5 + step * static_cast<double>(i), 1e-4);
        // The y axis points down: a value at the window's low lands on the bottom edge, 212, and
        // higher prices move up by the scale per price unit.
        EXPECT_NEAR(ma5[i].y, 212 - model->lastKLineMinH() * (value - model->lastKLineLow()), 1e-3);
    }
    EXPECT_EQ(view->lastMa5(), model->drawMA5ListArray().back());
    EXPECT_EQ(view->lastMa20(), model->drawMA20ListArray().back());
    // One load notifies the delegate once, and drawing adds no further notification.
    EXPECT_EQ(owner->refreshed, 1);
}

TEST_F(KLineChartTest, WindowShowsNewestBarsAndPansOneBarPerMoveUpToItsLimits)
{
    struct Case {
        std::size_t bars;
        long newest;
        long oldest;
    };
    // The newest start is the bar count less 44, or 0 when the bars fit: 50 gives 6 and 100 gives
    // 56. Panning back stops at 0 for 50 bars but already at 20 for 100, so the oldest bars are
    // not always reachable.
    for (const Case& c : { Case { 30, 0, 0 }, Case { 50, 6, 0 }, Case { 100, 56, 20 } }) {
        SCOPED_TRACE(c.bars);
        load(c.bars);
        EXPECT_EQ(view->drawIndex(), c.newest);
        EXPECT_EQ(view->kLineDrawArray().size(), std::min<std::size_t>(c.bars, 44));

        // Every move of 3 points to the right pulls one older bar in, until
        // the lower limit.
        std::vector<double> xs;
        // Eighty moves are far more than the 36 bars between 56 and 20, so each case runs into its
        // limit and keeps pushing against it.
        for (int i = 0; i <= 80; ++i)
            xs.push_back(10 + 3.0 * i);
        view->touchesBegan(touchAt(xs[0], 150));
        for (std::size_t i = 1; i < xs.size(); ++i) {
            long before = view->drawIndex();
            view->touchesMoved(touchAt(xs[i], 150));
            EXPECT_EQ(view->drawIndex(), std::max(before - 1, c.oldest));
            // The indicator chart has to follow on each move, not just at the end, or its columns
            // would stop matching the candles above.
            EXPECT_EQ(kpi->drawIndex(), view->drawIndex());
        }
        // A gesture can end without any touch point, and the window must then stay where it is.
        view->touchesEnded({});
        EXPECT_EQ(view->drawIndex(), c.oldest);

        // And back to the left, never past the newest bar.
        std::vector<double> back;
        for (int i = 0; i <= 80; ++i)
            back.push_back(260 - 3.0 * i);
        view->touchesBegan(touchAt(back[0], 150));
        for (std::size_t i = 1; i < back.size(); ++i)
            view->touchesMoved(touchAt(back[i], 150));
        view->touchesEnded({});
        EXPECT_EQ(view->drawIndex(), c.newest);
        EXPECT_EQ(kpi->drawIndex(), c.newest);
    }
}

TEST_F(KLineChartTest, DragMovesOnlyOnceTheFingerIsTwoPointsFromTheAnchor)
{
    load(100);
    view->touchesBegan(touchAt(100, 150));
    view->touchesMoved(touchAt(101.5, 150));
    EXPECT_EQ(view->drawIndex(), 56);  // too short: the anchor stays at 100
    // Exactly two points from the anchor is enough. The move shows one older bar and makes 102 the
    // new anchor.
    view->touchesMoved(touchAt(102, 150));
    EXPECT_EQ(view->drawIndex(), 55);
    view->touchesMoved(touchAt(200, 150));  // far, but still one bar
    EXPECT_EQ(view->drawIndex(), 54);
    // The anchor is now 200, so 1.5 points back is too short, while 198 is two points to the left
    // and brings a newer bar in.
    view->touchesMoved(touchAt(198.5, 150));
    EXPECT_EQ(view->drawIndex(), 54);
    view->touchesMoved(touchAt(198, 150));
    EXPECT_EQ(view->drawIndex(), 55);
    view->touchesEnded({});
    EXPECT_EQ(owner->began, 1);
    EXPECT_EQ(owner->ended, 1);
}

TEST_F(KLineChartTest, TouchInUpperThirdOpensTheCrosshairBelowItPans)
{
    load(100);
    struct Case {
        double y;
        bool crosshair;
    };
    // A third of 212 is 70.67, so 70 is just inside the crosshair area and 71 just outside.
    for (const Case& c : { Case { 70, true }, Case { 71, false } }) {
        SCOPED_TRACE(c.y);
        // Starts from a hidden view, so that a visible one afterwards can only come from the
        // touch.
        finger->setHidden(true);
        owner->moves.clear();
        view->touchesBegan(touchAt(100, c.y));
        view->touchesMoved(touchAt(110, c.y));
        EXPECT_EQ(finger->showInfo() != nullptr, c.crosshair);
        EXPECT_EQ(finger->isHidden(), !c.crosshair);
        // The same ten-point move pans one bar or none: an open crosshair keeps the window still.
        EXPECT_EQ(view->drawIndex(), c.crosshair ? 56 : 55);
        if (c.crosshair) {
            // The touch itself already reports its x, before the first move.
            EXPECT_EQ(owner->moves, (std::vector<float> { 100, 110 }));
            // 110 / 6.14 is 17.9, so the finger is over column 17 of a window that starts at bar
            // 56.
            EXPECT_EQ(view->fingerKLine(), bars[56 + 17]);  // floor(110 / (270 / 44))
            EXPECT_EQ(finger->showInfo()->frame().origin.x, 190);
        }
        // Ending the gesture both hides the view and tears its contents down, so the next
        // crosshair has to build its panel again.
        view->touchesEnded({});
        EXPECT_TRUE(finger->isHidden());
        EXPECT_EQ(finger->showInfo(), nullptr);
        EXPECT_TRUE(finger->subviews().empty());
        // Loads the bars again so that a pan in one case cannot shift the window of the next.
        load(100);
    }
}

TEST_F(KLineChartTest, CrosshairFollowsTheFingerOnlyOverTheChart)
{
    load(100);
    view->touchesBegan(touchAt(270, 10));  // exactly the view's width still counts
    // Positions beyond either edge are dropped, not clamped, so the list keeps its single entry.
    view->touchesMoved(touchAt(-1, 10));
    view->touchesMoved(touchAt(271, 10));
    EXPECT_EQ(owner->moves, (std::vector<float> { 270 }));
    view->touchesEnded({});

    // Right of the last bar of a short window there is no bar; left of the
    // chart neither.
    load(30);
    // Column width does not grow for a short series: 200 / 6.14 gives column 32, and only 30 bars
    // exist.
    view->kLineCurrentPointInfo(200);
    EXPECT_TRUE(view->fingerKLine().is_null());
    // Converting a float this large to an integer is undefined in C++, so the position has to be
    // bounded before the conversion.
    view->kLineCurrentPointInfo(1e30f);
    EXPECT_TRUE(view->fingerKLine().is_null());
    view->kLineCurrentPointInfo(-3);
    EXPECT_TRUE(view->fingerKLine().is_null());
    // The first column is valid, and the averages are looked up at the same index as the bar.
    view->kLineCurrentPointInfo(0);
    EXPECT_EQ(view->fingerKLine(), bars[0]);
    EXPECT_EQ(view->fingerMA10(), AFMarketData::data()->drawMA10ListArray()[0]);
}

TEST_F(KLineChartTest, CancelledTouchEndsLikeALiftedFinger)
{
    load(100);
    view->touchesBegan(touchAt(100, 20));
    ASSERT_NE(finger->showInfo(), nullptr);
    view->touchesCancelled(touchAt(100, 20));
    EXPECT_TRUE(finger->isHidden());
    EXPECT_TRUE(finger->subviews().empty());
    EXPECT_EQ(owner->ended, 1);

    // The gesture is over: later moves do nothing.
    view->touchesMoved(touchAt(160, 20));
    // Neither the crosshair nor a pan may react: the list keeps its one entry and the index stays
    // at 56.
    EXPECT_EQ(owner->moves, (std::vector<float> { 100 }));
    EXPECT_EQ(view->drawIndex(), 56);
}

TEST_F(KLineChartTest, LiveUpdateWhilePannedBackIsStoredAndTheWindowKeepsItsPlace)
{
    load(100);
    // Three moves of three points pan back three bars, from 56 to 53.
    drag({ 100, 103, 106, 109 });
    ASSERT_EQ(view->drawIndex(), 53);
    ASSERT_EQ(kpi->drawIndex(), 53);
    const ns::Value shown = view->kLineDrawArray();

    ns::Value updated = testbars::walkBars(101, 1800);
    // The new last bar is far out of the usual price range, so it is easy to recognise later and
    // would show up at once if it slipped into the panned window.
    updated.back() = testbars::bar(1, 5000, 1, 4000);
    view->initKLineArray(updated, "day", true);
    kpi->initKLineArray(updated, AFKpiQuartzView::KDJ, true);
    EXPECT_EQ(view->drawIndex(), 53);
    EXPECT_EQ(kpi->drawIndex(), 53);
    EXPECT_EQ(view->kLineDrawArray(), shown);

    // The stored bars are there when the user pans to the newest end.
    std::vector<double> xs;
    for (int i = 0; i < 10; ++i)
        xs.push_back(200 - 3.0 * i);
    // The loop below starts with this same x, which is no distance and pans nothing. The nine
    // moves after it are more than the four needed to get from 53 to 101 - 44 = 57.
    view->touchesBegan(touchAt(xs[0], 150));
    for (double x : xs)
        view->touchesMoved(touchAt(x, 150));
    view->touchesEnded({});
    EXPECT_EQ(view->drawIndex(), 57);
    EXPECT_EQ(view->kLineDrawArray().back(), updated.back());
    EXPECT_EQ(kpi->drawIndex(), 57);

    // At the newest window a live update shows the newest bars.
    view->initKLineArray(testbars::walkBars(102, 1800), "day", true);
    // The window moved along with the series: 102 - 44 = 58.
    EXPECT_EQ(view->drawIndex(), 58);
}

TEST_F(KLineChartTest, ZoomChangedBeforeTheReloadNeverReachesPastTheSeries)
{
    load(50);
    // Only the shared setting changes here. The chart still holds the window cut for 44 bars until
    // it is refreshed.
    ASSERT_TRUE(AFSetting::AF_DRAW_COUNT_PLUS());  // 66 bars, but the series has 50
    view->drawArrayRefresh();
    draw();
    EXPECT_EQ(view->kLineDrawArray().size(), 50u);
    EXPECT_EQ(view->drawIndex(), 0);
    // The indicator chart stood at index 6 for the old zoom and must come back to 0 as well, or
    // its window would run past the last bar.
    kpi->drawRect(context, kpi->bounds());
    EXPECT_EQ(kpi->drawIndex(), 0);
    // With 66 columns, 269 falls into column 65, which is beyond the 50 bars.
    view->kLineCurrentPointInfo(269);
    EXPECT_TRUE(view->fingerKLine().is_null());
}

TEST_F(KLineChartTest, HostileBarsGiveNoNonFiniteCoordinates)
{
    // Prices at the edge of single precision overflow the price range.
    bars = ns::Value::array();
    // High less low is 6.8e38, above the single-precision maximum of about 3.4e38, so the range
    // becomes infinite. Rising and falling bars alternate, so both kinds of body are drawn.
    for (int i = 0; i < 60; ++i)
        bars.push_back(i % 2 ? testbars::bar(3e38, 3.4e38, -3.4e38, -3e38) : testbars::bar(-3e38, 3.4e38, -3.4e38, 3e38));
    view->initKLineArray(bars, "day", false);
    draw();
    EXPECT_TRUE(charttest::allFinite(context));

    // Here the price range is zero, and a scale found by dividing by it would not be finite.
    view->initKLineArray(testbars::fromCloses(std::vector<double>(60, 5)), "day", false);  // a flat window
    draw();
    EXPECT_TRUE(charttest::allFinite(context));
    // No bar closes below its open, so there is no filled falling body.
    EXPECT_TRUE(context.operations(Operation::Kind::FillRect).empty());
}

}  // namespace
