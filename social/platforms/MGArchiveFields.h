#pragma once
// Reading and writing the Mingle records' field kinds in a keyed archive:
// an unset text writes nothing and reads back unset; a 32-bit number that
// does not fit fails the decoding, as the platform's coder does.

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "social/platforms/MGMediaObject.h"

#include <cstdint>
#include <string_view>

namespace mgarchive {

inline void encodeText(ns::KeyedArchiver& coder, const MGText& text, std::string_view key)
{
    if (text)
        coder.encodeString(*text, key);
}

inline MGText decodeText(ns::KeyedUnarchiver& coder, std::string_view key)
{
    if (!coder.containsValueForKey(key))
        return std::nullopt;
    return coder.decodeString(key);
}

std::uint32_t decodeUInt32(ns::KeyedUnarchiver& coder, std::string_view key);

}  // namespace mgarchive
