/*
 * Builds a location from two doubles and a ts; CVT_DEFINE_RECORD supplies the codec members.
 */
#include "analytics/CVTLocation.h"

#include "analytics/CVTRecordCodec.h"

CVTLocation::CVTLocation(cvt::Double::Value lat, cvt::Double::Value lng, cvt::I64::Value ts)
    : m_lat { 1, "lat", std::move(lat) }, m_lng { 2, "lng", std::move(lng) }, m_ts { 3, "ts", std::move(ts) }
{
}

CVT_DEFINE_RECORD(CVTLocation)
