// What the program's operator new and delete (platform/foundation/
// AllocationObserver.cpp) cost a pair, beside malloc and free in the same
// run: with no observer on the thread (every program, nearly always), and
// with a page making budget observing it (a web page's making thread).
// Times move with the machine's load; the instructions a pair hold still
// under callgrind (the inclusive cost of a benchmark over its iterations).
#include "platform/web/WebPageMakingBudget.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// A small block, as most of a page's making asks for.
constexpr std::size_t kSize = 48;

void BM_MallocFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = std::malloc(kSize);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_MallocFree);

void BM_NewDelete(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = ::operator new(kSize);
        benchmark::DoNotOptimize(block);
        ::operator delete(block);
    }
}
BENCHMARK(BM_NewDelete);

void BM_NewDeleteWithBudget(benchmark::State& state)
{
    std::int64_t used = 0;
    ui::WebPageMakingBudget budget(used, std::int64_t(1) << 40, nullptr);
    for (auto _ : state) {
        void* block = ::operator new(kSize);
        benchmark::DoNotOptimize(block);
        ::operator delete(block);
    }
}
BENCHMARK(BM_NewDeleteWithBudget);

}  // namespace

BENCHMARK_MAIN();
