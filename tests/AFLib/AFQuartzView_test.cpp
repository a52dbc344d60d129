// The time-share and volume charts: the shared grid, the lines and bars from
// the chart model, the tear-down draw and hostile point lists.
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFTimeQuartzView.h"
#include "AFLib/AFVolumeQuartzView.h"
#include "tests/AFLib/AFQuartzViewTesting.h"

#include <gtest/gtest.h>

using cg::Operation;
using charttest::lines;
using charttest::points;

namespace {

// Builds one time-share record; the arguments run close, high, low, volume, which is how the rows
// in the tests below are to be read.
ns::Value row(double close, double high, double low, double volume)
{
    return { { "Close", close }, { "High", high }, { "Low", low }, { "Volume", volume } };
}

// The views take their data from the shared AFMarketData object and not from an argument, so a
// test loads the model and then draws into the recording context. Resetting the data first keeps
// the rows of one test out of the next.
class TimeShareChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AFMarketData::resetData();
        model = AFMarketData::data();
        // With this setting, neighbouring points on a view 270 wide lie 270 / 4 = 67.5 apart, the
        // step that the tests below expect.
        model->setDraw(4);
    }

    std::shared_ptr<AFMarketData> model;
    cg::RecordingContext context;
};

TEST_F(TimeShareChartTest, GridOfEachChart)
{
    struct Case {
        std::shared_ptr<AFQuartzView> view;
        double w, h;
        std::vector<cg::Point> rows;  // start and end of each dashed row
    };
    const double vh = AFSetting::QUARTZ_VOLUME_H();
    // The time chart has dashed rows at each quarter of its height, 56, 112 and 168 of 224, ending
    // 2 short of the right edge. The volume chart has a single row at mid-height that runs to the
    // full width.
    Case cases[] = {
        { std::make_shared<AFTimeQuartzView>(), 270, 224,
          { { 1, 56 }, { 268, 56 }, { 1, 112 }, { 268, 112 }, { 1, 168 }, { 268, 168 } } },
        { std::make_shared<AFVolumeQuartzView>(), 270, vh, { { 1, vh / 2 }, { 270, vh / 2 } } },
    };
    for (const Case& c : cases) {
        context.clear();
        c.view->drawRect(context, c.view->bounds());
        const auto ops = context.operations();
        ASSERT_GE(ops.size(), 3u);
        EXPECT_EQ(ops[0].kind, Operation::Kind::ClearRect);
        EXPECT_EQ(ops[0].userRect, cg::Rect(0, 0, c.w, c.h));
        EXPECT_EQ(ops[1].kind, Operation::Kind::StrokeRect);
        EXPECT_EQ(ops[1].color(), cg::Color::white());
        EXPECT_DOUBLE_EQ(ops[1].state.lineWidth, 0.6);

        const Operation& grid = ops[2];
        EXPECT_EQ(grid.state.dash, (cg::Dash { 2, { 4, 4 } }));
        EXPECT_DOUBLE_EQ(grid.state.lineWidth, 0.2);
        // The columns come before the rows and run from y = 1 to h - 2; at width 270 they stand at
        // 67.5, 135 and 202.5. The comparison includes the order of the points.
        std::vector<cg::Point> expected = { { c.w / 4, 1 },     { c.w / 4, c.h - 2 },     { c.w / 2, 1 },
                                            { c.w / 2, c.h - 2 }, { c.w * 3 / 4, 1 }, { c.w * 3 / 4, c.h - 2 } };
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(points(grid), expected);
    }
}

TEST_F(TimeShareChartTest, PriceLineWhiteAverageLineYellowAtTheModelsPoints)
{
    model->initServerTimeListArray({ row(9, 10, 8, 100), row(12, 12, 9, 300), row(10, 11, 9, 0) });
    AFTimeQuartzView view;
    view.drawRect(context, view.bounds());

    const auto drawn = lines(context);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].color(), cg::Color::white());
    EXPECT_EQ(drawn[1].color(), cg::Color::yellow());
    // Converts the model's list through floatValue, so the comparison shows that the view draws
    // the model's points unchanged, not how the model works them out.
    auto modelPoints = [](const ns::Value& list) {
        std::vector<cg::Point> out;
        for (const auto& p : list)
            out.push_back({ ns::floatValue(p["x"]), ns::floatValue(p["y"]) });
        return out;
    };
    EXPECT_EQ(points(drawn[0]), modelPoints(model->drawTimeListArray()));
    EXPECT_EQ(points(drawn[1]), modelPoints(model->drawTimeAverageListArray()));
    EXPECT_EQ(points(drawn[0])[1], (cg::Point { 67.5, 0 }));  // Close 12 is the top
}

