/*
 * Parses, measures, cuts, converts and escapes UTF-8 text. Code that walks characters goes through
 * decodeAt, which reports a code point and its byte length and moves past malformed bytes instead
 * of failing, so the loops built on it end on any input. Positions come in three units that must
 * not be mixed: bytes for searching and splitting, UTF-16 code units for the utf16 functions, and
 * grapheme clusters for the grapheme ones. ICU handles non-ASCII case mapping and comparison,
 * cluster boundaries, decomposition and transliteration, while plain ASCII takes shorter paths in
 * the case functions. The only state kept between calls is one break iterator and one
 * transliterator per thread.
 */
#include "platform/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>

namespace ns {

namespace {

// ---- UTF-8 decoding ---------------------------------------------------------

struct Decoded {
    // U+FFFD when ok is false. Text that really contains U+FFFD gives the same value with ok true,
    // so callers that treat bad bytes differently must test ok, not cp.
    char32_t cp;
    std::size_t len;  // bytes consumed, at least 1
    bool ok;
};

// Decodes the character at `i`. An invalid sequence consumes its maximal
// valid prefix (at least one byte) and decodes to U+FFFD, as Unicode's
// recommended practice for replacement characters.
Decoded decodeAt(std::string_view s, std::size_t i)
{
    // The caller guarantees i < s.size(); there is no check here.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return { c, 1, true };
    int need;
    char32_t cp;
    // Allowed range of the second byte only. Some lead bytes narrow it, which rejects overlong
    // forms, surrogates and values above U+10FFFF before any bits are combined.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c == 0xE0) {
        need = 2;
        cp = c & 0x0F;
        // E0 followed by 80..9F would spell a value below U+0800, which has a shorter encoding.
        lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
        cp = c & 0x0F;
    } else if (c == 0xED) {  // excludes the surrogate range
        need = 2;
        cp = c & 0x0F;
        hi = 0x9F;
    } else if (c == 0xF0) {
        need = 3;
        cp = c & 0x07;
        // F0 followed by 80..8F would spell a value below U+10000, an overlong form.
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
        cp = c & 0x07;
    } else if (c == 0xF4) {
        need = 3;
        cp = c & 0x07;
        // F4 followed by 90 or more would pass U+10FFFF.
        hi = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1 (overlong by nature) and F5..FF cannot start a
        // character, so one byte is consumed.
        return { 0xFFFD, 1, false };
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= s.size())
            return { 0xFFFD, j - i, false };
        // A byte that does not fit is left unconsumed, since it may start the next character: E2
        // 82 41 gives one U+FFFD of length 2, then 'A'.
        const auto d = static_cast<unsigned char>(s[j]);
        if (d < lo || d > hi)
            return { 0xFFFD, j - i, false };
        // From the third byte on, the full continuation range applies again.
        lo = 0x80;
        hi = 0xBF;
        // Each continuation byte adds six bits. For E2 82 AC: 0x2, then 0x82, then 0x20AC (the
        // euro sign).
        cp = (cp << 6) | (d & 0x3F);
    }
    return { cp, static_cast<std::size_t>(need) + 1, true };
}

