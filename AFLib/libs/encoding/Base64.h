#pragma once
// Base64 of data and text with the platform's rules: the standard alphabet
// with "=" padding. Decoding ignores every character outside the alphabet
// (line breaks, blanks) but refuses text whose padding is wrong. Encoding can
// wrap long output into lines joined by "\r\n".

#include "platform/foundation/Data.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Base64 {

// nullopt for empty text or misplaced padding.
std::optional<ns::Data> dataWithBase64EncodedString(std::string_view text);
// nullopt when the text does not decode, or decodes to bytes that are not
// UTF-8.
std::optional<std::string> stringWithBase64EncodedString(std::string_view text);

// nullopt for empty data. A width of 0, or one not shorter than the text,
// gives one line; otherwise lines hold the width rounded down to a multiple
// of 4 characters, with no break after the last. Widths 1 to 3 round down to
// no wrapping.
std::optional<std::string> base64EncodedStringWithWrapWidth(std::span<const std::uint8_t> data, unsigned width);
inline std::optional<std::string> base64EncodedString(std::span<const std::uint8_t> data)
{
    return base64EncodedStringWithWrapWidth(data, 0);
}

// The same for the UTF-8 bytes of a text.
inline std::optional<std::string> base64EncodedStringWithWrapWidth(std::string_view text, unsigned width)
{
    return base64EncodedStringWithWrapWidth({ reinterpret_cast<const std::uint8_t*>(text.data()), text.size() }, width);
}
inline std::optional<std::string> base64EncodedString(std::string_view text)
{
    return base64EncodedStringWithWrapWidth(text, 0);
}
inline std::optional<std::string> base64DecodedString(std::string_view text) { return stringWithBase64EncodedString(text); }
inline std::optional<ns::Data> base64DecodedData(std::string_view text) { return dataWithBase64EncodedString(text); }

// The codec under the functions above, shared with the XML library's
// forgiving variant. `encode` gives one line with "=" padding. `decodeClean`
// takes alphabet characters only (no padding, no blanks) and decodes an
// unpadded tail of 2 or 3 as if it were padded; a tail of 1 holds no byte and
// is dropped.
std::string encode(std::span<const std::uint8_t> data);
ns::Data decodeClean(std::string_view text);

}  // namespace Base64
