/*
 * Points the process's TZ at another zone and has the C library reread it, telling a TZ that was
 * unset from one that was set but empty.
 */
#include "tests/support/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>

namespace testsupport {

ScopedTimeZone::ScopedTimeZone(const char* zone)
{
    if (const char* previous = std::getenv("TZ"))
        m_previous = previous;
    set(zone);
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_previous)
        setenv("TZ", m_previous->c_str(), 1);
    else
        unsetenv("TZ");
    // Changing the variable alone may leave localtime_r on the old zone until tzset runs.
    tzset();
}

void ScopedTimeZone::set(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

}  // namespace testsupport
