#pragma once
// Form encoding ("application/x-www-form-urlencoded", and queries built the
// same way): "name=value" pairs joined by "&", in the order given.
//
// Each part is percent-encoded from UTF-8 with only letters, digits and
// "-_.~" left as they are, so "&", "=", "+" or "%" in a value can never add
// or split a field and non-ASCII text arrives intact.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

class FormEncoder {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    static std::string encodeComponent(std::string_view text);
    // Names and values both encoded.
    static std::string encode(const Fields& fields);
};

}  // namespace net
