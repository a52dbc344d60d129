// One K-line pan step as the finger moves: the window is cut and converted
// to candles, then the K-line chart (with its three MA lines) and the MACD
// sub-chart are painted on the raster context. It must fit a 16 ms frame.

#include "AFLib/AFKLineQuartzView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/RasterContext.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

ui::Touch at(double x)
{
    ui::Touch touch;
    touch.location = { x, 150 };
    return touch;
}

// Arguments: pixel scale, visible bars.
void BM_KLinePanStep(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    ns::LogCapture log;  // keeps the charts' log lines off the terminal
    AFSetting::AF_SET_KLINE_DEFAULT();
    while (AFSetting::AF_DRAW_COUNT() < state.range(1))
        AFSetting::AF_DRAW_COUNT_PLUS();

    const ns::Value bars = benchsupport::makeBars(500);
    auto kLine = std::make_shared<AFKLineQuartzView>(ui::Rect { 0, 0, 270, 212 });
    auto kpi = std::make_shared<AFKpiQuartzView>(ui::Rect { 0, 0, 270, 52 });
    kLine->setKpiQuartzView(kpi);
    kLine->initKLineArray(bars, "day", false);
    kpi->initKLineArray(bars, AFKpiQuartzView::MACD, false);
    auto kLineLayer = cg::RasterContext::make({ 270, 212 }, scale);
    auto kpiLayer = cg::RasterContext::make({ 270, 52 }, scale);
    kpi->drawRect(*kpiLayer, kpi->bounds());  // the indicator is computed once per bar array

    // The finger sweeps 3 points per move, one bar each, back and forth.
    double x = 10;
    double step = 3;
    kLine->touchesBegan({ at(x) });
    long moves = 0;
    for (auto _ : state) {
        if (x + step > 260 || x + step < 10)
            step = -step;
        x += step;
        kLine->touchesMoved({ at(x) });
        kLine->drawRect(*kLineLayer, kLine->bounds());
        kpi->drawRect(*kpiLayer, kpi->bounds());
        if (++moves % 1000 == 0)
            log.clear();
    }
    kLine->touchesEnded({});
    AFSetting::AF_SET_KLINE_DEFAULT();
}
BENCHMARK(BM_KLinePanStep)->Args({ 1, 44 })->Args({ 2, 44 })->Args({ 1, 88 })->Args({ 2, 88 })->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
