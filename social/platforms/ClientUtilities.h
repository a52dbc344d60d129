#pragma once
// The utilities that the push client's CVPushUtils and the sharing client's
// CVUtils both offer: URL escaping, Base64, JSON with a log line on
// failure, and cutting UTF-8 text to a byte limit. Any thread.

#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ClientUtilities {

// UTF-8 percent escaping of what URLs never allow and of
// !*'"();:@&=+$,/?%#[] and the blank.
std::string urlEncode(std::string_view text);
// RFC 4648 Base64 with padding.
std::string base64EncodeData(std::span<const std::uint8_t> data);
// JSON text of any value; nullopt, and a system-log line with the writer's
// error trace, when it cannot be written.
std::optional<std::string> JSONFragment(const CVJsonValue& value);
// The dictionary or array of a JSON text; nullopt, and a system-log line,
// when it is not one.
std::optional<CVJsonValue> JSONValue(std::string_view text);
// The longest prefix whose UTF-8 form fits in `bytesLength` bytes without
// splitting a character; nullopt for an empty text; the text when the
// limit is 0 or it fits.
std::optional<std::string> subString(std::string_view text, std::size_t bytesLength);

}  // namespace ClientUtilities
