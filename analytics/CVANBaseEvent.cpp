/*
 * Stamps a new record with the clock, date and time texts and session id, and gives derived
 * records the shared parts of their dictionary, text and archive forms. Derived classes call the
 * base versions and add their own fields; decoding starts from an unstamped record and fills it
 * from the archive.
 */
#include "analytics/CVANBaseEvent.h"

#include "analytics/CVANUtil.h"
#include "analytics/CVStatsInternal.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <typeinfo>

CVANBaseEvent::CVANBaseEvent()
    : m_ts(ns::Clock::current().now())
    , m_date(CVANUtil::dateString())
    , m_time(CVANUtil::timeString())
    , m_sessionId(CVStatsInternal::shared().sessionID())
{
}

bool CVANBaseEvent::isEqual(const CVANBaseEvent& other) const
{
    // The references are polymorphic, so typeid compares the actual classes. Times are compared
    // exactly, so calling setTs changes what a record equals.
    return typeid(*this) == typeid(other) && m_ts == other.m_ts;
}

ns::Value CVANBaseEvent::attributes() const
{
    ns::Value attributes = ns::Value::object();
    attributes["date"] = m_date;
    attributes["time"] = m_time;
    if (!m_sessionId.empty())
        attributes["session_id"] = m_sessionId;
    return attributes;
}

std::string CVANBaseEvent::description() const
{
    return ns::format("<%@(%p): ts=%f, type=%@, date=%@, time=%@, session_id=%@, sendingFlag=%d>",
                      std::string(codingClassName()), static_cast<const void*>(this), m_ts, m_type, m_date, m_time,
                      m_sessionId, sendingFlag() ? 1 : 0);
}

std::string CVANBaseEvent::descriptionWith(const std::string& part) const
{
    // The qualified call bypasses virtual dispatch. A derived description() calls this method, so
    // a virtual call here would recurse without end.
    auto base = CVANBaseEvent::description();
    base.pop_back();
    return base + ", " + part + ">";
}

void CVANBaseEvent::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeBool(sendingFlag(), "self.sendingFlag");
    coder.encodeDouble(m_ts, "self.ts");
    coder.encodeString(m_type, "self.type");
    coder.encodeString(m_date, "self.date");
    coder.encodeString(m_time, "self.time");
    coder.encodeString(m_sessionId, "self.session_id");
}

void CVANBaseEvent::decodeBase(ns::KeyedUnarchiver& coder)
{
    // These keys must match those in encodeWithCoder, or a stored field is not found again.
    setSendingFlag(coder.decodeBool("self.sendingFlag"));
    m_ts = coder.decodeDouble("self.ts");
    m_type = coder.decodeString("self.type");
    m_date = coder.decodeString("self.date");
    m_time = coder.decodeString("self.time");
    m_sessionId = coder.decodeString("self.session_id");
}
