/*
 * Builds a CVTSession from seven values and instantiates the codec for it. The page, location and
 * traffic headers are included because reading, writing and archiving create those records or call
 * their methods, which forward declarations don't allow.
 */
#include "analytics/CVTSession.h"

#include "analytics/CVTLocation.h"
#include "analytics/CVTPage.h"
#include "analytics/CVTRecordCodec.h"
#include "analytics/CVTTraffic.h"

CVTSession::CVTSession(cvt::String::Value id, cvt::I64::Value start_time, cvt::I64::Value end_time, cvt::I64::Value duration, cvt::List<CVTPage>::Value pages, cvt::List<CVTLocation>::Value locations, cvt::Struct<CVTTraffic>::Value traffic)
    : m_id { 1, "id", std::move(id) }, m_start_time { 2, "start_time", std::move(start_time) }, m_end_time { 3, "end_time", std::move(end_time) }, m_duration { 4, "duration", std::move(duration) }, m_pages { 5, "pages", std::move(pages) }, m_locations { 6, "locations", std::move(locations) }, m_traffic { 7, "traffic", std::move(traffic) }
{
}

CVT_DEFINE_RECORD(CVTSession)
