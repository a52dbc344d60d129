// The indicator sub-chart: its window and pans, the lines and bars of each
// indicator, bounds that give no scale, crosshair values, the per-array
// cache and hostile bars.
#include "AFLib/AFKDJ.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFVOL.h"
#include "platform/foundation/Log.h"
#include "tests/AFLib/AFQuartzViewTesting.h"
#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

using cg::Color;
using cg::Operation;
using charttest::lines;
using charttest::points;

namespace {

struct DrawEnds : AFKpiQuartzViewDelegate {
    void kpiQuartzViewDrawEnd() override { ++count; }
    int count = 0;
};

// Draws into a recording context instead of a screen, so the tests can read back the lines and
// boxes with their colours, widths and coordinates. y grows downwards: 0 is the top of the chart
// and h its lower end.
class KpiChartTest : public ::testing::Test {
protected:
    // The zoom is shared static state, and the slot width u below is fixed for 44 bars, so each
    // test has to start from the default zoom.
    void SetUp() override { AFSetting::AF_SET_KLINE_DEFAULT(); }

    void draw(int type, const ns::Value& bars)
    {
        view->initKLineArray(bars, type, false);
        draw();
    }

    void draw()
    {
        // The context keeps adding to its record; without the clear, operations of an earlier draw
        // would be counted again.
        context.clear();
        view->drawRect(context, view->bounds());
    }

    // Colours of the solid lines of the given width, in drawing order.
    std::vector<Color> colours(double width) const
    {
        // The width tells the kinds of line apart: indicator lines are 1 wide, MACD histogram bars
        // 2.
        std::vector<Color> out;
        for (const Operation& op : lines(context))
            if (op.state.lineWidth == width)
                out.push_back(op.color());
        return out;
    }

