// One tick of the K-line game at its heaviest, the 60th bar: the model
// reveals the bar and values the open position, then the candle chart (60
// candles with markers) and the MACD pane are painted at scale 2 on raster
// layers, as the next frame would. It is built with the K-line pan
// benchmark (chartview_bench.cpp, which brings the benchmarks' main), so
// that BM_KLinePanStep/2/44 runs in the same program as the baseline: one
// finger step on the quote detail's K-line area, which must fit a frame.
// A game tick comes every 2 s.
#include "community/game/M2001Data.h"
#include "community/game/M2001QuartzKLine.h"
#include "community/game/M2001QuartzKpi.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/RasterContext.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace {

// The play screen's chart sizes on the 4-inch phone in landscape.
constexpr double kChartWidth = 500;

// The model and both charts of the play screen, at scale 2, over a series
// of `bars` bars.
struct GameCharts {
    explicit GameCharts(std::size_t bars)
        : series(*M2001Data::seriesFromReply({ { "Code", 0 },
                                               { "kline", { { "decimal", 2 } } },
                                               { "kline_type", "min5" },
                                               { "kline_data", benchsupport::makeBars(bars) } }))
    {
    }

    // Model step and both charts painted, as the screen's timer does.
    void tick()
    {
        model->addDrawLine();
        candles.drawHierarchy(*candleCanvas);
        pane.drawHierarchy(*paneCanvas);
    }

    // Reloads the series and plays it up to its 59th bar, trading on the
    // way, with both charts drawn once (the pane computes its indicator).
    void playTo59()
    {
        model->loadSeries(series);
        model->initData();
        for (int bar = 0; bar < 59; ++bar) {
            model->addDrawLine();
            if (bar % 10 == 3)
                model->addBuySell(bar % 20 == 3 ? 1 : 2, false);
            if (bar % 10 == 8)
                model->addBuySell(bar % 20 == 8 ? 2 : 1, true);
        }
        model->addBuySell(1, false);
        candles.drawHierarchy(*candleCanvas);
        pane.drawHierarchy(*paneCanvas);
    }

    static constexpr double kScale = 2;
    ns::LogCapture log;  // keeps the model's log lines off the terminal
    const M2001Data::Series series;
    std::shared_ptr<M2001Data> model = std::make_shared<M2001Data>();
    M2001QuartzKLine candles { { 0, 0, kChartWidth, M2001QuartzKLine::kHeight }, model };
    M2001QuartzKpi pane { { 0, 0, kChartWidth, M2001QuartzKpi::kHeight }, model };
    std::unique_ptr<cg::RasterContext> candleCanvas = cg::RasterContext::make(candles.bounds().size, kScale);
    std::unique_ptr<cg::RasterContext> paneCanvas = cg::RasterContext::make(pane.bounds().size, kScale);
};

// Argument: bars in the series.
void BM_GameTick(benchmark::State& state)
{
    GameCharts game(std::size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        game.playTo59();
        state.ResumeTiming();
        game.tick();
        benchmark::DoNotOptimize(game.model->dateRate());
    }
    state.counters["bars"] = double(game.model->drawCount());
}
BENCHMARK(BM_GameTick)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The first tick of a game, when the pane computes MACD over the whole
// series before it draws.
void BM_GameFirstTick(benchmark::State& state)
{
    GameCharts game(std::size_t(state.range(0)));
    for (auto _ : state) {
        game.model->loadSeries(game.series);
        game.tick();
    }
}
BENCHMARK(BM_GameFirstTick)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
