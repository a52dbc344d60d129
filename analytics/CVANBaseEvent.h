#pragma once
// The base of every record the client holds before upload: a launch, a
// terminate, an event, a key-value event or an error. A record's creation
// time is its identity: two records are equal when they are of the same
// class and were made at the same time. Records are archived by key under
// "self.<field>" names; a decoded record keeps its stored time, date and
// session id.
//
// Fields are written while the record is made and before it is shared; the
// sending flag alone changes later and may be read from any thread.

#include "platform/foundation/Coding.h"
#include "platform/foundation/ValueFwd.h"

#include <atomic>
#include <string>

namespace ns {
class KeyedUnarchiver;
}

class CVANBaseEvent : public ns::Coding {
public:
    // Now, today's date and time texts and the store's session id.
    CVANBaseEvent();
    struct Decoding {};
    // Nothing set: the state decoding starts from.
    explicit CVANBaseEvent(Decoding) {}
    CVANBaseEvent(const CVANBaseEvent&) = delete;
    CVANBaseEvent& operator=(const CVANBaseEvent&) = delete;

    double ts() const { return m_ts; }
    void setTs(double ts) { m_ts = ts; }
    const std::string& type() const { return m_type; }
    void setType(std::string type) { m_type = std::move(type); }
    const std::string& date() const { return m_date; }
    const std::string& time() const { return m_time; }
    const std::string& session_id() const { return m_sessionId; }
    void setSession_id(std::string sessionId) { m_sessionId = std::move(sessionId); }
    bool sendingFlag() const { return m_sendingFlag.load(); }
    void setSendingFlag(bool flag) { m_sendingFlag.store(flag); }

    bool isEqual(const CVANBaseEvent& other) const;

    // The record as a dictionary, for the diagnostic log.
    virtual ns::Value attributes() const;
    virtual std::string description() const;

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

protected:
    void decodeBase(ns::KeyedUnarchiver& coder);
    // The base text with `part` inserted before its closing ">".
    std::string descriptionWith(const std::string& part) const;

private:
    double m_ts { 0 };
    std::string m_type;
    std::string m_date;
    std::string m_time;
    std::string m_sessionId;
    std::atomic<bool> m_sendingFlag { false };
};
