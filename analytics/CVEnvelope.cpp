/*
 * Supplies the constructor that fills a whole envelope at once and, through a macro, the record
 * definitions for the class.
 */
#include "analytics/CVEnvelope.h"

#include "analytics/CVTRecordCodec.h"

// These initializers replace the header's defaults, so ids and names are repeated here and must
// agree with those there.
CVEnvelope::CVEnvelope(cvt::String::Value version, cvt::String::Value address, cvt::String::Value signature, cvt::I32::Value serial_num, cvt::I32::Value ts_secs, cvt::I32::Value length, cvt::Binary::Value entity, cvt::String::Value guid, cvt::String::Value checksum)
    : m_version { 1, "version", std::move(version) }, m_address { 2, "address", std::move(address) }, m_signature { 3, "signature", std::move(signature) }, m_serial_num { 4, "serial_num", std::move(serial_num) }, m_ts_secs { 5, "ts_secs", std::move(ts_secs) }, m_length { 6, "length", std::move(length) }, m_entity { 7, "entity", std::move(entity) }, m_guid { 8, "guid", std::move(guid) }, m_checksum { 9, "checksum", std::move(checksum) }
{
}

CVT_DEFINE_RECORD(CVEnvelope)
