#pragma once
// The platform's text semantics that the system's code relies on, over UTF-8
// std::string: numbers read from text, UTF-16 lengths and ranges, trimming,
// splitting, case, percent escaping and hexadecimal.
//
// Every function here is total: invalid UTF-8, empty text and out-of-range
// arguments give a defined result, never an exception or a crash.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// ---- Numbers read from text ------------------------------------------------
//
// The leading number of the text, after leading white space (spaces, tabs,
// line breaks and the Unicode space characters); 0 when the text does not
// start with one. Trailing characters are ignored: "  12abc" -> 12.
//
// intValue: optional sign and decimal digits, clamped to INT_MIN/INT_MAX.
// integerValue, longLongValue: the same in 64 bits (LLONG_MIN/LLONG_MAX).
// doubleValue: optional sign, digits with an optional decimal point (".5",
//   "5."), optional exponent ("1e3"; a bare "e" is not consumed). No "inf",
//   "nan" or hexadecimal. Too large gives +-HUGE_VAL, too small +-0.
// floatValue: doubleValue narrowed to float.
// boolValue: after white space, an optional sign and leading zeros, true when
//   the next character is Y, y, T, t or a digit 1-9 ("YES", "true", "007",
//   "-1"); false otherwise ("0", "NO", "", "0.5").
//
// Each takes a string_view; the std::string and const char* overloads exist
// so that calls with those types do not collide with the ns::Value overloads
// of Value.h.
int intValue(std::string_view text);
long long integerValue(std::string_view text);
long long longLongValue(std::string_view text);
float floatValue(std::string_view text);
double doubleValue(std::string_view text);
bool boolValue(std::string_view text);

inline int intValue(const std::string& t) { return intValue(std::string_view(t)); }
inline int intValue(const char* t) { return intValue(std::string_view(t ? t : "")); }
inline long long integerValue(const std::string& t) { return integerValue(std::string_view(t)); }
inline long long integerValue(const char* t) { return integerValue(std::string_view(t ? t : "")); }
inline long long longLongValue(const std::string& t) { return longLongValue(std::string_view(t)); }
inline long long longLongValue(const char* t) { return longLongValue(std::string_view(t ? t : "")); }
inline float floatValue(const std::string& t) { return floatValue(std::string_view(t)); }
inline float floatValue(const char* t) { return floatValue(std::string_view(t ? t : "")); }
inline double doubleValue(const std::string& t) { return doubleValue(std::string_view(t)); }
inline double doubleValue(const char* t) { return doubleValue(std::string_view(t ? t : "")); }
inline bool boolValue(const std::string& t) { return boolValue(std::string_view(t)); }
inline bool boolValue(const char* t) { return boolValue(std::string_view(t ? t : "")); }

// ---- UTF-8 and UTF-16 --------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogate
// code points, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// Invalid bytes replaced by U+FFFD (one per maximal invalid subsequence).
std::string sanitizedUtf8(std::string_view text);

// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value
// above U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// The text's length in UTF-16 code units, which is what the platform counts
// as a string's length: "a" 1, "中" 1, "😀" 2. An invalid byte counts as one
// unit (as the U+FFFD it decodes to).
std::size_t utf16Length(std::string_view text);

// The part of the text that lies in the UTF-16 range [location,
// location + length). Ranges are clamped to the text. A boundary that falls
// inside a surrogate pair never splits it: the character is left out, so the
// result holds only characters lying wholly inside the range and is always
// valid UTF-8 (given valid UTF-8).
std::string utf16Substring(std::string_view text, std::size_t location, std::size_t length);
std::string utf16SubstringFrom(std::string_view text, std::size_t location);
std::string utf16SubstringTo(std::string_view text, std::size_t end);
// At most `length` UTF-16 units of the text, with "…" added when it was cut:
// outside text of any length made short enough for a log line.
std::string clipped(std::string_view text, std::size_t length);

