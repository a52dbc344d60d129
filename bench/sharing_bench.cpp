// One counted sharing operation: the count stored in the user defaults and
// flushed to disk at once (what the client does, so a count survives a
// crash), against the same store without the flush (written behind about a
// second later) in the same run. No application key is set, so no batch is
// posted.
#include "platform/foundation/UserDefaults.h"
#include "social/CVSocialOpAnalytics.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_CountOperationWithFlush(benchmark::State& state)
{
    for (auto _ : state)
        CVSocialOpAnalytics::postSocialAnalytics("3", std::string("blipper"));
}
BENCHMARK(BM_CountOperationWithFlush)->Unit(benchmark::kMicrosecond);

// Baseline: the same dictionary and count stored, left to the write-behind.
void BM_CountStoredWithoutFlush(benchmark::State& state)
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    long long count = 0;
    for (auto _ : state) {
        ++count;
        defaults.setObject(ns::Value { { "3-11", std::to_string(count) } }, CVSocialOpAnalytics::kDictionaryKey);
        defaults.setInteger(count, CVSocialOpAnalytics::kCountKey);
    }
}
BENCHMARK(BM_CountStoredWithoutFlush)->Unit(benchmark::kMicrosecond);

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
