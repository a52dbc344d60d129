/*
 * Fills both members of CVTPropertyValue in its constructor and generates the serialization
 * overrides from the codec macro.
 */
#include "analytics/CVTPropertyValue.h"

#include "analytics/CVTRecordCodec.h"

CVTPropertyValue::CVTPropertyValue(cvt::String::Value string_value, cvt::I64::Value long_value)
    : m_string_value { 1, "string_value", std::move(string_value) }, m_long_value { 2, "long_value", std::move(long_value) }
{
}

CVT_DEFINE_RECORD(CVTPropertyValue)
