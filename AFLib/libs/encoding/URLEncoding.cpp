/*
 * Keeps letters, digits and URL delimiters, '%' included, and leaves the escaping to
 * ns::percentEscape.
 */
#include "AFLib/libs/encoding/URLEncoding.h"

#include "platform/foundation/Text.h"

namespace URLEncoding {

std::string URLEncodedString(std::string_view text)
{
    return ns::percentEscape(text, "!$&'()*+,-./:;=?@_~%#[]");
}

}  // namespace URLEncoding
