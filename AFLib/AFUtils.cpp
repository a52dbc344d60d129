/*
 * Builds signed request URLs, turns epoch texts into date strings and answers a few device
 * questions. Signing runs in layers: marketUrl adds a key from signature, which rests on md5, and
 * passes the fields through urlWithQuery to queryString for encoding. The epoch functions parse
 * with epochDate, and those with a fixed pattern share formatDate. What outlives a call is the
 * formatters and the cached screen class.
 */
#include "AFLib/AFUtils.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/net/FormEncoder.h"
#include "platform/security/Digest.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"

#include <atomic>
#include <cmath>
#include <map>

namespace {

ns::Date epochDate(std::string_view epoch)
{
    return ns::Date(static_cast<double>(ns::longLongValue(epoch)));
}

// Formatters cost far more to build than to use; each pattern gets one.
std::string formatDate(const ns::Date& date, const char* pattern)
{
    // One cache per thread, so a formatter is never used by two threads at once and no lock is
    // needed. The transparent std::less<> lets find compare the pattern without building a
    // std::string.
    thread_local std::map<std::string, ns::DateFormatter, std::less<>> formatters;
    auto it = formatters.find(pattern);
    if (it == formatters.end())
        it = formatters.emplace(pattern, ns::DateFormatter(pattern)).first;
    return it->second.stringFromDate(date);
}

}  // namespace

// ---- Digest, signatures and request building

std::string AFUtils::md5(std::string_view text)
{
    // Without a NUL, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    return sec::Digest::md5Hex(text, sec::HexCase::Upper);
}

std::string AFUtils::signature(std::initializer_list<std::string_view> parts)
{
    // The joined text goes through md5, so a NUL inside one part also cuts off the parts after it.
    // With no separators, "ab" + "c" and "a" + "bc" give the same key, and the order of the parts
    // matters.
    std::string joined;
    for (std::string_view part : parts)
        joined += part;
    return ns::asciiLowercase(md5(joined));
}

std::string AFUtils::percentEncode(std::string_view value)
{
    return net::FormEncoder::encodeComponent(value);
}

std::string AFUtils::queryString(const QueryFields& fields)
{
    return net::FormEncoder::encode(fields);
}

std::string AFUtils::urlWithQuery(std::string_view base, std::string_view path, const QueryFields& fields)
{
    // Only one slash is dropped and none is added, so path must bring its own: "base/" and "/a"
    // give "base/a".
    if (ns::hasSuffix(base, "/"))
        base.remove_suffix(1);
    std::string url = std::string(base) + std::string(path);
    if (!fields.empty())
        url += '?' + queryString(fields);
    return url;
}

std::string AFUtils::marketUrl(std::string_view path, QueryFields fields, std::string_view subject,
                               const ns::Value& timePair)
{
    const ns::Configuration& settings = ns::Configuration::shared();
    std::string token = settings.string("market.token");
    std::string time = ns::stringForKey(timePair, "time");
    // time_key goes into the digest while time goes into the query, so both must come from the
    // same pair or the key will not match the time sent.
    std::string key = signature({ subject, ns::stringForKey(timePair, "time_key"), token,
                                  settings.string("market.signingKey") });
    // The caller's fields stay in front and are not part of the digest; only subject, time_key,
    // token and signing key are.
    fields.emplace_back("time", time);
    fields.emplace_back("token", token);
    fields.emplace_back("key", key);
    return urlWithQuery(settings.string("market.baseUrl"), path, fields);
}

// ---- Epoch texts and the clock

std::string AFUtils::unixTimeHand(std::string_view epoch)
{
    // Quote times read on the 24-hour clock: 15:30 must not show as 03:30.
    return formatDate(epochDate(epoch), "HH:mm:ss");
}

std::string AFUtils::unixTimePoint(std::string_view epoch)
{
    return formatDate(epochDate(epoch), "yyyy-MM-dd");
}

std::string AFUtils::unixTimePointYYYYMMDDHHMM(std::string_view epoch)
{
    return formatDate(epochDate(epoch), "yyyy-MM-dd HH:mm");
}

std::string AFUtils::unixTimePointMin(std::string_view epoch)
{
    return formatDate(epochDate(epoch), "ddHHmm");
}

