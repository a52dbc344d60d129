#pragma once
// Pieces the benchmarks share: K-line bars as the quote server sends them,
// the arrival record of the push benchmarks (latency from a stamped send
// time, received rate, p50/p99), and a run in a home of its own.

#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A reproducible random walk of bars near 1800, numbers as text.
inline ns::Value makeBars(std::size_t n)
{
    ns::Value bars = ns::Value::array();
    std::uint32_t seed = 7;
    double price = 1800;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double open = price;
        price += (static_cast<int>(seed >> 24) - 128) / 100.0;
        bars.push_back({ { "Open", ns::format("%.2f", open) },
                         { "High", ns::format("%.2f", std::max(open, price) + 0.5) },
                         { "Low", ns::format("%.2f", std::min(open, price) - 0.5) },
                         { "Close", ns::format("%.2f", price) },
                         { "Volume", ns::format("%d", static_cast<int>(100 + (seed >> 20) % 900)) },
                         { "UpdateTime", ns::format("%d", 1700000000 + static_cast<int>(i) * 60) } });
    }
    return bars;
}

// Latencies in arrival order and the time of the last arrival.
struct Arrivals {
    std::vector<std::int64_t> latencies;
    Clock::time_point last;

    void add(std::int64_t sentNs)
    {
        latencies.push_back(nowNs() - sentNs);
        last = Clock::now();
    }
    // Everything offered came, or nothing more for a while after the sender
    // stopped (the system dropped some).
    bool done(long offered, Clock::time_point senderEnd) const
    {
        Clock::time_point now = Clock::now();
        return long(latencies.size()) >= offered
            || (now > senderEnd && now - std::max(last, senderEnd) > std::chrono::milliseconds(200));
    }
};

// The rate counts up to the last arrival, so lost messages do not stretch it.
inline void report(benchmark::State& state, Arrivals& arrivals, long offered, Clock::time_point start)
{
    std::vector<std::int64_t>& latencies = arrivals.latencies;
    double seconds = std::chrono::duration<double>(arrivals.last - start).count();
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : double(latencies[std::size_t(p * double(latencies.size() - 1))]) / 1e3;
    };
    state.counters["received/s"] = seconds > 0 ? double(latencies.size()) / seconds : 0.0;
    state.counters["lost"] = double(offered - long(latencies.size()));
    state.counters["p50_us"] = percentile(0.50);
    state.counters["p99_us"] = percentile(0.99);
}

inline Clock::time_point endAfter(Clock::time_point start, double seconds)
{
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Runs the benchmarks with a fresh home folder (named after `name`), so a
// run leaves the user's defaults alone; the folder goes afterwards. The
// answer is main's.
inline int runInOwnHome(int argc, char** argv, const char* name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return 2;
    std::filesystem::path home = pattern;
    setenv("BRENMOOR_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ns::UserDefaults::resetStandard();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}

}  // namespace benchsupport
