// One pushed quote on the quote detail screen showing its K-line page: the
// screen takes the tick (header, time-share point, tick row, forming bar),
// hands the whole bar series to the K-line chart and the indicator
// sub-chart again, and both are painted at scale 2 on raster layers, as the
// next frame would. It is built with the K-line pan benchmark
// (chartview_bench.cpp, which brings the benchmarks' main), so that
// BM_KLinePanStep/2/44 runs in the same program as the baseline: a frame
// that only pans the same chart.
#include "AFLib/AFKLineQuartzView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFUdpManager.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "quotes/MarketDetailView.h"
#include "shell/SVWaitingView.h"
#include "tests/fakes/FakeMarketDataServer.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

namespace {

using Server = fakes::FakeMarketDataServer;

ns::Value timeShareRows(const ns::Value& bars)
{
    ns::Value rows = ns::Value::array();
    for (std::size_t i = 0; i < 240 && i < bars.size(); ++i)
        rows.push_back(bars[i]);
    return rows;
}

// Argument: bars in the period's series.
void BM_DetailTick(benchmark::State& state)
{
    constexpr double kScale = 2;
    ns::LogCapture log;  // keeps the screen's log lines off the terminal
    const ns::Value bars = benchsupport::makeBars(std::size_t(state.range(0)));
    Server market;
    market.setReply(Server::Page::Time, Server::Reply(timeShareRows(bars).dump()));
    market.setReply(Server::Page::KLine, Server::Reply(bars.dump()));
    ns::Configuration::shared().set("market.baseUrl", market.url(""));

    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    window->makeKeyAndVisible();
    auto screen = std::make_shared<MarketDetailView>();
    const ns::Value quote { { "Name", "黄金" }, { "Code", "XAU" }, { "Last", "1800.00" }, { "Open", "1799.00" },
                            { "High", "1801.00" }, { "Low", "1790.00" }, { "LastClose", "1795.00" },
                            { "QuoteTime", "1700000000" }, { "Decimal", "2" }, { "Draw", "240" } };
    screen->initDataWithKey("WGJS", quote);
    auto navigation = std::make_shared<ui::NavigationController>(screen);
    navigation->setNavigationBarHidden(true);
    window->setRootViewController(navigation);
    ns::RunLoop& loop = ns::RunLoop::main();
    if (!loop.runUntil([&] { return screen->svWaitingView()->isHidden() && !screen->kLineBars("day").empty(); }, 10)) {
        state.SkipWithError("the detail screen did not load");
        return;
    }
    AFSetting::AF_SET_KLINE_DEFAULT();
    auto kLine = screen->kLineQuartzView();
    auto kpi = screen->kpiQuartzView();
    auto kLineLayer = cg::RasterContext::make({ 270, 212 }, kScale);
    auto kpiLayer = cg::RasterContext::make(kpi->bounds().size, kScale);

    long long time = ns::longLongValue(screen->kLineBars("day").back()["UpdateTime"]);
    long ticks = 0;
    for (auto _ : state) {
        // A price that moves every tick, so the time-share point changes too.
        std::string last = ns::format("%.2f", 1800.0 + double(ticks % 7) * 0.25);
        ns::NotificationCenter::defaultCenter().post(AFUdpManager::quotesNotification(
            AFUdpManager::kNotifDetail, nullptr,
            { AFQuote::fromValue({ { "Code", "XAU" }, { "Last", last }, { "Open", "1799.00" }, { "High", last },
                                   { "Low", last }, { "QuoteTime", ns::format("%lld", time + ticks) } }) }));
        kLine->drawRect(*kLineLayer, kLine->bounds());
        kpi->drawRect(*kpiLayer, kpi->bounds());
        if (++ticks % 1000 == 0)
            log.clear();
    }
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_DetailTick)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
