// One pushed quote on the binary-option chart: the newest one-minute point
// takes the price and the chart (160 points) is painted at scale 2 on a
// raster layer, as the next frame would. BM_GameTick hands the point to the
// chart model, which adds its geometry alone; the baseline
// BM_GameTickFullConversion converts the whole list again on every tick,
// as converting the chart's list at each tick would. Argument 1 paints the
// chart after each tick, 0 measures the model alone.
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/RasterContext.h"
#include "trading/binaryoption/M2005TimeQuartzView.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kDraw = 160;

void tick(benchmark::State& state, bool incremental)
{
    AFMarketData::resetData();
    auto model = AFMarketData::data();
    model->setDraw(kDraw);
    model->initServerTimeListArray(benchsupport::makeBars(kDraw));
    auto view = std::make_shared<M2005TimeQuartzView>(ui::Rect { 0, 0, AFSetting::QUARTZ_TIME_W(), AFSetting::QUARTZ_TIME_H() });
    auto layer = cg::RasterContext::make(view->bounds().size, 2);
    // A price inside the minutes' range, moving every tick.
    const double middle = (model->timeHigh() + model->timeLow()) / 2;
    long ticks = 0;
    for (auto _ : state) {
        std::string last = ns::format("%.2f", middle + double(ticks++ % 7) * 0.25);
        AFTimePoint point = AFTimePoint::fromValue({ { "Close", last }, { "High", last }, { "Low", last }, { "Volume", "0" } });
        if (incremental) {
            model->pushTimePoint(std::move(point), false);
        } else {
            AFTimePoints points = model->timePoints();
            points.back() = std::move(point);
            model->initServerTimePoints(std::move(points));
        }
        if (state.range(0))
            view->drawRect(*layer, view->bounds());
    }
    AFMarketData::resetData();
}

void BM_GameTick(benchmark::State& state) { tick(state, true); }
void BM_GameTickFullConversion(benchmark::State& state) { tick(state, false); }
BENCHMARK(BM_GameTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameTickFullConversion)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
