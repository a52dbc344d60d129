// The sharing service's envelope and JSON per request, against nlohmann::json
// on the same JSON in the same run: a typical share request written and
// enciphered, and a friends reply of 5,000 entries deciphered and read.
// "peak_KiB" is the most heap held at once during one iteration, counted by
// the allocation hooks below (the reply's cipher text itself not included).
#include "social/CVSocialCryptor.h"
#include "social/platforms/CVJsonParser.h"
#include "social/platforms/CVJsonWriter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

namespace {

// Heap bytes held now, and the highest that total has reached since a benchmark last reset it.
// Both are atomic because the operators below serve every thread of the program.
std::atomic<long long> g_current { 0 };
std::atomic<long long> g_peak { 0 };

void noteAllocation(std::size_t size)
{
    // fetch_add returns the total before the addition, so the size is added once more to get the
    // total with this block.
    const long long now = g_current.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once the mark is stored or another thread
    // has set a higher one. With now 500 and peak 300, a rival's 600 fails the exchange, and 600
    // stays.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) { }
}

}  // namespace

// Counted by the allocator's own block size, so frees match their
// allocations. Kept out of line so the compiler never sees free() meet new.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    // malloc(0) may return null, which would be taken for exhausted memory below; operator new
    // must return a real pointer even for zero bytes.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    noteAllocation(malloc_usable_size(block));
    return block;
}
__attribute__((noinline)) void operator delete(void* pointer) noexcept
{
    if (!pointer)
        return;
    // The size has to be read before the free, since the block may not be queried afterwards.
    g_current.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
    std::free(pointer);
}
// The size passed in is the requested one, which can be smaller than the block counted in operator
// new, so it is dropped and the other form asks the allocator.
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

const char* kAppKey = "4db60ce198da552ffc774d4d";
const char* kIV = "qtrav.k4/Hx+P591";

template <class Json>
Json shareRequest()
{
    Json request = Json::object();
    const std::pair<const char*, const char*> fields[] = {
        { "mac", "02:00:00:00:00:00" }, { "sharedudid", "3f2c9a8e7d6b5a4f3e2d1c0b9a8f7e6d5c4b3a29" }, { "pcv", "2.0" },
        { "en", "WiFi" }, { "de", "iPhone6,2" }, { "os", "iOS" }, { "dt", "1418380800123" }, { "sdkv", "4.2.1" },
        { "tp", "0" }, { "uid", "1234567" }, { "ek", "5f3a9c" }, { "ak", kAppKey }, { "sns", "blipper" },
        { "content", "今天的黄金行情：现货黄金小幅上涨，白银跟随走高。http://example.invalid/quote/AU9999 #行情#" },
        { "loc", "" }, { "url", "http://example.invalid/quote/AU9999" },
    };
    for (auto [key, value] : fields)
        request[key] = value;
    return request;
}

// The ids step by 7919 (i = 2 gives 100015838), so no key repeats and "data" holds exactly `count`
// members, which the reading benchmarks check. At 5,000 entries each id still has nine digits.
template <class Json>
std::string friendsReply(std::size_t count)
{
    Json friends = Json::object();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(100000000 + i * 7919);
        friends[id] = { { "name", "用户" + std::to_string(i) }, { "link_name", "user_" + std::to_string(i) },
                        { "profile_image_url", "http://img.example.invalid/" + id + "/50" },
                        { "pinyin", "yonghu" + std::to_string(i) } };
    }
    Json reply = { { "st", 200 }, { "msg", "" }, { "data", friends } };
    return reply.dump();
}

// Built at the first call and then shared, so what one benchmark enciphers can be deciphered with
// the same key and IV.
const CVSocialCryptor& cryptor()
{
    static const CVSocialCryptor instance(kAppKey, kIV);
    return instance;
}

void reportPeak(benchmark::State& state, long long peak) { state.counters["peak_KiB"] = double(peak) / 1024.0; }

void BM_Request_CVJson(benchmark::State& state)
{
    const CVJsonValue request = shareRequest<CVJsonValue>();
    long long peak = 0;
    for (auto _ : state) {
        // Lowers the mark to what is live now, or a higher peak from earlier work would hide this
        // iteration's. With 1,000,000 bytes live and a mark of 1,250,000 afterwards, the iteration
        // held 250,000.
        g_peak = g_current.load();
        const long long base = g_current.load();
        CVJsonWriter writer;
        auto cipher = cryptor().encrypt(*writer.stringWithFragment(request));
        benchmark::DoNotOptimize(cipher);
        // Frees never lower the mark, so it can be read at the end. The largest iteration is
        // reported, not an average.
        peak = std::max(peak, g_peak.load() - base);
    }
    reportPeak(state, peak);
}

// Enciphering is the same as in the CVJson run, so the two differ by how the JSON is written.
void BM_Request_Nlohmann(benchmark::State& state)
{
    const nlohmann::json request = shareRequest<nlohmann::json>();
    long long peak = 0;
    for (auto _ : state) {
        g_peak = g_current.load();
        const long long base = g_current.load();
        auto cipher = cryptor().encrypt(request.dump());
        benchmark::DoNotOptimize(cipher);
        peak = std::max(peak, g_peak.load() - base);
    }
    reportPeak(state, peak);
}

void BM_FriendsReply_CVJson(benchmark::State& state)
{
    const std::string cipher = *cryptor().encrypt(friendsReply<CVJsonValue>(std::size_t(state.range(0))));
    long long peak = 0;
    for (auto _ : state) {
        g_peak = g_current.load();
        const long long base = g_current.load();
        CVJsonParser parser;
        auto reply = parser.objectWithString(*cryptor().decrypt(cipher));
        // Comparing the member count also catches a reply that parsed but lost entries.
        if (!reply || (*reply)["data"].size() != std::size_t(state.range(0)))
            state.SkipWithError("reply not read");
        peak = std::max(peak, g_peak.load() - base);
    }
    reportPeak(state, peak);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cipher.size()));
}

void BM_FriendsReply_Nlohmann(benchmark::State& state)
{
    const std::string cipher = *cryptor().encrypt(friendsReply<nlohmann::json>(std::size_t(state.range(0))));
    long long peak = 0;
    for (auto _ : state) {
        g_peak = g_current.load();
        const long long base = g_current.load();
        // The false turns exceptions off: malformed text yields a discarded value, which must be
        // tested before it is indexed.
        auto reply = nlohmann::json::parse(*cryptor().decrypt(cipher), nullptr, false);
        if (reply.is_discarded() || reply["data"].size() != std::size_t(state.range(0)))
            state.SkipWithError("reply not read");
        peak = std::max(peak, g_peak.load() - base);
    }
    reportPeak(state, peak);
    // Throughput is counted in cipher text bytes, not in the JSON inside.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cipher.size()));
}

BENCHMARK(BM_Request_CVJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Request_Nlohmann)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FriendsReply_CVJson)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FriendsReply_Nlohmann)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
