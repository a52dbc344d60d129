/*
 * Builds the tracking record from its snapshot map, journal list and checksum. The two element
 * headers complete the types that CVTIdTracking.h only names, ahead of the macro.
 */
#include "analytics/CVTIdTracking.h"

#include "analytics/CVTIdJournal.h"
#include "analytics/CVTIdSnapshot.h"
#include "analytics/CVTRecordCodec.h"

CVTIdTracking::CVTIdTracking(cvt::Map<CVTIdSnapshot>::Value snapshots, cvt::List<CVTIdJournal>::Value journals, cvt::String::Value checksum)
    : m_snapshots { 1, "snapshots", std::move(snapshots) }, m_journals { 2, "journals", std::move(journals) }, m_checksum { 3, "checksum", std::move(checksum) }
{
}

CVT_DEFINE_RECORD(CVTIdTracking)