bool isSpaceChar(char32_t c)
{
    // Tab and the Unicode space separators. Line breaks are kept apart in isNewlineChar so that
    // trimWhitespace can leave them in place.
    return c == 0x20 || c == 0x09 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isNewlineChar(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Index of the first byte after leading white space and line breaks.
std::size_t skipLeadingSpace(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        Decoded d = decodeAt(s, i);
        // Malformed bytes stop the skip; they count as content, not as space.
        if (!d.ok || !(isSpaceChar(d.cp) || isNewlineChar(d.cp)))
            break;
        i += d.len;
    }
    return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading signed decimal integer, saturating to [minValue, maxValue].
long long leadingInteger(std::string_view s, long long minValue, long long maxValue)
{
    // Text without a number gives 0, and parsing stops at the first non-digit: " 42px" gives 42.
    std::size_t i = skipLeadingSpace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Magnitude limit: |min| for negatives, max for positives.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(-(minValue + 1)) + 1
                                              : static_cast<unsigned long long>(maxValue);
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (saturated)
            continue;
        const unsigned digit = static_cast<unsigned>(s[i] - '0');
        // Tests before multiplying, so magnitude never passes limit. With limit 2147483647,
        // magnitude 214748364 and digit 8, (limit - 8) / 10 is 214748363, so it saturates; for a
        // negative number limit is 2147483648 and the same digit still fits. The subtraction needs
        // limit to be at least 9.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            saturated = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (!negative)
        return static_cast<long long>(magnitude);
    if (magnitude == 0)
        return 0;
    // Negating magnitude directly would overflow for LLONG_MIN, whose magnitude 2^63 does not fit
    // a long long. Taking one off first and again after the negation stays in range.
    return -static_cast<long long>(magnitude - 1) - 1;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Characters that CFURL counts as legal in a URL: printable ASCII except
// '"', '<', '>', '\\', '^', '`', '{', '|', '}'.
bool isURLLegal(char32_t c)
{
    // Also rejects every non-ASCII character, so percentEscape escapes those unless told to leave
    // them.
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return false;
    default:
        return true;
    }
}

bool setContains(std::string_view set, char32_t c)
{
    // Walks whole characters, so a set may hold non-ASCII ones. Malformed bytes in the set match
    // nothing.
    for (std::size_t i = 0; i < set.size();) {
        Decoded d = decodeAt(set, i);
        if (d.ok && d.cp == c)
            return true;
        i += d.len;
    }
    return false;
}

void appendHexByte(std::string& out, unsigned char b, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[b >> 4];
    out += digits[b & 0x0F];
}

icu::UnicodeString toIcu(std::string_view s)
{
    // Malformed UTF-8 turns into U+FFFD here, so text that passes through ICU does not keep its
    // bad bytes. The size must fit an int32_t.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string fromIcu(const icu::UnicodeString& u)
{
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

// ---- Numbers ------------------------------------------------------------------

int intValue(std::string_view text) { return static_cast<int>(leadingInteger(text, INT_MIN, INT_MAX)); }

long long integerValue(std::string_view text) { return leadingInteger(text, LLONG_MIN, LLONG_MAX); }

long long longLongValue(std::string_view text) { return leadingInteger(text, LLONG_MIN, LLONG_MAX); }

double doubleValue(std::string_view text)
{
    // The number's extent is found by hand before from_chars sees it: from_chars takes no leading
    // '+' or white space, and it would accept words such as "inf" and "nan", which here have no
    // digits and give 0.
    std::size_t i = skipLeadingSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t intDigits = 0, fracDigits = 0;
    std::size_t firstNonZeroInt = std::string::npos;  // for the overflow direction
    long fracLeadingZeros = 0;
    bool fracNonZeroSeen = false;
    for (; i < text.size() && isDigit(text[i]); ++i, ++intDigits) {
        if (firstNonZeroInt == std::string::npos && text[i] != '0')
            firstNonZeroInt = intDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i, ++fracDigits) {
            if (!fracNonZeroSeen) {
                if (text[i] == '0')
                    ++fracLeadingZeros;
                else
                    fracNonZeroSeen = true;
            }
        }
    }
    // At least one digit is needed on either side of the point, so "5." and ".5" are numbers but
    // "." and "-" give 0.
    if (intDigits + fracDigits == 0)
        return 0.0;
    // The number ends before the 'e' unless a digit follows it, with or without a sign: "2em"
    // reads as 2 and "2e3m" as 2000.
    std::size_t end = i;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            for (; j < text.size() && isDigit(text[j]); ++j) {
                // Digits past this cap are still consumed but no longer added, so exponent stays
                // at or below 999999 and cannot overflow.
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[j] - '0');
            }
            if (expNegative)
                exponent = -exponent;
            end = j;
        }
    }
    std::string_view number = text.substr(start, end - start);
    double value = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    // from_chars leaves value untouched for overflow and underflow alike, so the digits must tell
    // which it was. "12e400" has its leading digit at 10^1, giving 1 + 400 = 401 and infinity;
    // "0.001e-400" gives -3 - 400 = -403 and zero.
    if (result.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the leading significant digit decides the side.
        long magnitude;
        if (firstNonZeroInt != std::string::npos)
            magnitude = static_cast<long>(intDigits - firstNonZeroInt) - 1 + exponent;
        else
            magnitude = -(fracLeadingZeros + 1) + exponent;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    // The sign was cut off before parsing, so it is applied here, to infinity and zero as well:
    // "-0" gives negative zero.
    return negative ? -value : value;
}

float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }

