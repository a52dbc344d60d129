// One upload of 1,000 events: building the log entry, compressing it and
// writing the envelope and its pending file, against the floor of the same
// work done bare in the same run: a plain Thrift encode of the same entry
// plus zlib's compress2 of its bytes. The ratio of the two is what the
// client's bookkeeping (records, digests, envelope, file) costs.
//
// The record store's save after a trading day of 1, 4 and 8 hours in the
// foreground (nothing is sent until the app goes to the background), beside
// writing the same bytes the cache file holds and beside an independent
// serialiser of the same records (libplist, from the records as its own
// trees) writing its file the same way, in turn. "peak_KiB" is the most heap
// one more save held at once above what was held before it, counted by the
// allocation hooks below for every allocation of the process (the C
// libraries' too) after the timed runs, which count nothing; "kept_KiB" is
// what stays held after it. The store keeps its save's writers between
// saves in the foreground, so that save follows one in the background,
// which let them go: its peak and what it keeps are those of the first save
// of a run. "free_held_KiB" is what the allocator keeps free after it.
//
// The save as the app makes it in the foreground, after a new record came
// (BM_SaveAfterNewRecords), each save followed by the write of the same
// bytes: the ratio of their medians, wall and processor time, and the
// pages the save touched for the first time.

#include "analytics/CVANEkv.h"
#include "analytics/CVANEvent.h"
#include "analytics/CVANLaunch.h"
#include "analytics/CVANProtocolData.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsEnvelope.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsThrift.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <plist/plist.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

// Off during the timed runs: counting costs a size lookup per call.
std::atomic<bool> g_counting { false };
std::atomic<long long> g_current { 0 };
std::atomic<long long> g_peak { 0 };

// Counts a new block and hands it on.
void* counted(void* block)
{
    if (!block || !g_counting.load(std::memory_order_relaxed))
        return block;
    const auto size = static_cast<long long>(malloc_usable_size(block));
    const long long now = g_current.fetch_add(size) + size;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) { }
    return block;
}

void noteRelease(void* block)
{
    if (block && g_counting.load(std::memory_order_relaxed))
        g_current.fetch_sub(static_cast<long long>(malloc_usable_size(block)));
}

}  // namespace

// Every allocation of the process, C++ and C alike, passes here and on to the
// C library's own allocator; counted by its block size, so frees match.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept { return counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) noexcept { return counted(__libc_calloc(count, size)); }
void* realloc(void* block, std::size_t size) noexcept
{
    const bool counting = g_counting.load(std::memory_order_relaxed);
    const auto before = block && counting ? static_cast<long long>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (counting && (moved || size == 0))
        g_current.fetch_sub(before);
    return moved ? counted(moved) : moved;
}
void* memalign(std::size_t alignment, std::size_t size) noexcept { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    *out = memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
void free(void* block) noexcept
{
    noteRelease(block);
    __libc_free(block);
}
}

