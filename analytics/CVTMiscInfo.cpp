/*
 * Builds a record of ten mixed fields and takes its codec members from CVT_DEFINE_RECORD.
 */
#include "analytics/CVTMiscInfo.h"

#include "analytics/CVTRecordCodec.h"

// Flags the ten fields as set, so a latency of 0 passes onWire() while a nil carrier does not.
// Neighbours of one type, such as latitude and longitude, can be swapped by a caller without a
// compile error.
CVTMiscInfo::CVTMiscInfo(cvt::I32::Value time_zone, cvt::String::Value language, cvt::String::Value country, cvt::Double::Value latitude, cvt::Double::Value longitude, cvt::String::Value carrier, cvt::I32::Value latency, cvt::String::Value display_name, cvt::Enum::Value access_type, cvt::String::Value access_subtype)
    : m_time_zone { 1, "time_zone", std::move(time_zone) }, m_language { 2, "language", std::move(language) }, m_country { 3, "country", std::move(country) }, m_latitude { 4, "latitude", std::move(latitude) }, m_longitude { 5, "longitude", std::move(longitude) }, m_carrier { 6, "carrier", std::move(carrier) }, m_latency { 7, "latency", std::move(latency) }, m_display_name { 8, "display_name", std::move(display_name) }, m_access_type { 9, "access_type", std::move(access_type) }, m_access_subtype { 10, "access_subtype", std::move(access_subtype) }
{
}

CVT_DEFINE_RECORD(CVTMiscInfo)
