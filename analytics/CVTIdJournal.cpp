/*
 * Moves four arguments into their slots, marking them set, and lets CVT_DEFINE_RECORD supply the
 * members declared but not written here.
 */
#include "analytics/CVTIdJournal.h"

#include "analytics/CVTRecordCodec.h"

CVTIdJournal::CVTIdJournal(cvt::String::Value domain, cvt::String::Value old_id, cvt::String::Value new_id, cvt::I64::Value ts)
    : m_domain { 1, "domain", std::move(domain) }, m_old_id { 2, "old_id", std::move(old_id) }, m_new_id { 3, "new_id", std::move(new_id) }, m_ts { 4, "ts", std::move(ts) }
{
}

CVT_DEFINE_RECORD(CVTIdJournal)
