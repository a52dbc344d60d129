#include "AFLib/libs/http/QLQueryStringPair.h"

#include "platform/foundation/Text.h"

namespace {

// Characters that are legal in a URL but mean something in a query. A field
// keeps its brackets ("a[b][]"); in a value they are escaped too.
constexpr std::string_view kEscapedInField = ":/?&=;+!@#$()',*%";
constexpr std::string_view kUnescapedInField = "[].";
constexpr std::string_view kEscapedInValue = ":/?&=;+!@#$()',*%[]";

// Percent escapes the text in the encoding: each character that must be
// escaped becomes the escapes of its bytes in that encoding.
std::string escape(std::string_view text, std::string_view leaveUnescaped, std::string_view forceEscape,
    net::TextEncoding::Code encoding)
{
    if (encoding == net::TextEncoding::UTF8)
        return ns::percentEscape(text, leaveUnescaped, forceEscape);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        std::string_view character = text.substr(i, length);
        std::string escaped = ns::percentEscape(character, leaveUnescaped, forceEscape);
        if (escaped == character) {
            out += character;
        } else {
            // A character the encoding lacks keeps its UTF-8 bytes.
            std::string bytes = net::TextEncoding::encode(character, encoding).value_or(std::string(character));
            for (unsigned char byte : bytes)
                out += "%" + ns::hexEncode(&byte, 1, true);
        }
        i += length;
    }
    return out;
}

}  // namespace

QLQueryStringPair::QLQueryStringPair(std::string field, ns::Value value)
    : m_field(std::move(field))
    , m_value(std::move(value))
{
}

std::string QLQueryStringPair::URLEncodedStringValueWithEncoding(net::TextEncoding::Code encoding) const
{
    std::string field = escape(m_field, kUnescapedInField, kEscapedInField, encoding);
    if (m_value.is_null())
        return field;
    return field + "=" + escape(ns::description(m_value), {}, kEscapedInValue, encoding);
}

std::vector<QLQueryStringPair> QLQueryStringPair::pairsFromKeyAndValue(const std::string& key, const ns::Value& value)
{
    std::vector<QLQueryStringPair> pairs;
    auto append = [&pairs](std::vector<QLQueryStringPair> more) {
        pairs.insert(pairs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    if (value.is_object()) {
        // Dictionaries iterate in ascending key order.
        for (const auto& [nested, nestedValue] : value.items())
            append(pairsFromKeyAndValue(key.empty() ? nested : key + "[" + nested + "]", nestedValue));
    } else if (value.is_array()) {
        for (const ns::Value& element : value)
            append(pairsFromKeyAndValue(key + "[]", element));
    } else {
        pairs.emplace_back(key, value);
    }
    return pairs;
}

std::string QLQueryStringPair::queryStringFromParameters(const ns::Value& parameters, net::TextEncoding::Code encoding)
{
    std::vector<std::string> parts;
    for (const QLQueryStringPair& pair : pairsFromKeyAndValue({}, parameters))
        parts.push_back(pair.URLEncodedStringValueWithEncoding(encoding));
    return ns::join(parts, "&");
}
