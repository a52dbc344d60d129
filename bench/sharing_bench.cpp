// One counted sharing operation as the client does it (stored in the user
// defaults, written behind), against the same store flushed to disk at
// every count, in the same run. No application key is set, so no batch is
// posted.
#include "platform/foundation/UserDefaults.h"
#include "social/CVSocialOpAnalytics.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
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

int main(int argc, char** argv)
{
    // A home of its own, so the run leaves the user's defaults alone.
    std::string pattern = (std::filesystem::temp_directory_path() / "sharing-bench-XXXXXX").string();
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
