/*
 * Edits UTF-8 text by ranges counted in UTF-16 units, converting between the two.
 */
#include "platform/uikit/KeyInput.h"

#include "platform/foundation/Text.h"

namespace ui {

TextRange KeyInput::rangeOfLastCharacter(std::string_view text)
{
    std::size_t start = text.size();
    // Steps back over UTF-8 continuation bytes to the lead byte: "a€" gives location 1, length 1;
    // empty text gives an empty range at 0.
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0)
        --start;
    std::size_t location = ns::utf16Length(text.substr(0, start));
    return { location, ns::utf16Length(text) - location };
}

std::string KeyInput::replacing(std::string_view text, TextRange range, std::string_view replacement)
{
    return ns::utf16SubstringTo(text, range.location) + std::string(replacement)
        + ns::utf16SubstringFrom(text, range.location + range.length);
}

}  // namespace ui
