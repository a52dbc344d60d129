/*
 * Maps charset names to encoding codes and converts text between those encodings and UTF-8. One
 * table links name, code and ICU converter, and all lookups scan it in order. UTF-8 itself is only
 * validated and copied; other encodings go through a single ICU conversion with UTF-8 on the other
 * side. Nothing is kept between calls.
 */
#include "platform/net/TextEncoding.h"

#include "platform/foundation/Text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>

namespace net {

namespace {

// Names must be in lower case here, because fromIANACharsetName() lowers its input and then
// compares exactly.
struct Known {
    const char* iana;
    TextEncoding::Code code;
    const char* converter;  // ICU's name
};

// The encodings a reply may name that the platform converts, with the
// platform's codes (those above 0x80000000 are derived from its own
// encoding table).
constexpr std::array kKnown = {
    Known { "utf-8", TextEncoding::UTF8, "UTF-8" },
    Known { "utf8", TextEncoding::UTF8, "UTF-8" },
    Known { "us-ascii", TextEncoding::ASCII, "US-ASCII" },
    Known { "ascii", TextEncoding::ASCII, "US-ASCII" },
    Known { "iso-8859-1", TextEncoding::ISOLatin1, "ISO-8859-1" },
    Known { "latin1", TextEncoding::ISOLatin1, "ISO-8859-1" },
    Known { "iso-8859-2", 9, "ISO-8859-2" },
    Known { "windows-1251", 11, "windows-1251" },
    Known { "windows-1252", 12, "windows-1252" },
    Known { "windows-1250", 15, "windows-1250" },
    Known { "utf-16", TextEncoding::Unicode, "UTF-16" },
    Known { "utf-16be", 0x90000100, "UTF-16BE" },
    Known { "utf-16le", 0x94000100, "UTF-16LE" },
    Known { "shift_jis", 8, "Shift_JIS" },
    Known { "euc-jp", 3, "EUC-JP" },
    Known { "gb2312", 0x80000930, "GB2312" },
    Known { "gbk", 0x80000421, "GBK" },
    Known { "gb18030", 0x80000632, "GB18030" },
    Known { "big5", 0x80000A03, "Big5" },
    Known { "euc-kr", 0x80000940, "EUC-KR" },
};

// The first entry of a code is its IANA name.
const Known* knownCode(TextEncoding::Code encoding)
{
    // Order matters where a code has several rows: "utf-8" stands before "utf8", so code 4 gives
    // "utf-8". A new alias belongs below the main name.
    for (const Known& known : kKnown) {
        if (known.code == encoding)
            return &known;
    }
    return nullptr;
}

// Bytes that are not valid in the source encoding, or characters that have
// no form in the target one, make the whole conversion fail, as on the
// platform; nothing is replaced.
std::optional<std::string> convert(std::string_view bytes, const char* fromName, const char* toName)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing once `status` holds a failure, so one check after both opens is enough.
    // Whichever converter did open is closed on return.
    std::unique_ptr<UConverter, decltype(&ucnv_close)> from(ucnv_open(fromName, &status), ucnv_close);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> to(ucnv_open(toName, &status), ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // ICU's default is to put in a substitute character; the stop callbacks turn that into a
    // failure status.
    ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(to.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Four output bytes for each input byte, plus 16 for a byte order mark and short input: 3
    // bytes get 28. Should the room run out, ICU reports a failure and the result is nullopt.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* target = out.data();
    const char* source = bytes.data();
    // The null pivot arguments let ICU use its own intermediate buffer. The two true values reset
    // the converters and mark the input as complete, so a character cut off at the end is an
    // error.
    ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                   nullptr, nullptr, nullptr, nullptr, true, true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // ICU has moved `target` past the last byte written; the unused rest of the buffer is cut off.
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

}  // namespace

std::optional<TextEncoding::Code> TextEncoding::fromIANACharsetName(std::string_view name)
{
    // Case and surrounding blanks do not matter: " ISO-8859-1 " becomes "iso-8859-1" and gives
    // code 5.
    std::string lower = ns::asciiLowercase(ns::trimWhitespace(name));
    for (const Known& known : kKnown) {
        if (lower == known.iana)
            return known.code;
    }
    return std::nullopt;
}

std::optional<std::string> TextEncoding::decode(std::string_view bytes, Code encoding)
{
    if (encoding == UTF8)
        return ns::isValidUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    const Known* known = knownCode(encoding);
    if (!known)
        return std::nullopt;
    return convert(bytes, known->converter, "UTF-8");
}

std::optional<std::string> TextEncoding::encode(std::string_view text, Code encoding)
{
    // Checked before the code is looked at, so invalid text gives nullopt for UTF-8 too, where no
    // converter would notice it.
    if (!ns::isValidUtf8(text))
        return std::nullopt;
    if (encoding == UTF8)
        return std::string(text);
    const Known* known = knownCode(encoding);
    if (!known)
        return std::nullopt;
    return convert(text, "UTF-8", known->converter);
}

std::optional<std::string> TextEncoding::IANACharsetName(Code encoding)
{
    const Known* known = knownCode(encoding);
    // The name may differ from the one the code came from: "latin1" maps to 5, and 5 maps back to
    // "iso-8859-1".
    return known ? std::optional<std::string>(known->iana) : std::nullopt;
}

}  // namespace net
