#pragma once
// Stateless helpers of the market core: the request digest and the one
// builder of every signed URL and form body, epoch-time formatting, the
// device's screen class, colours and a one-button information alert.
//
// An epoch text is a text whose leading number is seconds since 1970, read
// in 64 bits (a text that is not a number reads as 0). Formatting uses the
// device's current time zone (TZ) and the fixed locale of ns::DateFormatter.

#include "platform/foundation/ValueFwd.h"
#include "platform/graphics/Color.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AFUtils {
public:
    // Name and value pairs of a query or form body, in the order sent.
    using QueryFields = std::vector<std::pair<std::string, std::string>>;

    // ---- Digest, signatures and request building

    // MD5 of the text's UTF-8 bytes (up to a NUL) as 32 upper-case hex digits.
    static std::string md5(std::string_view text);
    // The "key" of a signed request: the lower-case md5 of the parts joined
    // without separators.
    static std::string signature(std::initializer_list<std::string_view> parts);
    // A value percent-encoded from UTF-8: only letters, digits and "-_.~"
    // stay, so "&", "=", "+" or "%" in a value can never add or split a field.
    static std::string percentEncode(std::string_view value);
    // "name=value&..." with names and values encoded as percentEncode
    // does: a query, or a form body.
    static std::string queryString(const QueryFields& fields);
    // base (a trailing "/" dropped) + path + "?" + the query.
    static std::string urlWithQuery(std::string_view base, std::string_view path, const QueryFields& fields);
    // A signed GET of the market server: the fields, then "time", "token"
    // and "key" = signature(subject, time_key, token, market signing key),
    // with time and time_key from one time pair (AppSetting httpUnixTime).
    // Host, token and key come from the settings "market.*".
    static std::string marketUrl(std::string_view path, QueryFields fields, std::string_view subject,
                                 const ns::Value& timePair);

    // ---- Epoch texts and the clock

    static std::string unixTimeHand(std::string_view epoch);               // "HH:mm:ss"
    static std::string unixTimePoint(std::string_view epoch);              // "yyyy-MM-dd"
    static std::string unixTimePointYYYYMMDDHHMM(std::string_view epoch);  // "yyyy-MM-dd HH:mm"
    static std::string unixTimePointMin(std::string_view epoch);           // "ddHHmm"
    static std::string unixTime(std::string_view epoch);                   // "HH:mm" of the calendar
    static int unixTimeMinute(std::string_view epoch);
    static int nowMinute();
    // Epoch seconds ("%.0f") of now with its minute set to `minute`.
    static std::string nowDataChangeMinToUnixTime(int minute);
    static std::string dateStringAForNow();  // "MM-dd HH:mm"
    // Now as "yyyy-MM-dd HH:mm:ss"; the format argument is not used.
    static std::string dateStringNowForFormat(std::string_view format);
    // "Tue, 02 Jun 2015 08:30:00 +0800" -> "2015-06-02 08:30:00" in the
    // device zone; "" when the text cannot be read.
    static std::string stringToDate(std::string_view rfc822);
    // The device clock in whole seconds since 1970.
    static long long localUnixTime();

    // ---- Screen, colours and alerts

    // The screen class, worked out once per process: a phone is 1 for a
    // screen 480 pixels tall (or one without a scale), 2 for 960, 3 for any
    // other; a tablet 5, or 4 without a scale.
    static int currentResolution();
    static void resetResolution();  // tests: the next call works it out again

    static cg::Color UIColorFromRed(float red, float green, float blue);  // components 0-255
    static cg::Color UIColorFromRGB(unsigned rgb, float alpha);           // 0xRRGGBB

    // Shows "信息" with the message and one button "好"; returns at once.
    static void alertMessage(const std::string& message);
};
