#pragma once
// Escaping of URL arguments for the Mingle hand-over's login and payment
// URLs, and the matching unescaping.

#include <optional>
#include <string>
#include <string_view>

namespace NSStringURLArgumentsAdditions {

// Percent-escaped as UTF-8, and every character of "!*'();:@&=+$,/?%#[]"
// escaped as well: the text can stand as one query value.
std::string gtm_stringByEscapingForURLArgument(std::string_view text);
// Percent-escaped as UTF-8, leaving the URL's reserved characters as they are.
std::string gtm_stringByEscapingForURLArgumentOnly(std::string_view text);
// Every "+" becomes a space, then percent escapes are decoded; nullopt when
// they do not decode to UTF-8.
std::optional<std::string> gtm_stringByUnescapingFromURLArgument(std::string_view text);
// As above, and a backslash followed by "x" or "X" counts as "%" too.
std::optional<std::string> gtm_stringByEncodeByJsonAndUrlEncode(std::string_view text);

}  // namespace NSStringURLArgumentsAdditions
