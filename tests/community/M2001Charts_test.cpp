// The K-line game's charts: the geometry they draw from the model (read
// from a recording context) and PNGs at scale 2 to look at.

#include "community/game/M2001Data.h"
#include "community/game/M2001QuartzKLine.h"
#include "community/game/M2001QuartzKpi.h"

#include "platform/graphics/Operation.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/uikit/Testing.h"
#include "tests/fakes/FakeGameService.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cg::Operation;
constexpr double kWidth = 480;

ns::Value bar(double open, double high, double low, double close)
{
    return { { "Open", open }, { "High", high }, { "Low", low }, { "Close", close } };
}

std::shared_ptr<M2001Data> modelWith(const ns::Value& bars, int reveal)
{
    auto model = std::make_shared<M2001Data>();
    model->loadSeries(*M2001Data::seriesFromReply(
        { { "Code", 0 }, { "kline", { { "decimal", 2 } } }, { "kline_type", "day" }, { "kline_data", bars } }));
    for (int i = 0; i < reveal; ++i)
        model->addDrawLine();
    return model;
}

std::vector<Operation> recorded(ui::View& view, Operation::Kind kind)
{
    cg::RecordingContext context;
    view.drawRect(context, view.bounds());
    return context.operations(kind);
}

struct Listener : M2001QuartzKLineDelegate {
    void m2001QuartzKLineMinMaxRefresh() override { ++refreshes; }
    int refreshes { 0 };
};

// On the play screen's background, which shows through the charts.
void writePng(const std::shared_ptr<ui::View>& chart, const std::string& name)
{
    auto screen = std::make_shared<ui::View>(chart->bounds().insetBy(-6, -6));
    screen->setBackgroundColor(cg::Color::fromRGB255(35, 35, 40));
    chart->setFrame(chart->bounds().offsetBy(6, 6));
    screen->addSubview(chart);
    EXPECT_TRUE(ui::testing::writePNG(*screen, testsupport::pngPath(name), 2));
    chart->removeFromSuperview();
    chart->setFrame(chart->bounds());
}

}  // namespace

TEST(M2001Charts, WithNoBarsOnlyTheGridsAreDrawn)
{
    auto model = modelWith(fakes::FakeGameService::randomBars(120, 50, 1), 0);
    M2001QuartzKLine candles({ 0, 0, kWidth, 190 }, model);
    M2001QuartzKpi pane({ 0, 0, kWidth, 50 }, model);
    auto listener = std::make_shared<Listener>();
    candles.setDelegate(listener);
    for (ui::View* view : { static_cast<ui::View*>(&candles), static_cast<ui::View*>(&pane) }) {
        cg::RecordingContext context;
        view->drawRect(context, view->bounds());
        for (const Operation& op : context.operations())
            EXPECT_TRUE(op.kind == Operation::Kind::ClearRect || op.color() == cg::Color(1, 1, 1, 1))
                << op.description();
    }
    EXPECT_EQ(listener->refreshes, 0);
}

TEST(M2001Charts, CandlesMarkersAndScale)
{
    ns::Value bars = ns::Value::array();
    for (int i = 0; i < 57; ++i)
        bars.push_back(bar(100, 101, 99, 100.5));
    bars.push_back(bar(100, 110, 99, 104));  // rising to the top, with a sell marker
    bars.push_back(bar(103, 103, 90, 92));  // falling to the bottom, with a buy marker
    bars.push_back(bar(95, 95, 95, 95));  // open = close: an outline of height 0, no wicks
    auto model = modelWith(bars, 57);
    model->addDrawLine();
    model->addBuySell(2, false);
    model->addDrawLine();
    model->addBuySell(1, true);
    model->addDrawLine();
    auto chart = std::make_shared<M2001QuartzKLine>(ui::Rect { 0, 0, kWidth, 190 }, model);
    M2001QuartzKLine& candles = *chart;
    auto listener = std::make_shared<Listener>();
    candles.setDelegate(listener);

    auto images = recorded(candles, Operation::Kind::DrawImage);
    EXPECT_EQ(listener->refreshes, 1);
    EXPECT_FLOAT_EQ(candles.min(), 90);
    EXPECT_FLOAT_EQ(candles.max(), 110);
    const double b = kWidth / 60;
    const double lo = 90 - 4, hi = 110 + 4, s = 190 / (hi - lo);
    auto y = [&](double v) { return 190 - s * (v - lo); };
    ASSERT_EQ(images.size(), 2u);
    // The sell marker above the High's wick, the buy marker below the Low's.
    EXPECT_NEAR(images[0].userRect.origin.y, y(110) - 18, 1e-3);
    EXPECT_DOUBLE_EQ(images[0].userRect.origin.x, b * 57 - 1);
    EXPECT_NEAR(images[1].userRect.origin.y, y(90) + 2, 1e-3);
    EXPECT_DOUBLE_EQ(images[1].userRect.origin.x, b * 58);
    EXPECT_EQ(images[1].userRect.size, (cg::Size { 10, 16 }));

    // Rising bodies are red outlines, falling ones filled green; the flat
    // bar is an outline of height 0 at its price.
    auto outlines = recorded(candles, Operation::Kind::StrokeRect);
    auto fills = recorded(candles, Operation::Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color(), cg::Color(0, 1, 0, 1));
    EXPECT_DOUBLE_EQ(fills[0].userRect.origin.x, b * 58 + 1);
    EXPECT_NEAR(fills[0].userRect.origin.y, 190 - s * (103 - lo), 1e-3);
    EXPECT_NEAR(fills[0].userRect.size.height, s * 11, 1e-3);
    const Operation& flat = outlines.back();
    EXPECT_EQ(flat.color(), cg::Color(1, 0, 0, 1));
    EXPECT_DOUBLE_EQ(flat.userRect.size.height, 0);
    EXPECT_NEAR(flat.userRect.origin.y, 190 - s * (95 - lo), 1e-3);

    writePng(chart, "m2001-candles.png");

    // On a chart too low for them, the markers stay inside: the sell one
    // from the top edge down, the buy one up from the bottom edge.
    auto low = std::make_shared<M2001QuartzKLine>(ui::Rect { 0, 0, kWidth, 40 }, model);
    images = recorded(*low, Operation::Kind::DrawImage);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_DOUBLE_EQ(images[0].userRect.origin.y, 0);
    EXPECT_DOUBLE_EQ(images[1].userRect.origin.y, 40 - 16);
    writePng(low, "m2001-candles-low.png");
}

