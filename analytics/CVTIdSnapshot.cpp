/*
 * Builds a snapshot with identity, ts and version set; CVT_DEFINE_RECORD supplies its reading,
 * writing and archiving members.
 */
#include "analytics/CVTIdSnapshot.h"

#include "analytics/CVTRecordCodec.h"

CVTIdSnapshot::CVTIdSnapshot(cvt::String::Value identity, cvt::I64::Value ts, cvt::I32::Value version)
    : m_identity { 1, "identity", std::move(identity) }, m_ts { 2, "ts", std::move(ts) }, m_version { 3, "version", std::move(version) }
{
}

CVT_DEFINE_RECORD(CVTIdSnapshot)
