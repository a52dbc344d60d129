#include "AFLib/libs/xml/LiteXML_Compression.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

BRENMOOR_FUZZ_TARGET(GzipInflate)
{
    // A small limit keeps decompression bombs cheap while fuzzing.
    auto inflated = LiteXML_Compression::gzipInflate(std::span<const std::uint8_t>(data, size), 1 << 20);
    if (inflated && inflated->size() > (1 << 20))
        std::abort();
    return 0;
}
