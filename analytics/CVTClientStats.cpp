/*
 * Starts a plain record with two zero counters, or takes all three values as given, and expands
 * the codec macro.
 */
#include "analytics/CVTClientStats.h"

#include "analytics/CVTRecordCodec.h"

CVTClientStats::CVTClientStats()
{
    // Goes through the setter so that the field is marked as set and not merely zero.
    setSuccessful_requests(0);
    setFailed_requests(0);
}

CVTClientStats::CVTClientStats(cvt::I32::Value successful_requests, cvt::I32::Value failed_requests, cvt::I32::Value last_request_spent_ms)
    : m_successful_requests { 1, "successful_requests", std::move(successful_requests) }, m_failed_requests { 2, "failed_requests", std::move(failed_requests) }, m_last_request_spent_ms { 3, "last_request_spent_ms", std::move(last_request_spent_ms) }
{
}

CVT_DEFINE_RECORD(CVTClientStats)
