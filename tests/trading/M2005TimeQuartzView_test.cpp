// The binary-option chart: what one display paints from the chart model,
// the tear-down display, and the chart's own conversion of a point list.
#include "trading/binaryoption/M2005TimeQuartzView.h"

#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Operation.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/uikit/Testing.h"
#include "tests/support/MainLoopTest.h"

namespace {

const cg::Color kLine = cg::Color::fromRGB255(84, 132, 22);

class M2005TimeQuartzViewTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override { AFMarketData::resetData(); }
    void TearDown() override
    {
        AFMarketData::resetData();
        MainLoopTest::TearDown();
    }
    // The strokes of one display: "frame", "grid" (dashed) or "line".
    std::vector<std::string> strokes()
    {
        std::vector<std::string> out;
        auto recording = ui::testing::record(*view);
        for (const cg::Operation& op : recording->operations()) {
            if (op.kind == cg::Operation::Kind::StrokeRect)
                out.push_back(op.color() == cg::Color::black() ? "frame" : "other frame");
            else if (op.kind == cg::Operation::Kind::StrokePath)
                out.push_back(op.color() == kLine ? "line" : op.state.dash.isSolid() ? "other" : "grid");
        }
        return out;
    }
    static ns::Value point(double low, double high, double close)
    {
        return { { "low", ns::format("%.2f", low) }, { "high", ns::format("%.2f", high) },
            { "close", ns::format("%.2f", close) }, { "volume", "1" } };
    }

    std::shared_ptr<M2005TimeQuartzView> view = std::make_shared<M2005TimeQuartzView>(
        ui::Rect { 0, 0, AFSetting::QUARTZ_TIME_W(), AFSetting::QUARTZ_TIME_H() });
};

TEST_F(M2005TimeQuartzViewTest, FrameGridAndTheModelsLine)
{
    using Strings = std::vector<std::string>;
    EXPECT_EQ(strokes(), (Strings { "frame", "grid" })) << "no points: frame and grid only";

    auto model = AFMarketData::data();
    model->setDraw(160);
    model->initServerTimeListArray({ { { "Close", "10" }, { "High", "11" }, { "Low", "9" } },
        { { "Close", "12" }, { "High", "12" }, { "Low", "10" } } });
    EXPECT_EQ(strokes(), (Strings { "frame", "grid", "line" }));

    view->distory();
    EXPECT_EQ(strokes(), (Strings { "frame", "grid" })) << "the tear-down display";
    EXPECT_EQ(strokes(), (Strings { "frame", "grid", "line" })) << "and the one after it";

    // Flat minutes lie on the middle line.
    model->initServerTimeListArray({ { { "Close", "10" }, { "High", "10" }, { "Low", "10" } },
        { { "Close", "10" }, { "High", "10" }, { "Low", "10" } } });
    for (const auto& p : model->timePricePoints())
        EXPECT_FLOAT_EQ(p.y, AFSetting::QUARTZ_TIME_H() / 2);
}

TEST_F(M2005TimeQuartzViewTest, OwnConversion)
{
    const float h = AFSetting::QUARTZ_TIME_H();
    view->serverTimeDataToLocalTimeData();
    EXPECT_TRUE(view->drawTimeListArray().is_null()) << "no list, nothing";

    // The range starts from the first list: its lowest close is the bottom.
    view->setServerTimeListArray({ point(100, 102, 100), point(104, 110, 110), point(101, 105, 105) });
    view->serverTimeDataToLocalTimeData();
    ASSERT_EQ(view->timeLow(), 100.0f);
    ASSERT_EQ(view->timeHigh(), 110.0f);
    const ns::Value& points = view->drawTimeListArray();
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(ns::floatValue(points[i]["x"]), float(i)) << "270 across: one unit apart";
    EXPECT_FLOAT_EQ(ns::floatValue(points[0]["y"]), h);
    EXPECT_FLOAT_EQ(ns::floatValue(points[1]["y"]), 0);
    EXPECT_FLOAT_EQ(ns::floatValue(points[2]["y"]), h / 2);

    // A narrower list keeps the range; a wider one widens it.
    view->setServerTimeListArray({ point(104, 106, 105), point(104, 106, 106) });
    view->serverTimeDataToLocalTimeData();
    EXPECT_EQ(view->timeLow(), 100.0f);
    EXPECT_FLOAT_EQ(ns::floatValue(view->drawTimeListArray()[0]["y"]), h / 2);
    // An array of one, said so: some compilers take a braced single value
    // for the value itself.
    view->setServerTimeListArray(ns::Value::array({ point(90, 106, 90) }));
    view->serverTimeDataToLocalTimeData();
    EXPECT_EQ(view->timeLow(), 90.0f);

    // A flat list lies on the middle line, marked "average" "0".
    view->setServerTimeListArray({ point(95, 95, 95), point(95, 95, 95) });
    view->serverTimeDataToLocalTimeData();
    for (const ns::Value& p : view->drawTimeListArray()) {
        EXPECT_FLOAT_EQ(ns::floatValue(p["y"]), h / 2);
        EXPECT_EQ(p["average"], "0");
    }
}

}  // namespace
