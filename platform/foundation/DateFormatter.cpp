/*
 * Formats and parses dates through an ICU formatter that is built on first use and kept. The
 * settings live in Impl beside it, under one mutex that also covers formatting and parsing.
 * Changing the pattern or locale drops the built formatter, and ready() makes a new one at the
 * next use. The zone is handled apart: ready() compares a key at each use, so a change of TZ takes
 * effect without a rebuild.
 */
#include "platform/foundation/DateFormatter.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ns {

namespace detail {
// Defined in Date.cpp.
std::unique_ptr<icu::TimeZone> localTimeZone();
std::unique_ptr<icu::TimeZone> timeZoneNamed(std::string_view identifier);
}  // namespace detail

namespace {

icu::UnicodeString icuText(std::string_view s)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

}  // namespace

struct DateFormatter::Impl {
    std::string pattern;
    std::string zoneId;  // "" = local
    std::string localeId = kDefaultLocale;
    bool lenient = false;

    mutable std::mutex mutex;
    mutable std::unique_ptr<icu::SimpleDateFormat> format;  // built on first use

    // Compared with zoneKey() at each use; empty means that no zone has been applied to the
    // current formatter.
    mutable std::string appliedZoneKey;  // the zone the formatter has now

    // Names the zone to use now: the identifier set, or the local zone as
    // TZ says at this moment.
    std::string zoneKey() const
    {
        // The prefixes keep the cases distinct: a set "Asia/Tokyo" gives "id:Asia/Tokyo", the same
        // name from TZ gives "local=Asia/Tokyo", and an unset TZ gives plain "local".
        if (!zoneId.empty())
            return "id:" + zoneId;
        const char* env = std::getenv("TZ");
        return env ? std::string("local=") + env : std::string("local");
    }

    // With the lock held: the formatter, built and set to the current zone;
    // nullptr when ICU cannot build it (a malformed pattern).
    icu::SimpleDateFormat* ready() const
    {
        if (!format) {
            UErrorCode status = U_ZERO_ERROR;
            format = std::make_unique<icu::SimpleDateFormat>(icuText(pattern), icu::Locale(localeId.c_str()), status);
            if (U_FAILURE(status)) {
                // A formatter that failed to build is not kept, so the next call tries again and
                // fails the same way until the settings change.
                format.reset();
                return nullptr;
            }
            format->setLenient(lenient);
            // zoneKey() never returns empty text, so clearing the key forces the zone onto the new
            // formatter below.
            appliedZoneKey.clear();
        }
        std::string key = zoneKey();
        if (key != appliedZoneKey) {
            std::unique_ptr<icu::TimeZone> zone = detail::timeZoneNamed(zoneId);
            if (!zone)
                zone.reset(icu::TimeZone::createTimeZone("UTC"));
            // The formatter takes ownership of the zone. The key is stored only afterwards, so it
            // describes a zone already in place.
            format->adoptTimeZone(zone.release());
            appliedZoneKey = std::move(key);
        }
        // The pointer holds only while the caller keeps the lock, as the setters may destroy the
        // formatter once it is released.
        return format.get();
    }
};

DateFormatter::DateFormatter()
    : m_impl(std::make_unique<Impl>())
{
}

DateFormatter::DateFormatter(std::string_view pattern, std::string_view timeZone, std::string_view locale)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->pattern = pattern;
    m_impl->localeId = locale;
    // The result is ignored on purpose: after an unknown identifier zoneId is still empty, which
    // means the local zone.
    setTimeZone(timeZone);
}

DateFormatter::~DateFormatter() = default;

DateFormatter::DateFormatter(const DateFormatter& other)
    : m_impl(std::make_unique<Impl>())
{
    *this = other;
}

DateFormatter& DateFormatter::operator=(const DateFormatter& other)
{
    if (this == &other)
        return *this;
    // scoped_lock takes both mutexes without deadlock, even when two threads assign a = b and b =
    // a at once.
    std::scoped_lock lock(m_impl->mutex, other.m_impl->mutex);
    m_impl->pattern = other.m_impl->pattern;
    m_impl->zoneId = other.m_impl->zoneId;
    m_impl->localeId = other.m_impl->localeId;
    m_impl->lenient = other.m_impl->lenient;
    // The ICU formatter is not copied; this object builds its own from the copied settings when
    // next used.
    m_impl->format.reset();
    return *this;
}

// A move takes the Impl pointer and leaves the source without one. The other methods dereference
// it, so a moved-from formatter must be move-assigned before further use.
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

void DateFormatter::setDateFormat(std::string_view pattern)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->pattern = pattern;
    m_impl->format.reset();
}

std::string DateFormatter::dateFormat() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->pattern;
}

// The identifier is checked before locking, since the lookup uses no member. The built formatter
// stays, because ready() notices the new key and swaps the zone.
bool DateFormatter::setTimeZone(std::string_view identifier)
{
    if (!identifier.empty() && !detail::timeZoneNamed(identifier))
        return false;
    std::lock_guard lock(m_impl->mutex);
    m_impl->zoneId = identifier;
    return true;
}

void DateFormatter::setTimeZoneSecondsFromGMT(int seconds)
{
    // The sign is written separately, so the division works on the magnitude: -12600 gives 3 hours
    // and 30 minutes, "GMT-03:30". Seconds beyond a whole minute are dropped, so 3630 gives
    // "GMT+01:00".
    const int magnitude = seconds < 0 ? -seconds : seconds;
    char id[32];
    std::snprintf(id, sizeof id, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', magnitude / 3600 % 100,
                  magnitude / 60 % 60);
    setTimeZone(id);
}

std::string DateFormatter::timeZone() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->zoneId;
}

void DateFormatter::setLocale(std::string_view identifier)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->localeId = identifier;
    m_impl->format.reset();
}

std::string DateFormatter::locale() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->localeId;
}

void DateFormatter::setLenient(bool lenient)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->lenient = lenient;
    // Leniency can change on a built formatter; if there is none yet, ready() applies the stored
    // flag when it builds one.
    if (m_impl->format)
        m_impl->format->setLenient(lenient);
}

bool DateFormatter::isLenient() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->lenient;
}

std::string DateFormatter::stringFromDate(const Date& date) const
{
    std::lock_guard lock(m_impl->mutex);
    icu::SimpleDateFormat* f = m_impl->ready();
    if (!f)
        return {};
    icu::UnicodeString text;
    f->format(date.timeIntervalSince1970() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const
{
    std::lock_guard lock(m_impl->mutex);
    icu::SimpleDateFormat* f = m_impl->ready();
    if (!f)
        return std::nullopt;
    const icu::UnicodeString input = icuText(text);
    icu::ParsePosition position(0);
    const UDate ms = f->parse(input, position);
    // ICU's parse stops quietly at text it does not need, so the end position must be checked as
    // well: "2024-01-02x" with "yyyy-MM-dd" stops at 10 of 11 and is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return Date(ms / 1000.0);
}

std::string DateFormatter::format(const Date& date, std::string_view pattern, std::string_view timeZone,
                                  std::string_view locale)
{
    return DateFormatter(pattern, timeZone, locale).stringFromDate(date);
}

}  // namespace ns