// What a reader counts as one character: a grapheme cluster, as the
// Unicode character breaks find it ("é" as e + combining accent, a flag, a
// family emoji joined from several code points, an emoji with its skin
// tone). graphemePrefix keeps the first `count` of them and so never cuts
// one in half; invalid bytes count as U+FFFD.
std::size_t graphemeCount(std::string_view text);
std::string graphemePrefix(std::string_view text, std::size_t count);

std::u16string toUtf16(std::string_view text);
std::string fromUtf16(std::u16string_view text);  // a lone surrogate becomes U+FFFD

// ---- Trimming, splitting, joining, searching -------------------------------

// White space is the platform's whitespace set (space, tab and the Unicode
// space separators); the second form adds line breaks (LF, CR, VT, FF, NEL,
// U+2028, U+2029).
std::string trimWhitespace(std::string_view text);
std::string trimWhitespaceAndNewlines(std::string_view text);
// Trims any of the given ASCII characters from both ends.
std::string trimCharacters(std::string_view text, std::string_view asciiSet);

// componentsSeparatedByString: "a,b,,c" by "," -> {"a","b","","c"}; the
// empty text gives {""}; an empty separator gives {text}.
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view fragment);
// Every occurrence, left to right, without rescanning replaced text; an empty
// `from` leaves the text as it is.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// ---- Case ----------------------------------------------------------------------

// ASCII letters only; other bytes unchanged.
std::string asciiLowercase(std::string_view text);
std::string asciiUppercase(std::string_view text);
// Full Unicode case mapping (ICU, root locale): "ÄB" -> "äb", "ß" -> "SS" upper.
std::string lowercase(std::string_view text);
std::string uppercase(std::string_view text);
// Case-insensitive equality and ordering by Unicode case folding.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
int compareIgnoringCase(std::string_view a, std::string_view b);  // <0, 0, >0

// ---- ASCII -----------------------------------------------------------------------

bool isAscii(std::string_view text);  // canBeConvertedToEncoding: ASCII
// Lossy conversion to ASCII, as the platform's lossy ASCII data: a letter with
// diacritics becomes its base letter ("café" -> "cafe"), any other non-ASCII
// character (or invalid byte) becomes one "?".
std::string asciiLossy(std::string_view text);
// The ICU transform "Any-Latin; Latin-ASCII; [:^ASCII:] Remove" ("中文" ->
// "zhong wen"); nullopt when ICU cannot build the transform.
std::optional<std::string> transliterateToAscii(std::string_view text);

// ---- Percent escaping ----------------------------------------------------------
//
// CFURLCreateStringByAddingPercentEscapes over UTF-8: a character that is not
// legal in a URL (controls, space, '"', '<', '>', '\\', '^', '`', '{', '|',
// '}', DEL and every non-ASCII character) is escaped unless it is in
// `leaveUnescaped`; a legal character is escaped only when it is in
// `forceEscape`. Escaping writes "%" and two upper-case hexadecimal digits
// for each byte of the character's UTF-8 form. '%' is legal, so existing
// escapes pass through unless forced. Invalid UTF-8 bytes are escaped one by
// one.
std::string percentEscape(std::string_view text, std::string_view leaveUnescaped = {},
                          std::string_view forceEscape = {});
// Decodes every "%XY" (either case). nullopt when a '%' is not followed by two
// hexadecimal digits or the decoded bytes are not valid UTF-8 (the platform
// answers nil then). '+' stays '+'.
std::optional<std::string> percentUnescape(std::string_view text);

// ---- Hexadecimal -----------------------------------------------------------------

std::string hexEncode(const void* bytes, std::size_t size, bool uppercase = false);
inline std::string hexEncode(std::string_view bytes, bool uppercase = false)
{
    return hexEncode(bytes.data(), bytes.size(), uppercase);
}
// Pairs of hexadecimal digits (either case) to bytes; nullopt on an odd
// length or a non-hexadecimal character.
std::optional<std::string> hexDecode(std::string_view hex);

}  // namespace ns
