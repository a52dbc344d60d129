#pragma once
// Text to put into HTML or XML.

#include <string>
#include <string_view>

namespace ns {

// '&', '<', '>', '"' and '\'' become "&amp;", "&lt;", "&gt;", "&quot;" and
// "&#39;", so the text reads as it stands both as element content and inside
// an attribute quoted either way. Other bytes pass through unchanged.
std::string markupEscape(std::string_view text);

}  // namespace ns
