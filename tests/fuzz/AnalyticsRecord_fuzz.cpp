#include "analytics/CVEnvelope.h"
#include "analytics/CVTResponse.h"
#include "analytics/CVTUALogEntry.h"
#include "tests/fakes/AnalyticsEnvelopeDecoder.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

namespace {

// What a record reads it must write, and what it wrote it must read back to
// the same bytes.
template <class Record>
void roundTrip(std::string_view bytes)
{
    Record record;
    if (!record.fromBinary(bytes))
        return;
    auto written = record.toBinary();
    if (!written)
        std::abort();
    Record again;
    if (!again.fromBinary(*written) || again.toBinary() != written)
        std::abort();
}

}  // namespace

BRENMOOR_FUZZ_TARGET(AnalyticsRecord)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    roundTrip<CVTUALogEntry>(bytes);
    roundTrip<CVTResponse>(bytes);
    roundTrip<CVEnvelope>(bytes);
    fakes::AnalyticsEnvelopeDecoder::decode(bytes);
    return 0;
}
