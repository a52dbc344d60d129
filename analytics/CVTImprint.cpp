/*
 * Builds an imprint from its value map, version and checksum, with CVTImprintValue.h included so
 * the macro sees the complete element type.
 */
#include "analytics/CVTImprint.h"

#include "analytics/CVTImprintValue.h"
#include "analytics/CVTRecordCodec.h"

CVTImprint::CVTImprint(cvt::Map<CVTImprintValue>::Value property, cvt::I32::Value version, cvt::String::Value checksum)
    : m_property { 1, "property", std::move(property) }, m_version { 2, "version", std::move(version) }, m_checksum { 3, "checksum", std::move(checksum) }
{
}

CVT_DEFINE_RECORD(CVTImprint)
