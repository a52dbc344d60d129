/*
 * Turns a value tree into JSON text by recursion: appendValue() picks the form by type, and the
 * array and dictionary writers call it again for their children, all adding to one string. A false
 * from any level passes straight up, and the half-written text is then dropped. m_depth counts the
 * containers now open and serves both the depth limit and the indent, so two calls on one writer
 * must not overlap.
 */
#include "social/platforms/CVJsonWriter.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::optional<std::string> CVJsonWriter::stringWithObject(const CVJsonValue& value)
{
    if (value.is_object() || value.is_array())
        return stringWithFragment(value);
    // This path never reaches stringWithFragment(), so it clears the causes of an earlier call
    // itself.
    clearErrorTrace();
    addErrorWithCode(kFragment, "Not valid type for JSON");
    return std::nullopt;
}

std::optional<std::string> CVJsonWriter::stringWithFragment(const CVJsonValue& value)
{
    clearErrorTrace();
    // A failed call returns without undoing its enter() steps, so the count may still be raised
    // from last time.
    m_depth = 0;
    std::string json;
    json.reserve(128);
    if (!appendValue(value, json))
        return std::nullopt;
    return json;
}

bool CVJsonWriter::appendValue(const CVJsonValue& value, std::string& json)
{
    switch (value.type()) {
    case CVJsonValue::value_t::object:
        return appendDictionary(value, json);
    case CVJsonValue::value_t::array:
        return appendArray(value, json);
    case CVJsonValue::value_t::string:
        appendString(value.get_ref<const std::string&>(), json);
        return true;
    case CVJsonValue::value_t::null:
        json += "null";
        return true;
    case CVJsonValue::value_t::boolean:
        json += value.get<bool>() ? "true" : "false";
        return true;
    case CVJsonValue::value_t::number_integer:
        json += std::to_string(value.get<std::int64_t>());
        return true;
    case CVJsonValue::value_t::number_unsigned:
        json += std::to_string(value.get<std::uint64_t>());
        return true;
    case CVJsonValue::value_t::number_float: {
        const double number = value.get<double>();
        // Leaves the switch for the shared error below, as NaN and the infinities must not reach
        // the text.
        if (!std::isfinite(number))
            break;  // JSON has no text for it
        // A negative zero is a zero: "-0" would read back as the integer 0.
        json += number == 0 ? std::string("0") : ns::realDescription(number);
        return true;
    }
    default:
        break;
    }
    addErrorWithCode(kUnsupported, ns::format("JSON serialisation not supported for %@",
                                              value.is_number() ? ns::realDescription(value.get<double>()) : value.type_name()));
    return false;
}

bool CVJsonWriter::enter()
{
    // The limit itself is still allowed: with maxDepth() 2, [[1]] passes and the third bracket of
    // [[[1]]] fails. A limit of 0 means none.
    ++m_depth;  // also counted without a limit, for the indent
    if (maxDepth() != 0 && m_depth > maxDepth()) {
        addErrorWithCode(kDepth, "Nested too deep");
        return false;
    }
    return true;
}

bool CVJsonWriter::appendArray(const CVJsonValue& array, std::string& json)
{
    if (!enter())
        return false;
    json += '[';
    bool first = true;
    for (const CVJsonValue& element : array) {
        if (!first)
            json += ',';
        first = false;
        if (humanReadable())
            indent(json);
        if (!appendValue(element, json))
            return false;
    }
    // Lowered before the indent so that the closing bracket lines up with the line that opened it.
    // An empty array stays "[]" on one line.
    --m_depth;
    if (humanReadable() && !array.empty())
        indent(json);
    json += ']';
    return true;
}

bool CVJsonWriter::appendDictionary(const CVJsonValue& dictionary, std::string& json)
{
    if (!enter())
        return false;
    json += '{';
    // Sorting iterators leaves the dictionary as it is and copies no values. Keys compare byte by
    // byte, so "Z" comes before "a".
    std::vector<CVJsonValue::const_iterator> members;
    members.reserve(dictionary.size());
    for (auto member = dictionary.begin(); member != dictionary.end(); ++member)
        members.push_back(member);
    if (sortKeys())
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    const char* separator = humanReadable() ? " : " : ":";
    bool first = true;
    for (const auto& member : members) {
        if (!first)
            json += ',';
        first = false;
        if (humanReadable())
            indent(json);
        appendString(member.key(), json);
        json += separator;
        if (!appendValue(member.value(), json)) {
            // Each dictionary adds its key on the way out, so for {"a":{"b":NaN}} the trace holds
            // the number's error, then b, then a. A depth failure further in gets these entries
            // too.
            addErrorWithCode(kUnsupported, ns::format("Unsupported value for key %@ in object", member.key()));
            return false;
        }
    }
    --m_depth;
    if (humanReadable() && !dictionary.empty())
        indent(json);
    json += '}';
    return true;
}

void CVJsonWriter::appendString(std::string_view text, std::string& json)
{
    json += '"';
    // Taken as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and
    // pass for control characters.
    auto needsEscape = [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; };
    // Text with nothing to escape is added in one piece.
    if (std::none_of(text.begin(), text.end(), [&](char c) { return needsEscape(static_cast<unsigned char>(c)); })) {
        json.append(text);
        json += '"';
        return;
    }
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\b': json += "\\b"; break;
        case '\t': json += "\\t"; break;
        case '\n': json += "\\n"; break;
        case '\f': json += "\\f"; break;
        case '\r': json += "\\r"; break;
        default:
            if (c < 0x20)
                json += ns::format("\\u%04x", unsigned(c));
            else
                json += ch;  // '/' and non-ASCII characters stay as they are
        }
    }
    json += '"';
}

void CVJsonWriter::indent(std::string& json) const
{
    // Two spaces for each open container: members of the outermost one get 2, its closing bracket
    // 0.
    json += '\n';
    json.append(std::size_t(m_depth) * 2, ' ');
}
