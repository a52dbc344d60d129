// The trading server's text replies read into records: a price reply of 50
// products and an open-positions reply of 200 lines, each against a plain
// loop that splits the same bytes into lines and fields (views, no records)
// in the same run. The records are what the screens read, so the ratio of
// the two is the price of keeping them.
#include "trading/QVTradeRecord.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string priceReply()
{
    std::string reply;
    for (int i = 0; i < 50; ++i)
        reply += "P" + std::to_string(i) + "|5761.25|5765.25|5790.00|5730.50|1765500000|5|2\r\n";
    return reply;
}

std::string holdingsReply()
{
    std::string reply;
    for (int i = 0; i < 200; ++i)
        reply += std::to_string(i) + "|T100|P1000" + std::to_string(i)
            + "|1|2026-12-12 10:00:00|AG|0|2|5750|0|0|5750|5761|22.00|1|4000.00\r\n";
    return reply;
}

// The baseline: one pass over the bytes cutting fields at "|" and lines at
// CR or LF into views (a vector reused from line to line); counts the fields.
std::size_t plainSplit(std::string_view reply)
{
    std::size_t fields = 0;
    std::vector<std::string_view> line;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= reply.size(); ++i) {
        char c = i < reply.size() ? reply[i] : '\n';
        if (c != '|' && c != '\r' && c != '\n')
            continue;
        line.push_back(reply.substr(start, i - start));
        start = i + 1;
        if (c != '|') {
            fields += line.size();
            benchmark::DoNotOptimize(line.data());
            line.clear();
        }
    }
    return fields;
}

void records(benchmark::State& state, QVTradeRecord::Kind kind, const std::string& reply)
{
    for (auto _ : state) {
        auto list = QVTradeRecord::listFromReply(kind, reply);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void split(benchmark::State& state, const std::string& reply)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainSplit(reply));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void BM_PriceRecords(benchmark::State& state) { records(state, QVTradeRecord::Kind::Price, priceReply()); }
void BM_PricePlainSplit(benchmark::State& state) { split(state, priceReply()); }
void BM_HoldingsRecords(benchmark::State& state) { records(state, QVTradeRecord::Kind::Position, holdingsReply()); }
void BM_HoldingsPlainSplit(benchmark::State& state) { split(state, holdingsReply()); }

BENCHMARK(BM_PriceRecords);
BENCHMARK(BM_PricePlainSplit);
BENCHMARK(BM_HoldingsRecords);
BENCHMARK(BM_HoldingsPlainSplit);

}  // namespace

BENCHMARK_MAIN();
