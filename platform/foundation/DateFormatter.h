#pragma once
// The platform's date formatter over ICU's SimpleDateFormat: the pattern
// language is ICU's (= the platform's): "yyyy-MM-dd HH:mm:ss", "hh:mm:ss",
// "ddHHmm", "d LL yyyy HH:mm:ss Z", "EEEE"...
//
// Defaults: the process's local time zone, followed as TZ changes (until a
// zone is set), and the fixed locale "en_US_POSIX" (English names, Gregorian
// calendar, ASCII digits whatever the user's settings). Parsing is strict, as
// the platform's is by default: the whole text must match the pattern and
// the fields must be in range; otherwise std::nullopt.
//
// A formatter may be shared between threads (calls are serialised); building
// one costs far more than using it, so keep formatters that are used often.

#include "platform/foundation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class DateFormatter {
public:
    static constexpr const char* kDefaultLocale = "en_US_POSIX";

    DateFormatter();  // no pattern yet: formats to ""
    // An unknown zone identifier leaves the local zone in place.
    explicit DateFormatter(std::string_view pattern, std::string_view timeZone = {},
                           std::string_view locale = kDefaultLocale);
    ~DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    void setDateFormat(std::string_view pattern);
    std::string dateFormat() const;

    // An identifier as Date.h describes ("" = local zone, following TZ).
    // Returns false and keeps the current zone when the identifier is unknown.
    bool setTimeZone(std::string_view identifier);
    void setTimeZoneSecondsFromGMT(int seconds);  // a fixed offset, "GMT+08:00"
    std::string timeZone() const;                 // as set; "" for local

    // An ICU/platform locale identifier: "en_US", "zh_CN", "en_US_POSIX".
    void setLocale(std::string_view identifier);
    std::string locale() const;

    // Lenient parsing accepts out-of-range fields (rolling them over) and
    // looser text; off by default, as on the platform.
    void setLenient(bool lenient);
    bool isLenient() const;

    std::string stringFromDate(const Date& date) const;
    std::optional<Date> dateFromString(std::string_view text) const;

    // One-off formatting with a fresh formatter.
    static std::string format(const Date& date, std::string_view pattern, std::string_view timeZone = {},
                              std::string_view locale = kDefaultLocale);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ns