std::string AFUtils::unixTime(std::string_view epoch)
{
    ns::DateComponents c = epochDate(epoch).components();
    // Pads by hand: 9 becomes "09" and 10 stays "10".
    auto twoDigits = [](int v) { return v > 9 ? ns::format("%i", v) : ns::format("0%i", v); };
    return twoDigits(c.hour) + ":" + twoDigits(c.minute);
}

int AFUtils::unixTimeMinute(std::string_view epoch)
{
    return epochDate(epoch).components().minute;
}

int AFUtils::nowMinute()
{
    return ns::Date::now().components().minute;
}

std::string AFUtils::nowDataChangeMinToUnixTime(int minute)
{
    ns::DateComponents c = ns::Date::now().components();
    // Only the minute changes; the hour is not moved back. At 10:02 a minute of 59 gives 10:59,
    // which lies ahead of now.
    c.minute = minute;
    auto date = ns::Date::fromComponents(c);
    // "%.0f" rounds, so floor comes first: 100.7 must give "100", not "101". If the components
    // form no date the result is "0".
    return ns::format("%.0f", date ? std::floor(date->timeIntervalSince1970()) : 0.0);
}

std::string AFUtils::dateStringAForNow()
{
    return formatDate(ns::Date::now(), "MM-dd HH:mm");
}

std::string AFUtils::dateStringNowForFormat(std::string_view)
{
    return formatDate(ns::Date::now(), "yyyy-MM-dd HH:mm:ss");
}

std::string AFUtils::stringToDate(std::string_view rfc822)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // The month name becomes a number first, then the weekday goes: "Tue, 02 Jun 2015 08:30:00
    // +0800" turns into "Tue, 02 06 2015 08:30:00 +0800" and then "02 06 2015 08:30:00 +0800",
    // which fits the parser's pattern. No English weekday abbreviation contains a month's, so the
    // search cannot hit the prefix.
    std::string text(rfc822);
    for (int i = 0; i < 12; ++i) {
        if (ns::contains(text, months[i])) {
            text = ns::replaceAll(text, months[i], ns::format("%02d", i + 1));
            break;
        }
    }
    // The weekday, its comma and a blank.
    text = ns::utf16SubstringFrom(text, 5);
    static const ns::DateFormatter parser("d LL yyyy HH:mm:ss Z");
    auto date = parser.dateFromString(text);
    return date ? formatDate(*date, "yyyy-MM-dd HH:mm:ss") : std::string();
}

long long AFUtils::localUnixTime()
{
    return static_cast<long long>(ns::Date::now().timeIntervalSince1970());
}

// ---- Screen, colours and alerts

namespace {
// 0 means not worked out yet; the real classes are 1 to 5.
std::atomic<int> s_resolution { 0 };
}

int AFUtils::currentResolution()
{
    if (int cached = s_resolution.load(); cached > 0)
        return cached;
    ui::Screen screen = ui::Screen::main();
    bool hasScale = screen.reportsScale();
    int resolution;
    if (ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad) {
        resolution = hasScale ? 5 : 4;
    } else {
        double pixels = screen.bounds().height() * screen.scale();
        // The height is compared in pixels, not points: 480 points at scale 2 are 960 pixels,
        // class 2, and 568 points at scale 2 are 1136, class 3. A missing scale is tested first
        // and gives 1 whatever the height.
        resolution = !hasScale || pixels == 480.0 ? 1 : pixels == 960.0 ? 2 : 3;
    }
    // Two threads racing here store the same value.
    s_resolution.store(resolution);
    return resolution;
}

void AFUtils::resetResolution() { s_resolution.store(0); }


cg::Color AFUtils::UIColorFromRed(float red, float green, float blue)
{
    return cg::Color::fromRGB255(red, green, blue);
}

cg::Color AFUtils::UIColorFromRGB(unsigned rgb, float alpha)
{
    return cg::Color::fromRGB(rgb, alpha);
}

void AFUtils::alertMessage(const std::string& message)
{
    // The empty weak pointer means no delegate, so the caller does not learn when the button is
    // pressed.
    std::make_shared<ui::AlertView>("信息", message, std::weak_ptr<ui::AlertViewDelegate>(), "好")->show();
}
