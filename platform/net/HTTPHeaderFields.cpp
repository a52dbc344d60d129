/*
 * Holds header fields in a plain list searched from the front, which keeps their order at the cost
 * of a linear lookup. Setting replaces and adding joins, so a name is held once whatever its case,
 * and the conversions to and from a dictionary build on that.
 */
#include "platform/net/HTTPHeaderFields.h"

#include "platform/foundation/Value.h"

#include <algorithm>

namespace net {

namespace {

// Folds only A to Z, by adding 32, so the result does not depend on the locale and other bytes
// must be identical. Names of different length are never equal.
bool sameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

}  // namespace

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const
{
    for (const auto& [field, value] : m_fields) {
        if (sameName(field, name))
            return value;
    }
    return std::nullopt;
}

void HTTPHeaderFields::set(std::string_view name, std::string value)
{
    auto it = std::ranges::find_if(m_fields, [&](const Field& f) { return sameName(f.first, name); });
    if (it == m_fields.end()) {
        m_fields.emplace_back(std::string(name), std::move(value));
        return;
    }
    // Only the value changes: setting "content-type" over "Content-Type" keeps the older spelling.
    it->second = std::move(value);
    // Later fields of the same name go; the first keeps its place.
    auto later = std::remove_if(it + 1, m_fields.end(), [&](const Field& f) { return sameName(f.first, name); });
    m_fields.erase(later, m_fields.end());
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value)
{
    auto it = std::ranges::find_if(m_fields, [&](const Field& f) { return sameName(f.first, name); });
    if (it == m_fields.end())
        m_fields.emplace_back(std::string(name), std::string(value));
    else
        it->second.append(", ").append(value);
}

void HTTPHeaderFields::remove(std::string_view name)
{
    std::erase_if(m_fields, [&](const Field& f) { return sameName(f.first, name); });
}

ns::Value HTTPHeaderFields::dictionaryValue() const
{
    ns::Value dictionary = ns::Value::object();
    // No entry overwrites another here, as names differ by more than case. The dictionary decides
    // its own key order.
    for (const auto& [name, value] : m_fields)
        dictionary[name] = value;
    return dictionary;
}

HTTPHeaderFields HTTPHeaderFields::fromDictionary(const ns::Value& dictionary)
{
    HTTPHeaderFields fields;
    if (!dictionary.is_object())
        return fields;
    // Going through add joins keys that differ only in case, such as "Accept" and "accept", into
    // one field. Values that are not strings are skipped.
    for (const auto& [name, value] : dictionary.items()) {
        if (value.is_string())
            fields.add(name, value.get<std::string>());
    }
    return fields;
}

}  // namespace net
