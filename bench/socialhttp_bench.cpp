// 32 parallel 1 MB downloads from a loopback server through the sharing
// client (its HTTP client, request operations and network thread) and,
// in the same run, through the HTTP library's request operations: the two
// instances of the one operation mechanism, each on its own network thread.
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLOperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "social/platforms/CVSocialQLHTTPClient.h"
#include "tests/fakes/FakeHttpServer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// 1,048,576 bytes, so one iteration of 32 downloads moves 32 MiB of bodies.
constexpr std::size_t kBody = 1 << 20;

// Built by the first benchmark that asks, before its timed loop, and then shared by every run. It
// is never deleted, so no destructor runs among the other statics when the process ends.
fakes::FakeHttpServer& server()
{
    static fakes::FakeHttpServer* shared = [] {
        auto* s = new fakes::FakeHttpServer(64);
        s->on("GET", "/mb", fakes::FakeHttpServer::Reply(std::string(kBody, 'q')).type("application/octet-stream"));
        return s;
    }();
    return *shared;
}

// Bytes are counted for every download asked for, failed ones included, so the throughput is
// meaningful only while the "failures" counter, a total over all iterations, reads 0.
void finish(benchmark::State& state, std::size_t count, std::size_t failures)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * kBody));
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_LibraryOperations(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string url = server().url("/mb");
    QLOperationQueue queue;
    std::size_t failures = 0;
    for (auto _ : state) {
        std::size_t done = 0;
        for (std::size_t i = 0; i < count; ++i) {
            auto operation = QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(url)));
            operation->setCompletionBlockWithSuccess(
                [&done](QLHTTPRequestOperation&, const QLResponseObject&) { ++done; },
                [&done, &failures](QLHTTPRequestOperation&, const ns::Error&) {
                    // A failure raises done as well, so a failed download still counts towards
                    // ending the wait below instead of holding it until the limit of 60.
                    ++failures;
                    ++done;
                });
            queue.addOperation(operation);
        }
        ns::RunLoop::main().runUntil([&] { return done == count; }, 60);
    }
    finish(state, count, failures);
}

void BM_SharingClient(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    // The client is made once, outside the timed loop. Requests name "mb" relative to its base
    // URL, which gives the same "/mb" body the library side fetches.
    auto client = CVSocialQLHTTPClient::clientWithBaseURL(net::URL::fromString(server().url("/")));
    std::size_t failures = 0;
    for (auto _ : state) {
        std::size_t done = 0;
        for (std::size_t i = 0; i < count; ++i) {
            auto operation =
                CVSocialQLHTTPRequestOperation::initWithRequest(client->requestWithMethod("GET", "mb", nullptr));
            operation->setCompletionBlockWithSuccess(
                [&done](CVSocialQLHTTPRequestOperation&, const ns::Data&) { ++done; },
                [&done, &failures](CVSocialQLHTTPRequestOperation&, const ns::Error&) {
                    ++failures;
                    ++done;
                });
            client->enqueueHTTPRequestOperation(operation);
        }
        ns::RunLoop::main().runUntil([&] { return done == count; }, 60);
    }
    finish(state, count, failures);
}

// Real time is used because the transfers run on network threads, which the benchmark thread's CPU
// time would miss. The two sides are registered alternately, twice each, so that drift in the
// machine's load shows up as a difference between two runs of the same name. The argument 32
// arrives as state.range(0).
BENCHMARK(BM_LibraryOperations)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SharingClient)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LibraryOperations)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SharingClient)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
