// Chart model and indicator costs: the time-share conversion runs on every
// pushed quote, the K-line window conversion on every pan step, and the
// indicators once per bar array and type.

#include "AFLib/AFBOLL.h"
#include "AFLib/AFCCI.h"
#include "AFLib/AFKDJ.h"
#include "AFLib/AFKpiOBV.h"
#include "AFLib/AFMACD.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFPSY.h"
#include "AFLib/AFRSI.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFVOL.h"
#include "platform/foundation/Format.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void timeShareConversion(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    auto model = std::make_shared<AFMarketData>();
    model->setDraw(static_cast<long>(rows));
    model->initServerTimeListArray(benchsupport::makeBars(rows));
    for (auto _ : state) {
        model->serverTimeDataToLocalTimeData();
        benchmark::DoNotOptimize(model->drawTimeListArray().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(timeShareConversion)->Arg(240)->Arg(480)->Arg(1440)->Unit(benchmark::kMicrosecond);

void kLineWindowConversion(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    AFSetting::AF_SET_KLINE_DEFAULT();
    while (AFSetting::AF_DRAW_COUNT() < count)
        AFSetting::AF_DRAW_COUNT_PLUS();
    auto model = std::make_shared<AFMarketData>();
    const ns::Value window = benchsupport::makeBars(static_cast<std::size_t>(count));
    for (auto _ : state)
        benchmark::DoNotOptimize(model->serverKLineDataToLocalKLineDataWithArray(window));
    AFSetting::AF_SET_KLINE_DEFAULT();
}
BENCHMARK(kLineWindowConversion)->Arg(44)->Arg(88)->Unit(benchmark::kMicrosecond);

// What the indicator sub-chart asks of the calculators when it draws each
// of the eight types once for a new bar array.
void allEightIndicators(benchmark::State& state)
{
    const ns::Value bars = benchsupport::makeBars(static_cast<std::size_t>(state.range(0)));
    const int dc = 44;
    for (auto _ : state) {
        auto macd = AFMACD::app();
        macd->initKlineArray(bars);
        macd->macdData(dc);
        auto vol = AFVOL::app();
        vol->initKlineArray(bars);
        vol->maxVolume(dc);
        benchmark::DoNotOptimize(vol->volLineData(5));
        benchmark::DoNotOptimize(vol->volLineData(10));
        auto rsi = AFRSI::app();
        rsi->initKlineArray(bars);
        benchmark::DoNotOptimize(rsi->rsiData(6, dc));
        benchmark::DoNotOptimize(rsi->rsiData(12, dc));
        auto boll = AFBOLL::app();
        boll->initKlineArray(bars);
        boll->bollData(10, dc);
        auto kdj = AFKDJ::app();
        kdj->initKlineArray(bars);
        kdj->kdjData();
        auto obv = AFKpiOBV::app();
        obv->initKlineArray(bars);
        obv->obvData(12);
        auto cci = AFCCI::app();
        cci->initKlineArray(bars);
        cci->cciData();
        auto psy = AFPSY::app();
        psy->initKlineArray(bars);
        psy->psyData();
        benchmark::DoNotOptimize(psy->kPSYArray());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(allEightIndicators)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
