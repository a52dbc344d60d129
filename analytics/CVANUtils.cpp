/*
 * Holds the helpers for digests, escaping, JSON, dictionaries, number checks and Base64, and a
 * small console log. The dictionary readers take a missing or wrongly typed entry as a normal case
 * and answer with a default or no value. The number checks share three scanners, each of which
 * takes a position and returns the one after what it accepted. The console log's switch and prefix
 * are the only state kept here, behind one guard.
 */
#include "analytics/CVANUtils.h"

#include "AFLib/libs/encoding/Base64.h"
#include "analytics/CVANLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"
#include "platform/security/Digest.h"
#include "platform/security/Random.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The two settings are kept together so that outLog can read both in one step.
struct ConsoleLog {
    bool open { false };
    std::string prefix;
};

ns::Guarded<ConsoleLog>& console()
{
    static ns::Guarded<ConsoleLog> log;
    return log;
}

// Skips blanks as the platform's scanner does before a number.
std::size_t skipBlanks(std::string_view text, std::size_t at)
{
    // The cast matters because isspace is undefined for a negative char, which a byte above 127
    // may be.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

// Returns the index of the first character that is not a digit. A result equal to the start means
// there were no digits, which is what the callers test.
std::size_t scanDigits(std::string_view text, std::size_t at)
{
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

// Steps over one sign at most, so "--5" fails later when no digit follows.
std::size_t scanSign(std::string_view text, std::size_t at)
{
    return at < text.size() && (text[at] == '+' || text[at] == '-') ? at + 1 : at;
}

}  // namespace

std::string CVANUtils::md5Value(std::string_view text)
{
    return sec::Digest::md5Hex(text, sec::HexCase::Upper);
}

std::string CVANUtils::urlEncode(std::string_view text)
{
    return ns::percentEscape(text, {}, "!*'\"();:@&=+$,/?%#[] ");
}

std::optional<std::string> CVANUtils::urlDecode(std::string_view text)
{
    return ns::percentUnescape(text);
}

// Returns no value when the platform cannot serialise the input. The reason goes to the client
// log, so it shows only while that log is enabled.
std::optional<std::string> CVANUtils::JSONFragment(const ns::Value& value)
{
    ns::Error error;
    auto text = ns::JsonSerialization::dataWithJSONObject(value, 0, &error);
    if (!text)
        cvanLog("-JSONFragment failed. Error trace is: %@",
                "JSON serialisation not supported for " + (value.is_binary() ? std::string("data") : error.localizedDescription()));
    return text;
}

std::optional<ns::Value> CVANUtils::JSONValue(std::string_view text)
{
    ns::Error error;
    auto value = ns::JsonSerialization::JSONObjectWithData(text, 0, &error);
    if (!value)
        cvanLog("-JSONValue failed. Error trace is: %@", error.localizedDescription());
    return value;
}

// A value that is not a text comes back as its JSON form, so the number 5 gives "5". A missing
// entry and a null both give an empty text.
std::string CVANUtils::getStringFromDictionary(const ns::Value& dictionary, std::string_view key)
{
    if (!dictionary.is_object() || key.empty())
        return "";
    auto found = dictionary.find(std::string(key));
    if (found == dictionary.end() || found->is_null())
        return "";
    if (found->is_string())
        return found->get<std::string>();
    return found->dump();
}

// Returns 2147483647 for a missing or unusable entry, which cannot be told from that number really
// being stored. Where the difference matters, call integerFromDictionary.
long long CVANUtils::getIntergerFromDictionary(const ns::Value& dictionary, std::string_view key)
{
    constexpr long long kMissing = INT32_MAX;
    return integerFromDictionary(dictionary, key).value_or(kMissing);
}

std::optional<long long> CVANUtils::integerFromDictionary(const ns::Value& dictionary, std::string_view key)
{
    if (key.empty())
        return std::nullopt;
    const ns::Value* found = ns::find(dictionary, key);
    if (!found)
        return std::nullopt;
    if (found->is_number() || found->is_boolean())
        return ns::integerValue(*found);
    // A text counts only if it is a whole number: "42" is accepted, while "4.2" and "42px" give no
    // value.
    if (found->is_string() && isPureInt(found->get_ref<const std::string&>()))
        return ns::integerValue(*found);
    return std::nullopt;
}

// The result is an object in every case, so callers can look up keys in it without a check.
ns::Value CVANUtils::getDictionaryFromDictionary(const ns::Value& dictionary, std::string_view key)
{
    if (dictionary.is_object()) {
        auto found = dictionary.find(std::string(key));
        if (found != dictionary.end() && found->is_object())
            return *found;
    }
    return ns::Value::object();
}

ns::Value CVANUtils::dictionaryWithQueryString(std::string_view query)
{
    ns::Value entries = ns::Value::object();
    for (const auto& piece : ns::split(query, "&")) {
        auto parts = ns::split(piece, "=");
        // Only pieces with exactly one = are kept: "a=1&b&c=2=3" yields just a. When a key is
        // repeated, the last value replaces the earlier ones.
        if (parts.size() != 2)
            continue;
        auto key = urlDecode(parts[0]);
        auto value = urlDecode(parts[1]);
        // A broken escape leaves nothing to store under.
        if (key && value)
            entries[*key] = *value;
    }
    return entries;
}

std::string CVANUtils::queryStringWithDictionary(const ns::Value& dictionary)
{
    std::string query;
    if (!dictionary.is_object())
        return query;
    for (const auto& [key, value] : dictionary.items()) {
        if (!query.empty())
            query += "&";
        // Values that are not texts are first written as JSON, and encoding keeps an & inside a
        // value from starting a new entry. A number 1 under a and "x&y" under b give
        // "a=1&b=x%26y".
        query += key + "=" + urlEncode(value.is_string() ? value.get<std::string>() : value.dump());
    }
    return query;
}

// A limit of 0 means no limit, and an empty text gives no value rather than an empty one.
std::optional<std::string> CVANUtils::subString(std::string_view text, std::size_t byteLimit)
{
    if (text.empty())
        return std::nullopt;
    if (byteLimit == 0 || text.size() <= byteLimit)
        return std::string(text);
    // The text is longer than the limit here, so text[end] is a valid index. For "aé" (bytes 61 C3
    // A9) and a limit of 2, index 2 holds the continuation byte A9, so end moves to 1 and "a" is
    // returned.
    std::size_t end = byteLimit;
    // Back off continuation bytes so the cut falls between characters.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// Leading blanks and one sign are allowed, but nothing may follow the digits: " -12" passes, while
// "12 " and "+" fail.
bool CVANUtils::isPureInt(std::string_view text)
{
    std::size_t at = scanSign(text, skipBlanks(text, 0));
    std::size_t end = scanDigits(text, at);
    return end > at && end == text.size();
}

// Digits are needed on at least one side of the point, and an exponent needs digits of its own. So
// ".5", "5." and "-1e3" pass, while "." and "1e" fail.
bool CVANUtils::isPureFloat(std::string_view text)
{
    std::size_t at = scanSign(text, skipBlanks(text, 0));
    std::size_t intEnd = scanDigits(text, at);
    std::size_t end = intEnd;
    std::size_t fractionDigits = 0;
    if (end < text.size() && text[end] == '.') {
        std::size_t fractionEnd = scanDigits(text, end + 1);
        // The extra 1 leaves out the point itself.
        fractionDigits = fractionEnd - end - 1;
        end = fractionEnd;
    }
    if (intEnd == at && fractionDigits == 0)
        return false;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = scanSign(text, end + 1);
        std::size_t exponentEnd = scanDigits(text, exponent);
        if (exponentEnd == exponent)
            return false;
        end = exponentEnd;
    }
    return end == text.size();
}

std::string CVANUtils::base64Encode(std::string_view text)
{
    return Base64::base64EncodedString(text).value_or("");
}

std::string CVANUtils::base64EncodeData(const ns::Data& bytes)
{
    return Base64::base64EncodedString(std::span<const std::uint8_t>(bytes)).value_or("");
}

// Both ends can be returned: for 1 and 6 the span is 6, the remainder runs from 0 to 5 and the
// result from 1 to 6. A reversed range gives min.
long long CVANUtils::getRand(long long min, long long max)
{
    if (max < min)
        return min;
    // The cast comes before the addition, so adding 1 is done in unsigned arithmetic.
    auto span = static_cast<unsigned long long>(max - min) + 1;
    return min + static_cast<long long>(sec::Random::uint32() % span);
}

// Governs outLog only; cvanLog follows the setting in CVStatsApp.
void CVANUtils::setOpenLog(bool open)
{
    console().with([&](ConsoleLog& log) { log.open = open; });
}

bool CVANUtils::openLog()
{
    return console().with([](const ConsoleLog& log) { return log.open; });
}

void CVANUtils::setPrefix(std::string prefix)
{
    console().with([&](ConsoleLog& log) { log.prefix = std::move(prefix); });
}

void CVANUtils::outLog(std::string_view message)
{
    // One copy gives a matching switch and prefix, and the slow output below then works without
    // touching the shared settings.
    ConsoleLog log = console().get();
    if (!log.open)
        return;
    const std::string& prefix = log.prefix;
    double now = ns::Clock::current().now();
    auto seconds = static_cast<std::time_t>(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    char header[64];
    // Gives a header such as "[09:05:07.042( 1234)] - ", with the thread id padded to five places.
    std::snprintf(header, sizeof header, "[%02d:%02d:%02d.%03d(%5ld)] - ", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((now - static_cast<double>(seconds)) * 1000), static_cast<long>(syscall(SYS_gettid)));
    std::string line = header;
    if (!prefix.empty())
        line += prefix + " ";
    line += message;
    line += " \n";
    // The line is built first and written in one call, so lines from several threads do not mix
    // within a line.
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Makes the line appear at once even when stdout is a pipe or file, which is normally fully
    // buffered.
    std::fflush(stdout);
}