TEST_F(TimeShareChartTest, FlatSeriesLiesAtMidHeightWithoutAverage)
{
    // Equal closes leave no range to scale by; the line then lies at half of 224, and no average
    // line is stroked.
    model->initServerTimeListArray({ row(10, 10, 10, 5), row(10, 10, 10, 5) });
    AFTimeQuartzView view;
    view.drawRect(context, view.bounds());

    const auto drawn = lines(context);
    ASSERT_EQ(drawn.size(), 1u);
    for (const cg::Point& p : points(drawn[0]))
        EXPECT_DOUBLE_EQ(p.y, 112);
}

TEST_F(TimeShareChartTest, VolumeBarsInStrawColourWhateverTheirStatus)
{
    model->initServerTimeListArray({ row(9, 10, 8, 100), row(12, 12, 9, 300), row(10, 11, 9, 50) });
    AFVolumeQuartzView view;
    view.drawRect(context, view.bounds());

    const auto bars = lines(context);
    ASSERT_EQ(bars.size(), 3u);
    const double vh = AFSetting::QUARTZ_VOLUME_H();
    // Each bar starts on the bottom edge at x = 0, 67.5 or 135, and the colour is the same
    // although the closes both rise and fall.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].color(), cg::Color::fromRGB255(245, 232, 122));
        EXPECT_DOUBLE_EQ(bars[i].state.lineWidth, 0.8);
        EXPECT_EQ(points(bars[i]).front(), (cg::Point { 67.5 * static_cast<double>(i), vh }));
    }
    EXPECT_DOUBLE_EQ(points(bars[1]).back().y, 0);  // the largest volume fills the chart
}

TEST_F(TimeShareChartTest, TearDownDrawShowsOnlyTheGridOnce)
{
    model->initServerTimeListArray({ row(9, 10, 8, 100), row(12, 12, 9, 300) });
    AFTimeQuartzView time;
    AFVolumeQuartzView volume;
    for (AFQuartzView* view : { static_cast<AFQuartzView*>(&time), static_cast<AFQuartzView*>(&volume) }) {
        // Asks for one draw without data: the next drawRect strokes the frame but no lines, and
        // the one after it shows the data again, since the model itself is not emptied.
        view->distory();
        EXPECT_TRUE(view->needsDisplay());
        context.clear();
        view->drawRect(context, view->bounds());
        EXPECT_TRUE(lines(context).empty());
        EXPECT_EQ(context.operations(Operation::Kind::StrokeRect).size(), 1u);

        context.clear();
        view->drawRect(context, view->bounds());
        EXPECT_FALSE(lines(context).empty());
    }
}

TEST_F(TimeShareChartTest, PointsThatAreNotFiniteNeverReachTheContext)
{
    // These texts are set directly, past the model's own scaling. 1e300 and 1e40 are finite as
    // doubles but exceed the largest float, about 3.4e38, so they are infinite once read as float.
    model->setDrawTimeListArray({ { { "x", "0" }, { "y", "10" } },
                                  { { "x", "1e300" }, { "y", "20" } },
                                  { { "x", "2" }, { "y", "-1e300" } },
                                  { { "x", "3" }, { "y", "30" } },
                                  { { "x", "4" }, { "y", "40" } } });
    model->setDrawTimeVolumeListArray({ { { "x1", "1" }, { "y1", "60" }, { "x2", "1" }, { "y2", "1e40" } } });
    AFTimeQuartzView time;
    AFVolumeQuartzView volume;
    // Both views draw into one context without a clear, so the single line found below also shows
    // that the volume bar with the bad end was left out whole.
    time.drawRect(context, time.bounds());
    volume.drawRect(context, volume.bounds());

    EXPECT_TRUE(charttest::allFinite(context));
    const auto drawn = lines(context);
    ASSERT_EQ(drawn.size(), 1u);  // the price line, broken where the bad points were
    EXPECT_EQ(points(drawn[0]), (std::vector<cg::Point> { { 0, 10 }, { 3, 30 }, { 4, 40 } }));
}

}  // namespace
