/*
 * Builds a fully set error record and has CVT_DEFINE_RECORD supply its codec members.
 */
#include "analytics/CVTError.h"

#include "analytics/CVTRecordCodec.h"

CVTError::CVTError(cvt::I64::Value ts, cvt::String::Value context)
    : m_ts { 1, "ts", std::move(ts) }, m_context { 2, "context", std::move(context) }
{
}

CVT_DEFINE_RECORD(CVTError)
