#pragma once
// The last location the application reported, carried by the next terminate
// record only: taking it for a record forgets it, so a location is reported
// once.

#include "platform/foundation/Guarded.h"
#include "platform/foundation/SharedInstance.h"

#include <optional>

class CVStatsLocation {
public:
    struct Coordinate {
        double latitude;
        double longitude;
    };
    struct Fix {
        double latitude;
        double longitude;
        double gps_time;  // seconds since 1970, when it was set
    };

    static CVStatsLocation& shared();
    // Forgets the location (tests start clean).
    static void resetShared();

    // A zero coordinate is taken for a wrong reading: refused (and logged),
    // the previous location stays.
    static void setLatitude(double latitude, double longitude);
    // No location is refused as a zero coordinate.
    static void setLocation(const std::optional<Coordinate>& location);

    // The location set since the last take, if any; forgotten afterwards.
    std::optional<Fix> takeLocation();

private:
    friend class ns::SharedInstance<CVStatsLocation>;
    CVStatsLocation() = default;

    ns::Guarded<Fix> m_fix { Fix { 0, 0, 0 } };
};
