/*
 * Converts between points in time and calendar fields with ICU, and finds the zone that an
 * identifier or the process's environment names. Lookups by identifier go through timeZoneNamed,
 * which passes an empty one on to localTimeZone and its mutex-guarded cache. Each lookup returns a
 * zone the caller owns, so it can be handed to a calendar that adopts it. ICU counts milliseconds
 * where Date counts seconds, hence the factors of 1000.
 */
#include "platform/foundation/Date.h"

#include "platform/foundation/Clock.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace ns {

namespace {

icu::UnicodeString icuText(std::string_view s)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Reduces TZ to a zone name: ":/usr/share/zoneinfo/Asia/Tokyo" loses its colon, then everything
// through "zoneinfo/", which leaves "Asia/Tokyo". Without TZ, or with a name ICU does not know,
// the host's zone is detected, and UTC is the last resort.
std::unique_ptr<icu::TimeZone> computeLocalZone(const char* env)
{
    if (env) {
        std::string id(env);
        if (!id.empty() && id[0] == ':')
            id.erase(0, 1);
        // TZ=/usr/share/zoneinfo/Asia/Shanghai names the zone by its file.
        if (auto pos = id.find("zoneinfo/"); pos != std::string::npos)
            id = id.substr(pos + 9);
        if (id.empty())
            id = "UTC";  // glibc reads an empty TZ as UTC
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icuText(id)));
        if (*zone != icu::TimeZone::getUnknown())
            return zone;
        // A POSIX rule such as "CST-8": ICU turns it into a fixed offset.
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (!host || *host == icu::TimeZone::getUnknown())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone("UTC"));
    return host;
}

}  // namespace

namespace detail {

// Also used by DateFormatter.cpp, which declares them itself so that Date.h
// stays free of ICU headers.
std::unique_ptr<icu::TimeZone> localTimeZone();
std::unique_ptr<icu::TimeZone> timeZoneNamed(std::string_view identifier);

std::unique_ptr<icu::TimeZone> localTimeZone()
{
    // Finding the host zone reads files; keep the result while TZ is the same.
    static std::mutex mutex;
    static std::string cachedKey = "\x01";  // matches no key
    static std::unique_ptr<icu::TimeZone> cached;
    const char* env = std::getenv("TZ");
    // The "=" keeps an unset TZ (key "") apart from an empty one (key "="): the first means the
    // host's zone, the second UTC.
    const std::string key = env ? std::string("=") + env : std::string();
    std::lock_guard lock(mutex);
    if (!cached || key != cachedKey) {
        cached = computeLocalZone(env);
        cachedKey = key;
    }
    // The caller owns the result and may give it away, so it gets a clone and the cached zone
    // stays for the next call.
    return std::unique_ptr<icu::TimeZone>(cached->clone());
}

std::unique_ptr<icu::TimeZone> timeZoneNamed(std::string_view identifier)
{
    if (identifier.empty())
        return localTimeZone();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icuText(identifier)));
    // ICU answers an unrecognised identifier with its "unknown" zone, not with null, so the
    // comparison is what detects a bad name.
    if (*zone == icu::TimeZone::getUnknown())
        return nullptr;
    return zone;
}

}  // namespace detail

using detail::localTimeZone;
using detail::timeZoneNamed;

std::string localTimeZoneIdentifier()
{
    icu::UnicodeString id;
    localTimeZone()->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

bool isKnownTimeZone(std::string_view identifier) { return timeZoneNamed(identifier) != nullptr; }

int secondsFromGMT(std::string_view timeZone, const Date& at)
{
    auto zone = timeZoneNamed(timeZone);
    if (!zone)
        return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the time is UTC, not local wall time. Both offsets come back in
    // milliseconds: 28800000 raw and 0 daylight saving give 28800.
    zone->getOffset(at.timeIntervalSince1970() * 1000.0, false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

Date Date::now() { return Date(Clock::current().now()); }

double Date::timeIntervalSinceNow() const { return m_seconds - Clock::current().now(); }

DateComponents Date::components(std::string_view timeZone) const
{
    DateComponents c;
    auto zone = timeZoneNamed(timeZone);
    if (!zone)
        zone.reset(icu::TimeZone::createTimeZone("UTC"));
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone.release(), status);  // adopts the zone
    if (U_FAILURE(status))
        return c;
    // Rounding down, not towards zero, keeps the fraction in [0, 1) before 1970 too: -0.25 becomes
    // second -1 with fraction 0.75, that is 23:59:59.75 on 31 December 1969.
    const double whole = std::floor(m_seconds);
    calendar.setTime(whole * 1000.0, status);
    c.year = calendar.get(UCAL_EXTENDED_YEAR, status);
    c.month = calendar.get(UCAL_MONTH, status) + 1;
    c.day = calendar.get(UCAL_DAY_OF_MONTH, status);
    c.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    c.minute = calendar.get(UCAL_MINUTE, status);
    c.second = calendar.get(UCAL_SECOND, status);
    c.weekday = calendar.get(UCAL_DAY_OF_WEEK, status);  // UCAL_SUNDAY == 1
    c.fraction = m_seconds - whole;
    // ICU calls do nothing once status holds a failure, so one check after the last of them covers
    // them all.
    if (U_FAILURE(status))
        return DateComponents {};
    return c;
}

std::optional<Date> Date::fromComponents(const DateComponents& c, std::string_view timeZone)
{
    // An unknown zone is a failure here, whereas components() falls back to UTC.
    auto zone = timeZoneNamed(timeZone);
    if (!zone)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone.release(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    // A new calendar holds the current time; without the clear its milliseconds would leak into
    // the result.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, c.year);
    // ICU months start at 0. The calendar is lenient by default, so month 13 is set as 12 and
    // rolls into January of the next year.
    calendar.set(UCAL_MONTH, c.month - 1);
    calendar.set(UCAL_DAY_OF_MONTH, c.day);
    calendar.set(UCAL_HOUR_OF_DAY, c.hour);
    calendar.set(UCAL_MINUTE, c.minute);
    calendar.set(UCAL_SECOND, c.second);
    const UDate ms = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date(ms / 1000.0);
}

}  // namespace ns
