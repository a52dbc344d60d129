/*
 * Builds an imprint value with its three fields set and takes the codec members from
 * CVT_DEFINE_RECORD.
 */
#include "analytics/CVTImprintValue.h"

#include "analytics/CVTRecordCodec.h"

CVTImprintValue::CVTImprintValue(cvt::String::Value value, cvt::I64::Value ts, cvt::String::Value guid)
    : m_value { 1, "value", std::move(value) }, m_ts { 2, "ts", std::move(ts) }, m_guid { 3, "guid", std::move(guid) }
{
}

CVT_DEFINE_RECORD(CVTImprintValue)
