// The quotes tab under pushed quotes: a 30-row list, all rows in view, fed
// through the live quote feed at a fixed offered rate. Each quote updates
// its row at once (figures, colours and the flash); the rows it changed are
// redrawn at scale 2 by the next frame, as the window redraws what is
// dirty at 60 frames a second (second argument 60), or right after each
// quote (second argument 0). The latency runs from the push server's send
// stamp to the end of the redraw of the quote's row. It is built together
// with the quote feed's own benchmark (quotefeed_bench.cpp), whose
// BM_QuoteFeed runs in the same program on the same sender: the ratio of
// the two is what the screen adds to the feed.
//
// Beside them, a quote list reply of 300 rows read into quote records as
// the app reads it, against a plain simdjson on-demand loop filling the
// same records, and against the dictionary the app used to build.
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFQuoteParser.h"
#include "AFLib/AFUdpManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "quotes/MarketCell.h"
#include "quotes/MarketView.h"
#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/fakes/FakeUdpQuoteServer.h"

#include "bench/BenchSupport.h"
#include "bench/QuoteFeedSupport.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <map>
#include <set>

namespace {

using benchsupport::Arrivals;
using quotefeed::kRows;

constexpr double kRowHeight = 44;
constexpr double kScale = 2;

void BM_QuoteListScreen(benchmark::State& state)
{
    const long rate = state.range(0);
    const long framesPerSecond = state.range(1);
    const long count = static_cast<long>(double(rate) * quotefeed::kSeconds);
    ns::RunLoop& loop = ns::RunLoop::main();
    for (auto _ : state) {
        fakes::FakeUdpQuoteServer push(0);
        fakes::FakeMarketDataServer market;
        market.setReply(fakes::FakeMarketDataServer::Page::List,
                        fakes::FakeMarketDataServer::Reply(quotefeed::listRows().dump()));
        ns::Configuration& settings = ns::Configuration::shared();
        settings.set("market.pushHost", "127.0.0.1");
        settings.set("net.connectTo", ns::Value::array({ push.connectTo("127.0.0.1") }));
        settings.set("market.baseUrl", market.url(""));

        // A window tall enough for every row.
        auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 120 + kRowHeight * (kRows + 1) });
        window->makeKeyAndVisible();
        auto screen = std::make_shared<MarketView>();
        auto navigation = std::make_shared<ui::NavigationController>(screen);
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
        if (!loop.runUntil([&] { return !screen->isLoading() && push.subscribers().size() == 1; }, 10)) {
            state.SkipWithError("the quotes tab did not load and subscribe");
            return;
        }
        std::shared_ptr<ui::TableView> table = screen->kindListTableView();
        table->setFrame({ 0, 0, 640, kRowHeight * (kRows + 1) });
        table->layoutIfNeeded();
        std::map<std::string, std::shared_ptr<MarketCell>> rows;
        for (int row = 0; row < kRows; ++row) {
            if (auto cell = std::dynamic_pointer_cast<MarketCell>(table->cellForRow({ 0, row })))
                rows[cell->code()] = cell;
        }
        if (int(rows.size()) != kRows) {
            state.SkipWithError("not every row is in view");
            return;
        }

        // The frame: every dirty row drawn into a row-sized bitmap; then the
        // quotes it showed have arrived.
        auto bitmap = cg::RasterContext::make({ 640, kRowHeight }, kScale);
        Arrivals arrivals;
        arrivals.latencies.reserve(std::size_t(count));
        std::set<MarketCell*> dirty;
        std::vector<long long> shown;
        long rowsDrawn = 0;
        std::int64_t drawNs = 0;
        auto drawFrame = [&] {
            std::int64_t begin = benchsupport::nowNs();
            rowsDrawn += long(dirty.size());
            for (MarketCell* cell : dirty) {
                bitmap->clearRect({ 0, 0, 640, kRowHeight });
                cell->drawHierarchy(*bitmap);
            }
            dirty.clear();
            drawNs += benchsupport::nowNs() - begin;
            for (long long sent : shown)
                arrivals.add(sent);
            shown.clear();
        };
        // Registered after the rows, so it hears each quote after they did.
        ns::ObserverToken observer = ns::NotificationCenter::defaultCenter().addObserver(
            AFUdpManager::kNotifList, nullptr, [&](const ns::Notification& n) {
                for (const AFQuote& quote : AFUdpManager::quotesOf(n)) {
                    auto row = rows.find(quote.code());
                    if (row == rows.end())
                        continue;
                    dirty.insert(row->second.get());
                    shown.push_back(ns::longLongValue(*quote.other("Sent")));
                }
                if (framesPerSecond == 0)
                    drawFrame();
            });
        ns::RunLoop::TimerId frames = 0;
        if (framesPerSecond > 0) {
            double period = 1.0 / double(framesPerSecond);
            frames = loop.addTimer(ns::Clock::current().monotonic() + period, period, drawFrame);
        }

