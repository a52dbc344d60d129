#pragma once
// The Base64 decoder of the sharing service's replies: standard alphabet,
// padding required, blanks and line breaks (bytes 9 to 13, 32, 160 and 255)
// skipped anywhere, input ending at its length or at a zero byte. Nothing
// decoded (an error, or only skipped characters) gives nullopt, as do stray
// bits after the last whole byte.

#include "platform/foundation/Data.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class CVSocialBase64 {
public:
    static std::optional<ns::Data> decodeData(const ns::Data& data);
    static std::optional<ns::Data> decodeBytes(const void* bytes, std::size_t length);
    // nullopt as well for text that is not 7-bit ASCII.
    static std::optional<ns::Data> decodeString(std::string_view text);

    // Decodes into `dest` (zero-filled, `destLength` bytes); the number of
    // bytes written, 0 on failure.
    static std::size_t baseDecode(const std::uint8_t* src, std::size_t srcLength, std::uint8_t* dest,
                                  std::size_t destLength, bool requirePadding);
};
