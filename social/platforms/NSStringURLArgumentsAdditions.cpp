/*
 * Escapes and unescapes URL argument text through the percent-coding functions, rewriting plus
 * signs and, in one case, backslash-x sequences before decoding.
 */
#include "social/platforms/NSStringURLArgumentsAdditions.h"

#include "platform/foundation/Text.h"

namespace NSStringURLArgumentsAdditions {

namespace {

std::string plusToSpace(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '+')
            c = ' ';
    return out;
}

}  // namespace

std::string gtm_stringByEscapingForURLArgument(std::string_view text)
{
    return ns::percentEscape(text, {}, "!*'();:@&=+$,/?%#[]");
}

std::string gtm_stringByEscapingForURLArgumentOnly(std::string_view text)
{
    return ns::percentEscape(text, ";/?:@=&$-_.+!*'(),%");
}

std::optional<std::string> gtm_stringByUnescapingFromURLArgument(std::string_view text)
{
    // Plus signs are replaced before decoding, so an escaped one survives: "a+b%2Bc" gives "a
    // b+c".
    return ns::percentUnescape(plusToSpace(text));
}

std::optional<std::string> gtm_stringByEncodeByJsonAndUrlEncode(std::string_view text)
{
    std::string spaced = plusToSpace(text);
    std::string out;
    out.reserve(spaced.size());
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        // "\x3D" becomes "%3D" and decodes to "=". A backslash at the end, or before another
        // character, is copied as it is.
        if (spaced[i] == '\\' && i + 1 < spaced.size() && (spaced[i + 1] == 'x' || spaced[i + 1] == 'X')) {
            out += '%';
            ++i;
        } else {
            out += spaced[i];
        }
    }
    return ns::percentUnescape(out);
}

}  // namespace NSStringURLArgumentsAdditions
