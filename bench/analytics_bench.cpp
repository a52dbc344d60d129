// One upload of 1,000 events: building the log entry, compressing it and
// writing the envelope and its pending file, against the floor of the same
// work done bare in the same run: a plain Thrift encode of the same entry
// plus zlib's compress2 of its bytes. The ratio of the two is what the
// client's bookkeeping (records, digests, envelope, file) costs.

#include "analytics/CVANEvent.h"
#include "analytics/CVANProtocolData.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsEnvelope.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsThrift.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/foundation/UserDefaults.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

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

}  // namespace

int main(int argc, char** argv) { return benchsupport::runInOwnHome(argc, argv, "analytics-bench"); }