bool boolValue(std::string_view text)
{
    // Only the first character after white space, one sign and any zeros decides: "yes", "007" and
    // "-1" are true, while "no", "000" and "0.5" are false.
    std::size_t i = skipLeadingSpace(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// ---- UTF-8 and UTF-16 ------------------------------------------------------------

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        if (!d.ok)
            return false;
        i += d.len;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t c)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form. Replacing them here keeps the
    // appended bytes valid whatever the caller passes; fromUtf16 relies on this for lone
    // surrogates.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string sanitizedUtf8(std::string_view text)
{
    // The result can outgrow the reserved size, since one bad byte becomes the three bytes of
    // U+FFFD.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        if (d.ok)
            out.append(text.substr(i, d.len));
        else
            appendUtf8(out, 0xFFFD);
        i += d.len;
    }
    return out;
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        // A malformed sequence counts as one unit, the U+FFFD that toUtf16 writes for it, so both
        // agree on the length.
        units += d.cp >= 0x10000 ? 2 : 1;
        i += d.len;
    }
    return units;
}

std::string utf16Substring(std::string_view text, std::size_t location, std::size_t length)
{
    // Saturates instead of wrapping, because utf16SubstringFrom passes SIZE_MAX to mean "to the
    // end".
    const std::size_t end = length > SIZE_MAX - location ? SIZE_MAX : location + length;
    std::size_t unit = 0;  // UTF-16 index of the character at byte i
    std::size_t from = std::string::npos, to = text.size();
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        const std::size_t width = d.cp >= 0x10000 ? 2 : 1;
        // A surrogate pair is never split. In "a😀b" the emoji covers units 1 and 2: location 0,
        // length 2 gives "a", because the emoji would end at 3.
        if (unit + width > end) {  // the character does not end inside the range
            to = i;
            break;
        }
        // A location in the middle of a pair starts at the next character: in "a😀b", location 2
        // gives "b".
        if (from == std::string::npos && unit >= location)
            from = i;
        unit += width;
        i += d.len;
    }
    // Reached when location lies at or past the end, or when no whole character fits in the range.
    if (from == std::string::npos || from >= to)
        return {};
    return std::string(text.substr(from, to - from));
}

std::string utf16SubstringFrom(std::string_view text, std::size_t location)
{
    return utf16Substring(text, location, SIZE_MAX);
}

std::string utf16SubstringTo(std::string_view text, std::size_t end) { return utf16Substring(text, 0, end); }

namespace {

// Walks the grapheme-cluster boundaries of UTF-8 text in byte offsets,
// `visit(offset)` after each cluster until it answers false. An iterator is
// not safe to share between threads and costly to build: one per thread.
template <class Visit>
void forEachGraphemeEnd(std::string_view text, Visit visit)
{
    thread_local std::unique_ptr<icu::BreakIterator> breaks;
    UErrorCode status = U_ZERO_ERROR;
    // Built on the thread's first call and reused. Since the iterator is shared by the thread,
    // visit must not start another grapheme walk.
    if (!breaks)
        breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !breaks) {
        utext_close(utext);
        // Dropping the iterator makes the next call try to build it again.
        breaks.reset();
        // Without the break data every code point stands alone.
        for (std::size_t i = 0; i < text.size();) {
            i += decodeAt(text, i).len;
            if (!visit(i))
                return;
        }
        return;
    }
    // The iterator reads the caller's bytes rather than a copy, so each call must set its own text
    // before moving it. Over a UTF-8 UText its boundaries are byte offsets, which graphemePrefix
    // uses directly.
    breaks->setText(utext, status);
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        if (!visit(static_cast<std::size_t>(end)))
            break;
    }
    // The iterator keeps its own copy of the UText's state.
    utext_close(utext);
}

}  // namespace

