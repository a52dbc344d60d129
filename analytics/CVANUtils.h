#pragma once
// Generic helpers of the analytics client: digests as text, percent
// encoding, JSON, query strings, byte-bounded cutting, number checks,
// base64, random numbers and the console log switch. Thread-safe.

#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CVANUtils {
public:
    static std::string utilsVersion() { return "1.2.4"; }

    // Upper-case MD5 of the UTF-8 bytes.
    static std::string md5Value(std::string_view text);
    // Percent-encodes everything a URL cannot hold and also
    // ! * ' " ( ) ; : @ & = + $ , / ? % # [ ] and the space.
    static std::string urlEncode(std::string_view text);
    // Replaces every percent escape; nullopt when the result is no UTF-8 text.
    static std::optional<std::string> urlDecode(std::string_view text);

    // Compact JSON of any value, a top-level scalar included; nullopt (logged)
    // for a value JSON cannot carry.
    static std::optional<std::string> JSONFragment(const ns::Value& value);
    // The object or array the text holds; nullopt (logged) for a top-level
    // scalar, bad syntax or nesting deeper than 512 levels.
    static std::optional<ns::Value> JSONValue(std::string_view text);

    static std::string getStringFromDictionary(const ns::Value& dictionary, std::string_view key);
    // INT32_MAX unless the value is a number or a text holding only an integer.
    static long long getIntergerFromDictionary(const ns::Value& dictionary, std::string_view key);
    // The same without the stand-in: nullopt for a missing key or a value of
    // another kind. Numbers out of range clamp, reals truncate.
    static std::optional<long long> integerFromDictionary(const ns::Value& dictionary, std::string_view key);
    static ns::Value getDictionaryFromDictionary(const ns::Value& dictionary, std::string_view key);

    // "a=1&b=2": pieces of exactly one "=" become percent-decoded entries.
    static ns::Value dictionaryWithQueryString(std::string_view query);
    // "key=value" per entry, values encoded with urlEncode, joined by "&".
    static std::string queryStringWithDictionary(const ns::Value& dictionary);

    // nullopt for empty text; the text when the limit is 0 or its UTF-8 form
    // fits; else the longest leading part that fits, cut between characters.
    static std::optional<std::string> subString(std::string_view text, std::size_t byteLimit);

    static bool isPureInt(std::string_view text);
    static bool isPureFloat(std::string_view text);

    static std::string base64Encode(std::string_view text);
    static std::string base64EncodeData(const ns::Data& bytes);

    // Uniform from min to max inclusive; min when max < min.
    static long long getRand(long long min, long long max);

    // Console logging (outLog) and its prefix.
    static void setOpenLog(bool open);
    static bool openLog();
    static void setPrefix(std::string prefix);
    // When openLog is on, writes "[HH:mm:ss.SSS(thread)] - [prefix ]message"
    // to standard output.
    static void outLog(std::string_view message);
};
