/*
 * Keeps the latest usable position with the time it was set, until takeLocation hands it out once;
 * a zero coordinate marks the absence of a fix throughout.
 */
#include "analytics/CVStatsLocation.h"

#include "analytics/CVANLog.h"
#include "platform/foundation/Clock.h"

namespace {

ns::SharedInstance<CVStatsLocation> s_sharedCVStatsLocation;

}  // namespace

CVStatsLocation& CVStatsLocation::shared() { return *s_sharedCVStatsLocation.get(); }

void CVStatsLocation::resetShared() { s_sharedCVStatsLocation.reset(); }

void CVStatsLocation::setLatitude(double latitude, double longitude)
{
    if (latitude == 0 || longitude == 0) {
        cvanLog("Latitude or longitude may be wrong.");
        return;
    }
    double now = ns::Clock::current().now();
    shared().m_fix.set(Fix { latitude, longitude, now });
}

void CVStatsLocation::setLocation(const std::optional<Coordinate>& location)
{
    // A missing location becomes 0, 0, which setLatitude logs and drops, so a fix stored earlier
    // stays.
    setLatitude(location ? location->latitude : 0, location ? location->longitude : 0);
}

std::optional<CVStatsLocation::Fix> CVStatsLocation::takeLocation()
{
    // Reading and clearing are one exchange, so two callers cannot take the same fix.
    Fix taken = m_fix.exchange(Fix { 0, 0, 0 });
    if (taken.latitude == 0 || taken.longitude == 0)
        return std::nullopt;
    return taken;
}
