/*
 * Builds an event with its five fields set and leaves the codec members to CVT_DEFINE_RECORD;
 * CVTPropertyValue.h supplies the map's element type in full.
 */
#include "analytics/CVTEvent.h"

#include "analytics/CVTPropertyValue.h"
#include "analytics/CVTRecordCodec.h"

CVTEvent::CVTEvent(cvt::String::Value name, cvt::Map<CVTPropertyValue>::Value properties, cvt::I64::Value duration, cvt::I32::Value acc, cvt::I64::Value ts)
    : m_name { 1, "name", std::move(name) }, m_properties { 2, "properties", std::move(properties) }, m_duration { 3, "duration", std::move(duration) }, m_acc { 4, "acc", std::move(acc) }, m_ts { 5, "ts", std::move(ts) }
{
}

CVT_DEFINE_RECORD(CVTEvent)
