/*
 * Builds a message from an id and its error and event lists; their headers make both element types
 * complete for the macro.
 */
#include "analytics/CVTInstantMsg.h"

#include "analytics/CVTError.h"
#include "analytics/CVTEvent.h"
#include "analytics/CVTRecordCodec.h"

CVTInstantMsg::CVTInstantMsg(cvt::String::Value id, cvt::List<CVTError>::Value errors, cvt::List<CVTEvent>::Value events)
    : m_id { 1, "id", std::move(id) }, m_errors { 2, "errors", std::move(errors) }, m_events { 3, "events", std::move(events) }
{
}

CVT_DEFINE_RECORD(CVTInstantMsg)