    const double h = AFSetting::QUARTZ_KPI_H();
    // Width of one bar's slot, 270 / 44 = about 6.136 units. Bar i of the window begins at u * i.
    const double u = 270.0 / 44;
    std::shared_ptr<AFKpiQuartzView> view = std::make_shared<AFKpiQuartzView>(ui::Rect { 0, 0, 270, 52 });
    cg::RecordingContext context;
};

TEST_F(KpiChartTest, WindowFollowsTheKLinePansBetweenOldestAndNewest)
{
    // With 44 bars for 44 slots there is no room to pan, so both directions leave the window at 0.
    view->initKLineArray(testbars::walkBars(44, 1800), AFKpiQuartzView::MACD, false);
    view->touchMoveRefreshDrawArrayWithOrientation(1);
    view->touchMoveRefreshDrawArrayWithOrientation(2);
    EXPECT_EQ(view->drawIndex(), 0);

    view->initKLineArray(testbars::walkBars(100, 1800), AFKpiQuartzView::MACD, false);
    // The window opens on the newest bars: 100 - 44 = 56. Direction 1 goes one bar back to 55;
    // direction 2 goes forward and stops at 56 however often it is repeated.
    EXPECT_EQ(view->drawIndex(), 56);
    view->touchMoveRefreshDrawArrayWithOrientation(1);
    EXPECT_EQ(view->drawIndex(), 55);
    view->touchMoveRefreshDrawArrayWithOrientation(2);
    view->touchMoveRefreshDrawArrayWithOrientation(2);
    EXPECT_EQ(view->drawIndex(), 56);
}

TEST_F(KpiChartTest, EachIndicatorDrawsItsLinesInItsColours)
{
    const Color white = Color::white(), yellow = Color::yellow(), magenta = Color::magenta();
    const std::vector<std::vector<Color>> expected = {
        { white, yellow },           // MACD: DIF, DEA
        { yellow, magenta },         // VOL: MA5, MA10
        { white, yellow },           // RSI6, RSI12
        { white, yellow, magenta },  // BOLL: middle, upper, lower
        { white, yellow, magenta },  // K, D, J
        { white },                   // OBV
        { yellow },                  // CCI
        { yellow },                  // PSY
    };
    const ns::Value bars = testbars::walkBars(120, 1800);
    // The type number is used directly as the index into the table above, so the rows must stay in
    // the order of the type constants, with at least kKpiTypeCount of them.
    for (int type = 0; type < AFKpiQuartzView::kKpiTypeCount; ++type) {
        SCOPED_TRACE(type);
        draw(type, bars);
        EXPECT_EQ(colours(1), expected[static_cast<std::size_t>(type)]);
        // Point i sits at the left of slot i; MACD's in its middle.
        const double shift = type == AFKpiQuartzView::MACD ? u / 2 : 0;
        // Histogram bars are skipped because they have two points each, not one per visible bar.
        // Point 10 is expected at about 61.36, for MACD at 64.43.
        for (const Operation& op : lines(context)) {
            if (op.state.lineWidth != 1)
                continue;
            const auto p = points(op);
            ASSERT_EQ(p.size(), 44u);
            for (std::size_t i = 0; i < p.size(); ++i)
                ASSERT_NEAR(p[i].x, u * static_cast<double>(i) + shift, 1e-4) << "point " << i;
        }
        EXPECT_TRUE(charttest::allFinite(context));
    }
}

TEST_F(KpiChartTest, MacdHistogramRisesRedAndFallsGreenFromTheZeroLevel)
{
    draw(AFKpiQuartzView::MACD, testbars::walkBars(120, 1800));
    // The scale and zero level are worked out again from the view's own bounds. With a maximum of
    // 3 and a minimum of -1 the zero level lies at 3/4 of the height, leaving three parts for
    // rising bars and one for falling ones.
    const double k = h / (std::fabs(view->macdMax()) + std::fabs(view->macdMin()));
    const double y0 = std::fabs(view->macdMax()) * k;
    int red = 0, green = 0;
    for (const Operation& op : lines(context)) {
        if (op.state.lineWidth != 2)
            continue;
        const auto p = points(op);
        EXPECT_NEAR(p[0].y, y0, 1e-9);
        // Exactly one counter goes up per histogram bar, so red + green is the slot of the bar at
        // hand. This holds only while the bars are drawn from left to right with none left out.
        EXPECT_NEAR(p[0].x, u * (red + green) + u / 2, 1e-4);
        EXPECT_EQ(p[1].x, p[0].x);
        if (p[1].y < y0) {
            EXPECT_EQ(op.color(), Color::red());
            ++red;
        } else {
            EXPECT_EQ(op.color(), Color::green());
            ++green;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 0);
    EXPECT_EQ(red + green, 44);
}

TEST_F(KpiChartTest, MacdOfOneSignKeepsItsSmallestValueAsTheLowerBound)
{
    // A rise that keeps speeding up: DIF, DEA and their difference are all
    // above zero in the window.
    std::vector<double> closes;
    // The step between closes grows with i, 0.05 * (2i - 1), so the fast average keeps pulling
    // away from the slow one.
    for (int i = 0; i < 120; ++i)
        closes.push_back(1000 + 0.05 * i * i);
    draw(AFKpiQuartzView::MACD, testbars::fromCloses(closes));
    ASSERT_GT(view->macdMin(), 0) << "the lower bound is the smallest value shown, not 0";
    // Both bounds are positive here, so no absolute values are needed. Bounds of 3 and 1 would put
    // the zero level at 3/4 of the height: below the middle, since the maximum is the larger, but
    // never at the bottom edge.
    const double k = h / (view->macdMax() + view->macdMin());
    const double y0 = view->macdMax() * k;  // |max| / (|max| + |min|) of the height
    EXPECT_GT(y0, h / 2);
    EXPECT_LT(y0, h);
    int bars = 0;
    for (const Operation& op : lines(context)) {
        const auto p = points(op);
        if (op.state.lineWidth == 2) {
            ++bars;
            EXPECT_EQ(op.color(), Color::red());
            EXPECT_NEAR(p[0].y, y0, 1e-6);
            EXPECT_LT(p[1].y, y0);
        } else {
            // DIF and DEA are positive throughout, so their points have to stay above the zero
            // level; the small negative limit only allows for rounding at the top edge.
            for (const cg::Point& point : p) {
                EXPECT_GE(point.y, -1e-4);
                EXPECT_LT(point.y, y0);
            }
        }
    }
    EXPECT_EQ(bars, 44);
}

TEST_F(KpiChartTest, VolumeBarsOutlinedRedWhenRisingFilledGreenOtherwise)
{
    ns::Value bars = testbars::walkBars(60, 1800);
    // With 60 bars the window starts at bar 16, so bars 58 and 59 fill the last two slots, 42 and
    // 43. Their volumes are chosen as the maximum and exactly half of it.
    bars[59] = testbars::bar(10, 12, 9, 11, 2000);  // the largest volume, rising
    bars[58] = testbars::bar(11, 12, 9, 10, 1000);  // falling
    draw(AFKpiQuartzView::VOL, bars);
    EXPECT_FLOAT_EQ(view->volMax(), 2000);
    EXPECT_FLOAT_EQ(view->volLastVol(), 2000);

    const auto outlines = context.operations(Operation::Kind::StrokeRect);
    const auto boxes = context.operations(Operation::Kind::FillRect);
    ASSERT_EQ(outlines.size() + boxes.size(), 1u + 44u);  // the border and one box per bar
    // Bars are drawn in order after the border, so the last outline belongs to bar 59 and the last
    // filled box to bar 58.
    const Operation& rising = outlines.back();
    EXPECT_EQ(rising.color(), Color::red());
    // A box is inset by one unit on either side of its slot: it starts at about 264.86 and is
    // 4.136 wide. Its height is cut to whole units, while its top is not.
    EXPECT_NEAR(rising.userRect.origin.x, u * 43 + 1, 1e-4);
    EXPECT_NEAR(rising.userRect.size.width, u - 2, 1e-4);
    EXPECT_DOUBLE_EQ(rising.userRect.origin.y, 0);
    EXPECT_DOUBLE_EQ(rising.userRect.size.height, std::trunc(h));
    const Operation& falling = boxes.back();
    EXPECT_EQ(falling.color(), Color::green());
    EXPECT_DOUBLE_EQ(falling.userRect.origin.y, h / 2);
    EXPECT_DOUBLE_EQ(falling.userRect.size.height, std::trunc(h / 2));
}

TEST_F(KpiChartTest, LinesSpanTheChartFromTheLowestValueShown)
{
    // An index far above 10000: the bands still fill the chart.
    draw(AFKpiQuartzView::BOLL, testbars::walkBars(120, 24000));
    EXPECT_GT(view->boolMin(), 20000);
    // Starting values are swapped on purpose, the top at h and the bottom at 0, so that the first
    // point replaces both.
    double top = h, bottom = 0;
    for (const Operation& op : lines(context))
        for (const cg::Point& p : points(op)) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    EXPECT_NEAR(top, 0, 1e-3);
    EXPECT_NEAR(bottom, h, 1e-3);
}

TEST_F(KpiChartTest, BoundsWithoutAScaleDrawFlatOrNothing)
{
    const ns::Value flat = testbars::fromCloses(std::vector<double>(60, 1800));
    struct Case {
        int type;
        std::size_t lines;
    };
    // Equal bounds lie flat at mid-height; OBV draws nothing then.
    for (const Case& c : { Case { AFKpiQuartzView::PSY, 1 }, Case { AFKpiQuartzView::CCI, 1 },
                           Case { AFKpiQuartzView::OBV, 0 }, Case { AFKpiQuartzView::MACD, 2 } }) {
        SCOPED_TRACE(c.type);
        draw(c.type, flat);
        EXPECT_TRUE(charttest::allFinite(context));
        EXPECT_EQ(colours(1).size(), c.lines);
        // This loop takes in lines of any width, so histogram bars, if drawn, must also lie on the
        // middle line.
        for (const Operation& op : lines(context))
            for (const cg::Point& p : points(op))
                EXPECT_DOUBLE_EQ(p.y, h / 2);
    }
    // No volume at all: no bars and no averages.
    draw(AFKpiQuartzView::VOL, testbars::fromCloses(std::vector<double>(60, 1800), 0));
    // A volume maximum of 0 offers nothing to divide by; only the border is left, as the single
    // outline below.
    EXPECT_TRUE(lines(context).empty());
    EXPECT_TRUE(context.operations(Operation::Kind::FillRect).empty());
    EXPECT_EQ(context.operations(Operation::Kind::StrokeRect).size(), 1u);
}

TEST_F(KpiChartTest, CrosshairValuesComeFromTheVisibleWindow)
{
    const ns::Value bars = testbars::walkBars(100, 1800);
    draw(AFKpiQuartzView::KDJ, bars);
    auto kdj = AFKDJ::app();
    // One unit past the slot's left edge keeps the conversion to float from landing in slot 9.
    // Slot 10 of a window starting at 56 is bar 66 of the full series.
    const ns::Value info = view->kpiCurrentPointInfo(static_cast<float>(u * 10 + 1));
    EXPECT_FLOAT_EQ(ns::floatValue(info["kipPointA"]), (*kdj->kArrayData())[56 + 10]);
    EXPECT_FLOAT_EQ(ns::floatValue(info["kipPointB"]), (*kdj->dArrayData())[56 + 10]);
    EXPECT_FLOAT_EQ(ns::floatValue(info["kipPointC"]), (*kdj->jArrayData())[56 + 10]);
    EXPECT_FLOAT_EQ(view->kdjLastJ(), kdj->jArrayData()->back());
    // The right edge is exclusive: 270 would be slot 44, one past the last, and gives null just
    // like a position left of the chart.
    EXPECT_TRUE(view->kpiCurrentPointInfo(270).is_null());
    EXPECT_TRUE(view->kpiCurrentPointInfo(-1).is_null());

    draw(AFKpiQuartzView::RSI, bars);
    EXPECT_EQ(view->kpiCurrentPointInfo(0)["kipPointC"], "0");  // RSI has two lines

    // Fewer bars than the zoom: the slots right of them have no values.
    draw(AFKpiQuartzView::KDJ, testbars::walkBars(30, 1800));
    EXPECT_EQ(colours(1).size(), 3u);
    // Slot 35 lies inside the chart but past the 30 bars, so the answer is a dictionary of "0"
    // texts and not null. Slot 29 holds the last bar.
    const ns::Value beyond = view->kpiCurrentPointInfo(static_cast<float>(u * 35));
    EXPECT_EQ(beyond["kipPointA"], "0");
    EXPECT_NE(view->kpiCurrentPointInfo(static_cast<float>(u * 29))["kipPointA"], "0");
}

TEST_F(KpiChartTest, EachIndicatorIsComputedOncePerBarArray)
{
    ns::LogCapture log;
    // Counts computations by the line that MACD logs when it starts. The capture has to exist
    // before the first draw, or that run would be missed.
    auto macdRuns = [&] {
        const auto all = log.lines();
        return std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.starts_with(" _begin"); });
    };
    draw(AFKpiQuartzView::MACD, testbars::walkBars(100, 1800));
    // Going to another indicator and back, or panning by a bar, must reuse the stored result; only
    // handing over a new bar array, as at the end, makes MACD run again.
    view->changeKpiType(AFKpiQuartzView::KDJ);
    draw();
    view->changeKpiType(AFKpiQuartzView::MACD);
    draw();
    view->touchMoveRefreshDrawArrayWithOrientation(1);
    draw();
    EXPECT_EQ(macdRuns(), 1);
    draw(AFKpiQuartzView::MACD, testbars::walkBars(101, 1800));
    EXPECT_EQ(macdRuns(), 2);
}

