#pragma once
// The platform's string-encoding codes and the text of bytes in one of them,
// for the charset that an HTTP reply names.

#include <optional>
#include <string>
#include <string_view>

namespace net {

class TextEncoding {
public:
    using Code = unsigned long;
    static constexpr Code ASCII = 1;
    static constexpr Code UTF8 = 4;
    static constexpr Code ISOLatin1 = 5;
    static constexpr Code Unicode = 10;  // UTF-16, big-endian unless a byte order mark says otherwise

    // The code of an IANA charset name ("utf-8", "ISO-8859-1", "gbk"),
    // nullopt for a name this platform does not know.
    static std::optional<Code> fromIANACharsetName(std::string_view name);
    // The bytes read in the encoding, as UTF-8; nullopt when they are not
    // valid in it or the code is unknown.
    static std::optional<std::string> decode(std::string_view bytes, Code encoding);
    // UTF-8 text as bytes in the encoding; nullopt when a character has no
    // form in it or the code is unknown.
    static std::optional<std::string> encode(std::string_view text, Code encoding);
    // The IANA name of a code ("utf-8"), nullopt for a code it does not know.
    static std::optional<std::string> IANACharsetName(Code encoding);
};

}  // namespace net