std::size_t graphemeCount(std::string_view text)
{
    std::size_t count = 0;
    forEachGraphemeEnd(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string graphemePrefix(std::string_view text, std::size_t count)
{
    std::size_t kept = 0;
    std::size_t end = 0;
    // Zero needs its own case: the visitor runs only after a cluster has been passed, so it would
    // keep the first one.
    if (count > 0) {
        forEachGraphemeEnd(text, [&](std::size_t offset) {
            end = offset;
            // Stops the walk at the cluster numbered count. With fewer clusters, end finishes at
            // the end of the text and all of it is returned.
            return ++kept < count;
        });
    }
    return std::string(text.substr(0, end));
}

std::string clipped(std::string_view text, std::size_t length)
{
    if (utf16Length(text) <= length)
        return std::string(text);
    // The ellipsis comes on top of length: "hello" clipped to 3 gives "hel…", four units.
    return utf16SubstringTo(text, length) + "…";
}

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input: no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        if (d.cp >= 0x10000) {
            // The 20 bits left after the subtraction are split in two halves of ten. U+1F600
            // leaves 0xF600, giving D83D and DE00.
            const char32_t v = d.cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(d.cp);
        }
        i += d.len;
    }
    return out;
}

std::string fromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // The bounds test must come before the look at text[i + 1]; a high surrogate at the very
        // end falls through to the lone case.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, u);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

// ---- Trimming, splitting, searching ---------------------------------------------

namespace {

template <typename Pred>
std::string trimBy(std::string_view text, Pred strip)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        Decoded d = decodeAt(text, begin);
        // Malformed bytes are never stripped, at either end.
        if (!d.ok || !strip(d.cp))
            break;
        begin += d.len;
    }
    // Find the end of the last character that is kept.
    std::size_t end = begin;
    // Scans forward because decodeAt cannot step backwards. end moves only past kept characters,
    // so inner spaces stay and trailing ones drop: " a b " gives "a b". If everything is stripped,
    // end equals begin and the result is empty.
    for (std::size_t i = begin; i < text.size();) {
        Decoded d = decodeAt(text, i);
        i += d.len;
        if (!d.ok || !strip(d.cp))
            end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::string trimWhitespace(std::string_view text)
{
    return trimBy(text, [](char32_t c) { return isSpaceChar(c); });
}

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    return trimBy(text, [](char32_t c) { return isSpaceChar(c) || isNewlineChar(c); });
}

std::string trimCharacters(std::string_view text, std::string_view asciiSet)
{
    // Works on bytes, which holds only while the set is ASCII: a non-ASCII set could match part of
    // a character and cut it.
    const auto begin = text.find_first_not_of(asciiSet);
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(asciiSet);
    return std::string(text.substr(begin, end - begin + 1));
}

std::vector<std::string> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    // An empty separator is found at every position without advancing, so the loop below would
    // never end.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const auto pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            // The rest is added even when empty, so the result has at least one part: "a,,b" gives
            // three parts, "a," gives two and empty text gives one. join with the same separator
            // restores the text.
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

// substr clamps to the text's length, so a text shorter than prefix simply compares unequal.
bool hasPrefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool hasSuffix(std::string_view text, std::string_view suffix)
{
    // The size test must come first, or the subtraction would wrap around and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view fragment) { return text.find(fragment) != std::string_view::npos; }

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    // As in split, an empty pattern would match forever.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const auto pos = text.find(from, start);
        if (pos == std::string_view::npos)
            break;
        out.append(text.substr(start, pos - start));
        out.append(to);
        // Continues after the match in the source, so replaced text is not searched again and `to`
        // may contain `from`. Matches do not overlap: "aaa" with "aa" to "b" gives "ba".
        start = pos + from.size();
    }
    out.append(text.substr(start));
    return out;
}

// ---- Case -------------------------------------------------------------------------

