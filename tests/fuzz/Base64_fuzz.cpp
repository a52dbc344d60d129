#include "AFLib/libs/encoding/Base64.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

BRENMOOR_FUZZ_TARGET(Base64)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = Base64::dataWithBase64EncodedString(text);
    if (!decoded || decoded->empty())  // empty data has no encoding (nil by design)
        return 0;
    // What decodes must encode and decode back to the same bytes.
    auto encoded = Base64::base64EncodedString(std::span<const std::uint8_t>(*decoded));
    auto again = encoded ? Base64::dataWithBase64EncodedString(*encoded) : std::nullopt;
    if (!again || *again != *decoded)
        std::abort();
    return 0;
}
