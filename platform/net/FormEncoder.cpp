#include "platform/net/FormEncoder.h"

#include "platform/foundation/Text.h"

namespace net {

std::string FormEncoder::encodeComponent(std::string_view text)
{
    // The URL-legal delimiters are escaped too: only the unreserved
    // characters stay.
    return ns::percentEscape(text, {}, ":/?#[]@!$&'()*+,;=%");
}

std::string FormEncoder::encode(const Fields& fields)
{
    std::string encoded;
    for (const auto& [name, value] : fields) {
        if (!encoded.empty())
            encoded += '&';
        encoded += encodeComponent(name) + '=' + encodeComponent(value);
    }
    return encoded;
}

}  // namespace net
