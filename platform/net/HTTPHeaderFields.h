#pragma once
// HTTP header fields in the order they were set. Names compare without
// regard to ASCII case, as HTTP says, and keep the case they were first set
// with.

#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    // Replaces every field of that name.
    void set(std::string_view name, std::string value);
    // A second field of a name joins the first with ", ", as the platform
    // reports repeated response fields.
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);

    const std::vector<Field>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }
    // A dictionary of name to value, for descriptions and archives.
    ns::Value dictionaryValue() const;
    static HTTPHeaderFields fromDictionary(const ns::Value& dictionary);

    bool operator==(const HTTPHeaderFields&) const = default;

private:
    std::vector<Field> m_fields;
};

}  // namespace net