TEST_F(KpiChartTest, DelegateToldAfterEveryDrawButTheTearDown)
{
    auto ends = std::make_shared<DrawEnds>();
    view->setDelegate(ends);
    draw(AFKpiQuartzView::RSI, testbars::walkBars(100, 1800));
    // A type past the last indicator draws no lines, yet the draw still ends with a call to the
    // delegate, so the count reaches 2.
    view->changeKpiType(9);
    draw();
    EXPECT_TRUE(lines(context).empty());
    EXPECT_EQ(ends->count, 2);
    view->distory();
    draw();
    EXPECT_EQ(ends->count, 2);
}

TEST_F(KpiChartTest, HostileBarsGiveNoNonFiniteCoordinates)
{
    ns::Value bars = ns::Value::array();
    // Prices lie close to the float limit of about 3.4e38, so High - Low, about 6.8e38, or the sum
    // of two closes overflows to infinity. Every third bar swings from -3e38 to 3e38 with almost
    // no volume, which gives extreme quotients as well.
    for (int i = 0; i < 90; ++i)
        bars.push_back(i % 3 ? testbars::bar(3e38, 3.4e38, -3.4e38, -3e38, 3e38)
                             : testbars::bar(-3e38, 3.4e38, -3.4e38, 3e38, 1e-30));
    for (int type = 0; type < AFKpiQuartzView::kKpiTypeCount; ++type) {
        SCOPED_TRACE(type);
        draw(type, bars);
        EXPECT_TRUE(charttest::allFinite(context));
    }
}

}  // namespace
