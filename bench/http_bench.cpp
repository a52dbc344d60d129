// N concurrent 1 MB downloads from a loopback server: through the HTTP
// request operation (network thread, processing queue, main loop), and
// through a plain libcurl multi loop on the same server in the same run.
// Besides throughput, "callback_us" is the time from the last body byte to
// the completion: the success block on the main loop for the operation, the
// finished-transfer message for the plain loop.
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kBody = 1 << 20;

using Clock = std::chrono::steady_clock;

fakes::FakeHttpServer& server()
{
    static fakes::FakeHttpServer* shared = [] {
        auto* s = new fakes::FakeHttpServer(64);
        s->on("GET", "/mb", fakes::FakeHttpServer::Reply(std::string(kBody, 'q')).type("application/octet-stream"));
        return s;
    }();
    return *shared;
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// The mean ("callback_us") and, less swayed by a loaded machine's stalls,
// the median of the completion times.
void reportCallbackTimes(benchmark::State& state, std::vector<double>& times)
{
    double total = 0;
    for (double time : times)
        total += time;
    state.counters["callback_us"] = times.empty() ? 0 : total / static_cast<double>(times.size());
    if (!times.empty()) {
        auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        state.counters["callback_p50_us"] = *middle;
    }
}

// The default memory stream, noting when the last byte of the body arrived
// in a clock that the completion reads (the completion does not hold the
// stream, which the operation lets go of at its finish as it does the
// default one).
class TimedSink final : public net::OutputStream {
public:
    explicit TimedSink(std::shared_ptr<Clock::time_point> lastByte) : m_lastByte(std::move(lastByte)) {}

    long write(const std::uint8_t* bytes, std::size_t length) override
    {
        long written = m_memory->write(bytes, length);
        m_written += static_cast<std::size_t>(written);
        if (m_written == kBody)
            *m_lastByte = Clock::now();
        return written;
    }
    std::optional<ns::Data> dataWrittenToMemory() const override { return m_memory->dataWrittenToMemory(); }
    std::shared_ptr<ns::Data> sharedDataWrittenToMemory() override { return m_memory->sharedDataWrittenToMemory(); }

private:
    std::shared_ptr<net::OutputStream> m_memory { net::OutputStream::toMemory() };
    std::size_t m_written { 0 };
    std::shared_ptr<Clock::time_point> m_lastByte;
};

void BM_Operation(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string url = server().url("/mb");
    std::vector<double> callbackTimes;
    std::size_t failures = 0;
    for (auto _ : state) {
        std::size_t done = 0;
        std::vector<std::shared_ptr<QLHTTPRequestOperation>> operations;
        for (std::size_t i = 0; i < count; ++i) {
            auto operation = QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(url)));
            auto lastByte = std::make_shared<Clock::time_point>();
            operation->setOutputStream(std::make_shared<TimedSink>(lastByte));
            operation->setCompletionBlockWithSuccess(
                [&done, &callbackTimes, lastByte](QLHTTPRequestOperation&, const QLResponseObject&) {
                    callbackTimes.push_back(microseconds(Clock::now() - *lastByte));
                    ++done;
                },
                [&done, &failures](QLHTTPRequestOperation&, const ns::Error&) {
                    ++failures;
                    ++done;
                });
            operations.push_back(operation);
        }
        for (auto& operation : operations)
            operation->start();
        ns::RunLoop::main().runUntil([&] { return done == count; }, 60);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * kBody));
    reportCallbackTimes(state, callbackTimes);
    state.counters["failures"] = static_cast<double>(failures);
}

struct PlainTransfer {
    ns::Data data;
    Clock::time_point lastByte;
};

size_t collect(char* bytes, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<PlainTransfer*>(userData);
    transfer->data.insert(transfer->data.end(), bytes, bytes + size * count);
    if (transfer->data.size() == kBody)
        transfer->lastByte = Clock::now();
    return size * count;
}

void BM_CurlMulti(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string url = server().url("/mb");
    CURLM* multi = curl_multi_init();
    std::vector<double> callbackTimes;
    std::size_t failures = 0;
    for (auto _ : state) {
        std::vector<PlainTransfer> transfers(count);
        std::vector<CURL*> handles;
        for (PlainTransfer& transfer : transfers) {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
            curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
        }
        std::size_t done = 0;
        while (done < count) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                PlainTransfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                if (message->data.result == CURLE_OK)
                    callbackTimes.push_back(microseconds(Clock::now() - transfer->lastByte));
                else
                    ++failures;
                ++done;
            }
            if (done < count)
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (CURL* easy : handles) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
    }
    curl_multi_cleanup(multi);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * kBody));
    reportCallbackTimes(state, callbackTimes);
    state.counters["failures"] = static_cast<double>(failures);
}

BENCHMARK(BM_Operation)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlMulti)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