        benchsupport::Clock::time_point start = benchsupport::Clock::now();
        std::thread sender = quotefeed::startSender(push, push.subscribers().front().address, rate, count);
        loop.runUntil([&] { return arrivals.done(count, quotefeed::senderEndFrom(start)); },
                      quotefeed::kSeconds + 5);
        sender.join();

        if (frames)
            loop.cancelTimer(frames);
        ns::NotificationCenter::defaultCenter().removeObserver(observer);
        rows.clear();
        window->setRootViewController(nullptr);
        AFUdpManager::resetUdpManager();
        AFMarketNetData::resetManager();
        while (loop.runOnce(0)) {
        }
        benchsupport::report(state, arrivals, count, start);
        // What one row's redraw costs: the screen's floor per frame.
        state.counters["row_redraw_us"] = rowsDrawn ? double(drawNs) / 1e3 / double(rowsDrawn) : 0.0;
    }
}

// A quote list reply as the market server sends it.
std::string listReply(int rows)
{
    ns::Value reply = ns::Value::array();
    for (int i = 0; i < rows; ++i) {
        std::string price = std::to_string(1000 + i) + ".25";
        reply.push_back({ { "Code", "CODE" + std::to_string(i) }, { "Name", "行情" + std::to_string(i) },
                          { "Last", price }, { "Open", price }, { "High", price }, { "Low", price },
                          { "LastClose", "999.00" }, { "QuoteTime", "1700000000" }, { "Decimal", "2" },
                          { "Draw", "1440" }, { "Start", "06:00" }, { "Middle", "15:30" }, { "End", "02:30" } });
    }
    return reply.dump();
}

void BM_QuoteListReply(benchmark::State& state)
{
    const std::string body = listReply(int(state.range(0)));
    for (auto _ : state) {
        std::optional<std::vector<AFQuote>> rows = AFQuoteParser::parseQuoteList(body);
        benchmark::DoNotOptimize(rows);
    }
}

// The baseline: simdjson on-demand straight into the same records, with no
// checks beyond what simdjson does on its own.
void BM_QuoteListReplySimdjson(benchmark::State& state)
{
    const std::string body = listReply(int(state.range(0)));
    simdjson::ondemand::parser parser;
    std::string buffer;  // the reply copied with simdjson's padding, reused
    buffer.reserve(body.size() + simdjson::SIMDJSON_PADDING);
    for (auto _ : state) {
        buffer.assign(body);
        std::vector<AFQuote> rows;
        simdjson::ondemand::document document =
            parser.iterate(simdjson::padded_string_view(buffer.data(), buffer.size(), buffer.capacity()));
        for (simdjson::ondemand::object object : document.get_array()) {
            AFQuote& row = rows.emplace_back();
            for (auto field : object) {
                std::string_view key = field.unescaped_key();
                simdjson::ondemand::value value = field.value();
                std::string text = value.type() == simdjson::ondemand::json_type::string
                                       ? std::string(std::string_view(value.get_string()))
                                       : std::string(value.raw_json_token());
                if (std::optional<AFQuote::Field> known = AFQuote::fieldOf(key))
                    row.set(*known, std::move(text));
                else
                    row.setOther(key, std::move(text));
            }
        }
        benchmark::DoNotOptimize(rows);
    }
}

// What the app did before: the reply read into a dictionary tree.
void BM_QuoteListReplyDictionary(benchmark::State& state)
{
    const std::string body = listReply(int(state.range(0)));
    for (auto _ : state) {
        std::optional<ns::Value> rows = ns::JsonSerialization::JSONObjectWithData(body);
        benchmark::DoNotOptimize(rows);
    }
}

BENCHMARK(BM_QuoteListReply)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuoteListReplySimdjson)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuoteListReplyDictionary)->Arg(300)->Unit(benchmark::kMicrosecond);

// Offered quotes a second, as the quote feed's benchmark; frames a second
// (0: a redraw after every quote).
BENCHMARK(BM_QuoteListScreen)
    ->Args({ 1000, 60 })->Args({ 10000, 60 })->Args({ 30000, 60 })->Args({ 100000, 60 })->Args({ 1000, 0 })
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
