#pragma once
// The platform's date: a point in time as seconds since 1970-01-01 00:00 UTC
// (a double), and its Gregorian calendar components in a time zone.
//
// Time zones are named by identifier: an IANA name ("Asia/Shanghai",
// "UTC"), a GMT offset ("GMT+8", "GMT+08:00", "GMT-0530"), or the empty text
// for the process's local zone, which is read from TZ (then /etc/localtime)
// each time it is used, so a test that sets TZ sees it at once.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

struct DateComponents {
    int year = 0;
    int month = 0;    // 1-12
    int day = 0;      // 1-31
    int hour = 0;     // 0-23
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 1 = Sunday ... 7 = Saturday (the platform's numbering)
    double fraction = 0;  // fraction of the second, [0, 1)
};

class Date {
public:
    // Seconds between 1970 and the platform's reference date 2001-01-01 UTC.
    static constexpr double kReferenceDateOffset = 978307200.0;

    Date() = default;  // 1970-01-01 00:00:00 UTC
    explicit Date(double secondsSince1970) : m_seconds(secondsSince1970) {}

    // The installed ns::Clock's wall time (a virtual clock under tests).
    static Date now();
    static Date fromTimeIntervalSince1970(double s) { return Date(s); }
    static Date fromTimeIntervalSinceReferenceDate(double s) { return Date(s + kReferenceDateOffset); }

    double timeIntervalSince1970() const { return m_seconds; }
    double timeIntervalSinceReferenceDate() const { return m_seconds - kReferenceDateOffset; }
    double timeIntervalSince(const Date& other) const { return m_seconds - other.m_seconds; }
    double timeIntervalSinceNow() const;
    Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    // Gregorian components in the zone ("" = local). An unknown zone
    // identifier gives the components in UTC.
    DateComponents components(std::string_view timeZone = {}) const;
    // The date that the components name in the zone (weekday and fraction are
    // ignored; out-of-range fields roll over: month 13 is January of the next
    // year). nullopt when ICU cannot compute it.
    static std::optional<Date> fromComponents(const DateComponents& c, std::string_view timeZone = {});

    auto operator<=>(const Date&) const = default;

private:
    double m_seconds { 0 };
};

// The identifier of the process's local time zone ("Asia/Shanghai"; a GMT
// offset identifier when TZ names no known zone; "UTC" when nothing is set).
std::string localTimeZoneIdentifier();
// True when the identifier names a zone ICU knows ("" counts as local).
bool isKnownTimeZone(std::string_view identifier);
// The zone's offset from GMT in seconds at the given date.
int secondsFromGMT(std::string_view timeZone, const Date& at);

}  // namespace ns
