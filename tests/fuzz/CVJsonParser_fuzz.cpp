#include "social/platforms/CVJsonParser.h"
#include "social/platforms/CVJsonWriter.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

// Round trip: what the reader accepts the writer writes, and that text reads
// back to the same value and writes to the same text.
BRENMOOR_FUZZ_TARGET(CVJsonParser)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CVJsonParser parser;
    auto value = parser.fragmentWithString(text);
    if (!value) {
        if (parser.errorTrace().empty())
            std::abort();  // every failure says why
        return 0;
    }
    CVJsonWriter writer;
    auto written = writer.stringWithFragment(*value);
    if (!written)
        std::abort();
    auto again = parser.fragmentWithString(*written);
    if (!again || *again != *value || writer.stringWithFragment(*again) != written)
        std::abort();
    return 0;
}