// One revealed bar with equal High and Low has no price scale: it lies on
// the middle line.
TEST(M2001Charts, FlatPricesLieOnTheMiddleLine)
{
    ns::Value bars = ns::Value::array();
    for (int i = 0; i < 60; ++i)
        bars.push_back(bar(7, 7, 7, 7));
    auto model = modelWith(bars, 3);
    M2001QuartzKLine candles({ 0, 0, kWidth, 190 }, model);
    auto outlines = recorded(candles, Operation::Kind::StrokeRect);
    ASSERT_EQ(outlines.size(), 4u);  // the frame and three bodies
    for (std::size_t i = 1; i < outlines.size(); ++i) {
        EXPECT_TRUE(std::isfinite(outlines[i].userRect.origin.y));
        EXPECT_DOUBLE_EQ(outlines[i].userRect.origin.y, 95);
    }
    M2001QuartzKpi pane({ 0, 0, kWidth, 50 }, model);
    for (int type : { M2001QuartzKpi::MACD, M2001QuartzKpi::KDJ }) {
        pane.setKpiType(type);
        cg::RecordingContext context;
        pane.drawRect(context, pane.bounds());
        for (const Operation& op : context.operations())
            EXPECT_TRUE(std::isfinite(op.rect.origin.y) && std::isfinite(op.rect.size.height)) << op.description();
    }
}

TEST(M2001Charts, IndicatorPaneSwitchesAndFollowsTheSeries)
{
    auto model = modelWith(fakes::FakeGameService::randomBars(200, 1800, 11), 40);
    auto paneView = std::make_shared<M2001QuartzKpi>(ui::Rect { 0, 0, kWidth, 50 }, model);
    M2001QuartzKpi& pane = *paneView;
    EXPECT_EQ(pane.kpiName(), "MACD");
    auto macdBars = recorded(pane, Operation::Kind::StrokePath);
    // 3 grid strokes... then one stroke per histogram bar and the two lines.
    std::size_t redOrGreen = 0;
    for (const Operation& op : macdBars)
        if (op.color() == cg::Color(1, 0, 0, 1) || op.color() == cg::Color(0, 1, 0, 1))
            ++redOrGreen;
    EXPECT_EQ(redOrGreen, 40u);
    EXPECT_LT(pane.macdMin(), pane.macdMax());
    writePng(paneView, "m2001-macd.png");

    pane.changeKpiType();
    EXPECT_EQ(pane.kpiName(), "KDJ");
    std::size_t magenta = 0;
    for (const Operation& op : recorded(pane, Operation::Kind::StrokePath))
        magenta += op.color() == cg::Color(1, 0, 1, 1);
    EXPECT_EQ(magenta, 1u);
    EXPECT_LT(pane.kdjMin(), pane.kdjMax());
    writePng(paneView, "m2001-kdj.png");
    pane.changeKpiType();
    EXPECT_EQ(pane.kpiName(), "MACD");

    // The next game's series: the pane computes its indicator again.
    float oldMax = pane.macdMax();
    model->loadSeries(*M2001Data::seriesFromReply(
        { { "Code", 0 }, { "kline_data", fakes::FakeGameService::randomBars(200, 3, 12) } }));
    for (int i = 0; i < 40; ++i)
        model->addDrawLine();
    recorded(pane, Operation::Kind::StrokePath);
    EXPECT_NE(pane.macdMax(), oldMax);
    EXPECT_LT(pane.macdMax(), 1);  // a price near 3 has a small MACD

    // An unknown kind draws no indicator and stays as it is.
    pane.setKpiType(3);
    EXPECT_EQ(pane.kpiName(), "");
    pane.changeKpiType();
    EXPECT_EQ(pane.kpiType(), 3);
}

TEST(M2001Charts, AFullGameAtScale2)
{
    auto model = modelWith(fakes::FakeGameService::randomBars(200, 1800, 21), 0);
    for (int i = 0; i < 60; ++i) {
        model->addDrawLine();
        if (i == 12)
            model->addBuySell(1, false);
        if (i == 30)
            model->addBuySell(2, true);
        if (i == 41)
            model->addBuySell(2, false);
    }
    auto candles = std::make_shared<M2001QuartzKLine>(ui::Rect { 0, 0, kWidth, 190 }, model);
    auto pane = std::make_shared<M2001QuartzKpi>(ui::Rect { 0, 0, kWidth, 50 }, model);
    EXPECT_EQ(recorded(*candles, Operation::Kind::DrawImage).size(), 3u);
    writePng(candles, "m2001-game-candles.png");
    writePng(pane, "m2001-game-macd.png");
}
