/*
 * Archives a location as three doubles and reads it back; both methods must use the same key
 * names.
 */
#include "push/CVPLocation.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <cmath>

std::shared_ptr<CVPLocation> CVPLocation::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto location = std::make_shared<CVPLocation>(coder.decodeDouble("latitude"), coder.decodeDouble("longitude"),
                                                  coder.decodeDouble("timestamp"));
    // One NaN or infinite value rejects the whole location, so a caller gets three finite numbers
    // or nothing.
    if (!std::isfinite(location->latitude) || !std::isfinite(location->longitude) || !std::isfinite(location->timestamp))
        return nullptr;
    return location;
}

void CVPLocation::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeDouble(latitude, "latitude");
    coder.encodeDouble(longitude, "longitude");
    coder.encodeDouble(timestamp, "timestamp");
}
