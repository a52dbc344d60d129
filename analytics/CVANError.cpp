/*
 * Extends the base record with an error context, adding it to both the diagnostic dictionary and
 * the archive.
 */
#include "analytics/CVANError.h"

#include "analytics/CVStatsInternal.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

ns::Value CVANError::attributes() const
{
    auto attributes = CVANBaseEvent::attributes();
    attributes["message_type"] = "error";
    attributes["context"] = m_context;
    // Replaces the base's entry with the session id the store has at the time of this call, and
    // sets the key even when the record's own id is empty.
    attributes["session_id"] = CVStatsInternal::shared().sessionID();
    return attributes;
}

void CVANError::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    CVANBaseEvent::encodeWithCoder(coder);
    coder.encodeString(m_context, "self.context");
}

std::shared_ptr<CVANError> CVANError::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto record = std::make_shared<CVANError>(Decoding {});
    record->decodeBase(coder);
    record->m_context = coder.decodeString("self.context");
    return record;
}
