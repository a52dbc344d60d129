/*
 * Packs query fields into one text, encodedData joining them and queryValue encoding the result.
 * The fields "a" and "b" give "a|b", Base64 "YXxi", swapped "yxXI", reversed "IXxy".
 */
#include "trading/QVTradeQueryEncoding.h"

#include "AFLib/libs/encoding/Base64.h"

#include <algorithm>
#include <cstdint>

std::string QVTradeQueryEncoding::encodedData(const std::vector<std::string>& fields)
{
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            joined += '|';
        joined += fields[i];
    }
    return joined;
}

std::string QVTradeQueryEncoding::queryValue(const std::vector<std::string>& fields)
{
    std::string joined = encodedData(fields);
    std::string text = Base64::encode({ reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size() });
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    // Padding ends up in front: the single field "a" gives "==qy".
    std::reverse(text.begin(), text.end());
    return text;
}
