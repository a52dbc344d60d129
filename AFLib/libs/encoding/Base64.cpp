#include "AFLib/libs/encoding/Base64.h"

#include "AFLib/libs/xml/LiteXML_Compression.h"
#include "platform/foundation/Text.h"

namespace Base64 {

std::optional<ns::Data> dataWithBase64EncodedString(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=')
            kept += c;
    }
    // Padding may only close the last group: at most two "=", at the end.
    const std::size_t lastData = kept.find_last_not_of('=');
    const std::size_t padding = kept.size() - (lastData == std::string::npos ? 0 : lastData + 1);
    if (kept.size() % 4 != 0 || padding > 2 || kept.find('=') < kept.size() - padding)
        return std::nullopt;
    return LiteXML_Compression::newDataWithBase64EncodedString(kept);
}

std::optional<std::string> stringWithBase64EncodedString(std::string_view text)
{
    std::optional<ns::Data> data = dataWithBase64EncodedString(text);
    if (!data)
        return std::nullopt;
    std::string decoded(data->begin(), data->end());
    if (!ns::isValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

std::optional<std::string> base64EncodedStringWithWrapWidth(std::span<const std::uint8_t> data, unsigned width)
{
    if (data.empty())
        return std::nullopt;
    std::string encoded = LiteXML_Compression::base64Encoding(data);
    const std::size_t line = width / 4 * 4;
    if (line == 0 || encoded.size() <= width)
        return encoded;
    std::string wrapped;
    wrapped.reserve(encoded.size() + encoded.size() / line * 2);
    for (std::size_t at = 0; at < encoded.size(); at += line) {
        if (at > 0)
            wrapped += "\r\n";
        wrapped.append(encoded, at, line);
    }
    return wrapped;
}

}  // namespace Base64
