#pragma once
// Percent-escaping of a text for use in a URL.

#include <string>
#include <string_view>

namespace URLEncoding {

// Escapes what a URL cannot hold (controls, blank, '"', '<', '>', '\\', '^',
// '`', '{', '|', '}' and every non-ASCII character) as "%XX" per UTF-8 byte.
// Letters, digits and "!$&'()*+,-./:;=?@_~%#[]" stay, so an escape already in
// the text is not escaped again.
std::string URLEncodedString(std::string_view text);

}  // namespace URLEncoding
