/*
 * Reads an unsigned 32-bit number from a keyed archive through a signed 64-bit one.
 */
#include "social/platforms/MGArchiveFields.h"

#include <limits>
#include <string>

namespace mgarchive {

std::uint32_t decodeUInt32(ns::KeyedUnarchiver& coder, std::string_view key)
{
    long long value = coder.decodeInt64(key);
    // The wider read lets -1 and 4294967296 be caught here; a cast alone would wrap them.
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
            "The value for key '" + std::string(key) + "' does not fit 32 bits."));
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace mgarchive
