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

}  // namespace ClientUtilities
