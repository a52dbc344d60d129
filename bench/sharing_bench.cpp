// One counted sharing operation as the client does it (stored in the user
// defaults, written behind), against the same store flushed to disk at
// every count, in the same run. No application key is set, so no batch is
// posted.
#include "platform/foundation/UserDefaults.h"
#include "social/CVSocialOpAnalytics.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CountOperation(benchmark::State& state)
{
    for (auto _ : state)
        CVSocialOpAnalytics::postSocialAnalytics("3", std::string("blipper"));
}
BENCHMARK(BM_CountOperation)->Unit(benchmark::kMicrosecond);

// Baseline: the same dictionary and count stored and flushed every time.
void BM_CountStoredAndFlushed(benchmark::State& state)
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    long long count = 0;
    for (auto _ : state) {
        ++count;
        defaults.setObject(ns::Value { { "3-11", std::to_string(count) } }, CVSocialOpAnalytics::kDictionaryKey);
        defaults.setInteger(count, CVSocialOpAnalytics::kCountKey);
        defaults.synchronize();
    }
}
BENCHMARK(BM_CountStoredAndFlushed)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runInOwnHome(argc, argv, "sharing-bench"); }