std::string asciiLowercase(std::string_view text)
{
    // Bytes of non-ASCII characters lie outside A..Z and pass through unchanged.
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUppercase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lowercase(std::string_view text)
{
    if (isAscii(text))
        return asciiLowercase(text);
    // The root locale keeps the result independent of the user's language, such as the Turkish
    // dotless i.
    return fromIcu(toIcu(text).toLower(icu::Locale::getRoot()));
}

std::string uppercase(std::string_view text)
{
    if (isAscii(text))
        return asciiUppercase(text);
    // Full case mapping may change the length: "ß" becomes "SS".
    return fromIcu(toIcu(text).toUpper(icu::Locale::getRoot()));
}

int compareIgnoringCase(std::string_view a, std::string_view b)
{
    if (isAscii(a) && isAscii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            // Folds to lower case, which settles where the punctuation between 'Z' and 'a' sorts:
            // '_' (0x5F) comes before any letter.
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<char>(y - 'A' + 'a');
            if (x != y)
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    // One non-ASCII argument is enough to send both through ICU. Its full case folding can match
    // texts of different lengths, such as "ß" and "SS".
    const int8_t r = toIcu(a).caseCompare(toIcu(b), U_FOLD_CASE_DEFAULT);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return compareIgnoringCase(a, b) == 0; }

// ---- ASCII --------------------------------------------------------------------------

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiLossy(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The instance belongs to ICU and must not be deleted. If it cannot be loaded, status makes
    // every non-ASCII character a '?'.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        i += d.len;
        if (d.ok && d.cp < 0x80) {
            out += static_cast<char>(d.cp);
            continue;
        }
        char replacement = '?';
        icu::UnicodeString decomposition;
        // Keeps the base letter when the canonical decomposition is one ASCII character followed
        // only by non-spacing marks: "é" splits into 'e' and U+0301 and gives 'e', while "ø" has
        // no decomposition and gives '?'. A malformed sequence gives a single '?'.
        if (d.ok && U_SUCCESS(status) && nfd->getDecomposition(static_cast<UChar32>(d.cp), decomposition)
            && decomposition.length() > 0 && decomposition.charAt(0) < 0x80) {
            bool marksOnly = true;
            for (int32_t k = 1; k < decomposition.length();) {
                const UChar32 m = decomposition.char32At(k);
                if (u_charType(m) != U_NON_SPACING_MARK)
                    marksOnly = false;
                k += U16_LENGTH(m);
            }
            if (marksOnly)
                replacement = static_cast<char>(decomposition.charAt(0));
        }
        out += replacement;
    }
    return out;
}

std::optional<std::string> transliterateToAscii(std::string_view text)
{
    // A transliterator is not safe to share between threads; keep one per
    // thread, since building it costs far more than using it.
    thread_local std::unique_ptr<icu::Transliterator> transform;
    // Remembers a failed build, so this thread does not repeat the costly attempt on each call.
    thread_local bool failed = false;
    if (!transform && !failed) {
        UErrorCode status = U_ZERO_ERROR;
        // The steps run in order: other scripts to Latin letters, Latin letters to ASCII, then
        // whatever is still not ASCII is removed.
        transform.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII; [:^ASCII:] Remove"), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            transform.reset();
            failed = true;
        }
    }
    if (!transform)
        return std::nullopt;
    icu::UnicodeString u = toIcu(text);
    transform->transliterate(u);
    return fromIcu(u);
}

// ---- Percent escaping -------------------------------------------------------------------

std::string percentEscape(std::string_view text, std::string_view leaveUnescaped, std::string_view forceEscape)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        bool escape;
        // The two sets act on different characters: leaveUnescaped only spares ones that are not
        // URL-legal, forceEscape only adds legal ones. '%' counts as legal, so existing escapes
        // stay as they are unless forceEscape contains '%'.
        if (!d.ok)
            escape = true;
        else if (!isURLLegal(d.cp))
            escape = !setContains(leaveUnescaped, d.cp);
        else
            escape = setContains(forceEscape, d.cp);
        if (escape) {
            // Escapes every byte of the character, so "é" becomes "%C3%A9". Malformed bytes are
            // escaped one by one too and are not replaced.
            for (std::size_t k = 0; k < d.len; ++k) {
                out += '%';
                appendHexByte(out, static_cast<unsigned char>(text[i + k]), true);
            }
        } else {
            out.append(text.substr(i, d.len));
        }
        i += d.len;
    }
    return out;
}

std::optional<std::string> percentUnescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present: "%41" passes at i = 0 with size 3, "%4" does not. A broken
        // escape fails the whole text rather than being copied through.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Checked after decoding, since a character's bytes may be spread over several escapes.
    // "%C3%A9" passes and a lone "%FF" fails.
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

// ---- Hexadecimal ---------------------------------------------------------------------------

std::string hexEncode(const void* bytes, std::size_t size, bool uppercase)
{
    std::string out;
    out.reserve(size * 2);
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        appendHexByte(out, p[i], uppercase);
    return out;
}

std::optional<std::string> hexDecode(std::string_view hex)
{
    // Two digits make a byte, so an odd count cannot be decoded. Empty input gives an empty
    // string, not nullopt.
    if (hex.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // The result is raw bytes that may hold zeros or invalid UTF-8; unlike percentUnescape,
        // nothing checks it as text.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace ns