namespace {

constexpr int kEvents = 1000;

void fillStore()
{
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    CVANProtocolData::Overrides facts;
    facts.sharedUDID = "0123456789abcdef0123456789abcdef01234567";
    facts.idfv = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    facts.bundleIdentifier = "org.brenmoor.bench";
    CVANProtocolData::setOverrides(facts);
    CVStatsApp::shared().setAppid("4d2a91c07be35f18a06c2e94");
    auto& store = CVStatsInternal::shared();
    for (int i = 0; i < kEvents; ++i) {
        auto event = std::make_shared<CVANEvent>();
        event->setEvent_id("quote_view_" + std::to_string(i % 40));
        event->setLabel("XAUUSD." + std::to_string(i % 7));
        event->setAcc(1);
        event->setTs(1700000000.0 + i);
        store.addEvent(event);
    }
}

void BM_EnvelopeOf1000Events(benchmark::State& state)
{
    fillStore();
    auto& envelope = CVStatsEnvelope::shared();
    std::size_t bytes = 0;
    for (auto _ : state) {
        envelope.removePendingFile();
        auto body = envelope.loadEnvelopeData(CVStatsInternal::shared().snapshot());
        bytes = body ? body->body.size() : 0;
        benchmark::DoNotOptimize(body);
    }
    state.counters["envelope_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EnvelopeOf1000Events)->Unit(benchmark::kMillisecond);

void BM_ThriftEncodeAndCompress2(benchmark::State& state)
{
    fillStore();
    auto entry =
        CVStatsThrift::shared().fromData(*CVStatsThrift::shared().toData(CVStatsInternal::shared().snapshot()));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto encoded = entry->toBinary();
        uLongf length = compressBound(static_cast<uLong>(encoded->size()));
        std::string out(length, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(encoded->data()),
                  static_cast<uLong>(encoded->size()), Z_DEFAULT_COMPRESSION);
        bytes = length;
        benchmark::DoNotOptimize(out);
    }
    state.counters["compressed_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ThriftEncodeAndCompress2)->Unit(benchmark::kMillisecond);

// The records of a day in the foreground at the soak's pace: every hour two
// launches, market and screen events (most with a label), key-value events
// of a few attributes and page views in the open session.
constexpr int kEventsPerHour = 1250;
constexpr int kEkvPerHour = 250;
constexpr int kPageViewsPerHour = 500;
constexpr int kLaunchesPerHour = 2;

ns::VirtualClock& benchClock()
{
    // Never advanced by a run loop: the store's own delayed saves never run
    // beside the measured one.
    static ns::ScopedVirtualClock clock(1'765'000'000.0);
    return clock.clock();
}

constexpr int kRecordsPerHour = kEventsPerHour + kEkvPerHour + kPageViewsPerHour + kLaunchesPerHour;

// The day's records so far; the next one continues them.
int g_recordsAdded = 0;
// Whether the store holds exactly a day of `g_filledHours` hours.
int g_filledHours = -1;

// The next record of the day, after its share of an hour on the clock.
void addRecord(CVStatsInternal& store)
{
    static const char* const kPages[] = { "Market", "Custom", "News", "QuoteDetail", "Calendar", "Home", "Me" };
    static const char* const kCodes[] = { "XAUUSD", "XAGUSD", "AU9999", "USDCNH", "EURUSD", "UKOIL", "HSI", "DXY" };
    const int i = g_recordsAdded++;
    benchClock().advance(3600.0 / kRecordsPerHour);
    const int slot = i % kRecordsPerHour;
    const std::string code = kCodes[i % 8];
    if (slot < kLaunchesPerHour) {
        store.addLaunch(std::make_shared<CVANLaunch>());
    } else if (slot % 4 == 0 && slot < 4 * kEkvPerHour) {
        store.addEkv(std::make_shared<CVANEkv>("quote_action", "",
            ns::Value { { "code", code }, { "market", "spot" }, { "action", i % 3 ? "refresh" : "open" } }));
    } else if (slot % 4 == 1 && slot < 4 * kPageViewsPerHour) {
        store.addPageView(kPages[i % 7], 3 + i % 50);
    } else {
        auto event = std::make_shared<CVANEvent>();
        event->setEvent_id(i % 5 ? "M_MARKET_" + code : "M_GOLD_PRICE");
        if (i % 3)
            event->setLabel(code + ".quote");
        event->setAcc(1);
        store.addEvent(event);
    }
}

// Fills a fresh store with `hours` of records; the store's file is gone.
void fillDay(int hours)
{
    if (g_filledHours == hours)
        return;
    g_filledHours = hours;
    auto& clock = benchClock();
    CVStatsInternal::resetShared();
    std::error_code ignored;
    std::filesystem::remove(CVStatsInternal::shared().cacheFile(), ignored);
    CVStatsInternal::resetShared();
    auto& store = CVStatsInternal::shared();
    store.loadCache();
    store.setLaunchHasBegan(true);
    store.setAppInBackground(false);
    store.setLastLaunchTime(clock.now());
    g_recordsAdded = 0;
    for (int i = 0, n = hours * kRecordsPerHour; i < n; ++i)
        addRecord(store);
}

// The most heap `work` held at once above what was held before it, and
// what it still held after it.
struct HeapUse {
    long long peak { 0 };
    long long kept { 0 };
};
template <class Work>
HeapUse heapOf(Work work)
{
    g_counting = true;
    const long long base = g_current.load();
    g_peak = base;
    work();
    const HeapUse use { g_peak.load() - base, g_current.load() - base };
    g_counting = false;
    return use;
}

void reportSave(benchmark::State& state, std::size_t fileBytes, HeapUse heap)
{
    const long long peak = heap.peak;
    state.counters["file_KiB"] = static_cast<double>(fileBytes) / 1024.0;
    state.counters["peak_KiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["kept_KiB"] = static_cast<double>(heap.kept) / 1024.0;
    state.counters["peak_per_file_byte"] = fileBytes ? static_cast<double>(peak) / static_cast<double>(fileBytes) : 0;
    state.counters["free_held_KiB"] = static_cast<double>(mallinfo2().fordblks) / 1024.0;
    state.counters["records"] = static_cast<double>(CVStatsInternal::shared().snapshot().size());
}

// Out of line, as the baselines below, so that a profiler (callgrind's
// --toggle-collect) can count one save's instructions.
[[gnu::noinline]] void save(CVStatsInternal& store) { store.saveCacheFile(); }

void BM_SaveAfterDay(benchmark::State& state)
{
    fillDay(static_cast<int>(state.range(0)));
    auto& store = CVStatsInternal::shared();
    for (auto _ : state)
        save(store);
    store.setAppInBackground(true);
    save(store);
    store.setAppInBackground(false);
    const HeapUse heap = heapOf([&] { save(store); });
    reportSave(state, std::filesystem::file_size(store.cacheFile()), heap);
}

[[gnu::noinline]] void writeSameBytes(const std::filesystem::path& path, const std::string& bytes)
{
    ns::Files::writeAtomically(path, bytes);
}

// The floor: the same bytes written the same way (atomically, synced).
void BM_WriteSameBytes(benchmark::State& state)
{
    fillDay(static_cast<int>(state.range(0)));
    auto& store = CVStatsInternal::shared();
    store.saveCacheFile();
    const std::string bytes = ns::Files::read(store.cacheFile()).value_or("");
    const auto path = store.cacheFile().parent_path() / "same-bytes.plist";
    for (auto _ : state)
        writeSameBytes(path, bytes);
    reportSave(state, bytes.size(), heapOf([&] { writeSameBytes(path, bytes); }));
}

// Pages this thread has touched for the first time since it started.
double threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

double threadProcessorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The save as the app makes it in the foreground: a record has come since
// the last save (the store saves a second after records arrive, at a day's
// pace about one), so the file is a little longer than the last one. Each
// save is followed by the write of the bytes it wrote (atomically, synced),
// so both sides of the ratio share the machine's load of the moment; the
// figures are medians, wall and processor time (of this thread, the one
// that saves and writes). The day grows by one record a save, a fixed
// number of saves. The heap figures are those of one more such save.
void BM_SaveAfterNewRecords(benchmark::State& state)
{
    fillDay(static_cast<int>(state.range(0)));
    g_filledHours = -1;  // the records added here make it another day
    auto& store = CVStatsInternal::shared();
    save(store);
    const auto samePath = store.cacheFile().parent_path() / "same-bytes.plist";
    std::vector<double> saveWall, saveProcessor, saveFaults, writeWall, writeProcessor, writeFaults;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        addRecord(store);
        const auto begun = Clock::now();
        const double faultsBegun = threadPageFaults();
        const double processorBegun = threadProcessorSeconds();
        save(store);
        const double processorSaved = threadProcessorSeconds();
        saveFaults.push_back(threadPageFaults() - faultsBegun);
        const auto saved = Clock::now();
        const std::string bytes = ns::Files::read(store.cacheFile()).value_or("");
        const auto writeBegun = Clock::now();
        const double processorWriteBegun = threadProcessorSeconds();
        const double writeFaultsBegun = threadPageFaults();
        writeSameBytes(samePath, bytes);
        writeFaults.push_back(threadPageFaults() - writeFaultsBegun);
        writeProcessor.push_back(threadProcessorSeconds() - processorWriteBegun);
        writeWall.push_back(std::chrono::duration<double>(Clock::now() - writeBegun).count());
        saveProcessor.push_back(processorSaved - processorBegun);
        saveWall.push_back(std::chrono::duration<double>(saved - begun).count());
        state.SetIterationTime(saveWall.back());
    }
    auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    auto medianMs = [&](std::vector<double>& seconds) { return median(seconds) * 1000; };
    const double saveMs = medianMs(saveWall), writeMs = medianMs(writeWall);
    addRecord(store);
    const HeapUse heap = heapOf([&] { save(store); });
    reportSave(state, std::filesystem::file_size(store.cacheFile()), heap);
    state.counters["save_ms"] = saveMs;
    state.counters["write_ms"] = writeMs;
    state.counters["save_cpu_ms"] = medianMs(saveProcessor);
    state.counters["write_cpu_ms"] = medianMs(writeProcessor);
    state.counters["save_page_faults"] = median(saveFaults);
    state.counters["write_page_faults"] = median(writeFaults);
    state.counters["ratio"] = writeMs > 0 ? saveMs / writeMs : 0;
}

// The records as a plain program keeping them in libplist's trees would
// hold them: each list's keyed archive as a tree, and the file's other
// entries, read once from the store's own file.
class PlainRecordFile {
public:
    explicit PlainRecordFile(const std::string& file)
    {
        plist_t root = nullptr;
        plist_from_bin(file.data(), static_cast<uint32_t>(file.size()), &root);
        if (!root)
            return;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(root, it, &key, &item);
            if (!key)
                break;
            if (std::string_view(key) == "body")
                readBody(item);
            else
                m_others.emplace_back(key, plist_copy(item));
            std::free(key);
        }
        std::free(it);
        plist_free(root);
    }
    ~PlainRecordFile()
    {
        for (auto& entries : { &m_archives, &m_others })
            for (auto& [key, tree] : *entries)
                plist_free(tree);
    }
    PlainRecordFile(const PlainRecordFile&) = delete;
    PlainRecordFile& operator=(const PlainRecordFile&) = delete;

    // Each archive serialised into the body, the file serialised and
    // written. Its size.
    [[gnu::noinline]] std::size_t write(const std::filesystem::path& path) const
    {
        plist_t root = plist_new_dict();
        plist_t body = plist_new_dict();
        for (const auto& [key, tree] : m_archives) {
            char* bytes = nullptr;
            uint32_t length = 0;
            plist_to_bin(tree, &bytes, &length);
            plist_dict_set_item(body, key.c_str(), plist_new_data(bytes, length));
            std::free(bytes);
        }
        plist_dict_set_item(root, "body", body);
        for (const auto& [key, tree] : m_others)
            plist_dict_set_item(root, key.c_str(), plist_copy(tree));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &bytes, &length);
        plist_free(root);
        ns::Files::writeAtomically(path, { bytes, length });
        std::free(bytes);
        return length;
    }

private:
    void readBody(plist_t body)
    {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(body, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(body, it, &key, &item);
            if (!key)
                break;
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(item, &bytes, &length);
            plist_t archive = nullptr;
            plist_from_bin(bytes, static_cast<uint32_t>(length), &archive);
            std::free(bytes);
            if (archive)
                m_archives.emplace_back(key, archive);
            std::free(key);
        }
        std::free(it);
    }

    std::vector<std::pair<std::string, plist_t>> m_archives;
    std::vector<std::pair<std::string, plist_t>> m_others;
};

// The baseline: the same records serialised by an independent writer.
void BM_IndependentSerialiser(benchmark::State& state)
{
    fillDay(static_cast<int>(state.range(0)));
    auto& store = CVStatsInternal::shared();
    store.saveCacheFile();
    const PlainRecordFile records(ns::Files::read(store.cacheFile()).value_or(""));
    const auto path = store.cacheFile().parent_path() / "independent.plist";
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = records.write(path);
    reportSave(state, bytes, heapOf([&] { records.write(path); }));
}

}  // namespace

// A day's length at a time, the save and its baselines in turn.
BENCHMARK(BM_SaveAfterDay)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytes)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndependentSerialiser)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAfterDay)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytes)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndependentSerialiser)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAfterDay)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytes)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndependentSerialiser)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAfterNewRecords)->Arg(8)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runInOwnHome(argc, argv, "analytics-bench"); }
