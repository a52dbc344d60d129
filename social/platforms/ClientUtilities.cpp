/*
 * Turns text, bytes and JSON values into forms for sending, and JSON text back into values. The
 * JSON pair makes a new writer or parser for each call, so a logged error trace belongs to that
 * call alone.
 */
#include "social/platforms/ClientUtilities.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "social/platforms/BaseNEncoding.h"
#include "social/platforms/CVJsonParser.h"
#include "social/platforms/CVJsonWriter.h"

namespace ClientUtilities {

std::string urlEncode(std::string_view text) { return ns::percentEscape(text, {}, "!*'\"();:@&=+$,/?%#[] "); }

std::string base64EncodeData(std::span<const std::uint8_t> data)
{
    static const BaseNEncoding base64 = BaseNEncoding::rfc4648Base64();
    return base64.encode(data);
}

std::optional<std::string> JSONFragment(const CVJsonValue& value)
{
    CVJsonWriter writer;
    std::optional<std::string> json = writer.stringWithFragment(value);
    if (!json)
        ns::logf("-JSONFragment failed. Error trace is: %@", writer.errorTraceDescription());
    return json;
}

std::optional<CVJsonValue> JSONValue(std::string_view text)
{
    CVJsonParser parser;
    std::optional<CVJsonValue> value = parser.objectWithString(text);
    if (!value)
        ns::logf("-JSONValue failed. Error trace is: %@", parser.errorTraceDescription());
    return value;
}

std::optional<std::string> subString(std::string_view text, std::size_t bytesLength)
{
    if (text.empty())
        return std::nullopt;
    if (bytesLength == 0 || text.size() <= bytesLength)
        return std::string(text);
    // text[end] can be read because the text is longer than the limit here. For "aé" (61 C3 A9)
    // and a limit of 2, text[2] is the continuation byte A9, so end drops to 1 and "a" is
    // returned. A first character longer than the limit gives an empty string, not nullopt.
    std::size_t end = bytesLength;
    // Back up to the start of the character that the limit cuts.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

}  // namespace ClientUtilities
