/*
 * Escapes in one pass over the input, so the ampersands it writes are not escaped again, while an
 * "&amp;" already there becomes "&amp;amp;".
 */
#include "platform/foundation/MarkupEscape.h"

namespace ns {

std::string markupEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace ns
