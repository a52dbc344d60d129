/*
 * Wraps an id text, a list of errors and a list of events in one record. The two lists are
 * separate slots with separate flags, and the setters do not enforce that just one of them is
 * filled. Accessors work on whole lists, and forEachField() hands a visitor the id first, then
 * errors, then events.
 */
#pragma once
// The events of one session, or one error.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

// These names suffice for the shared_ptr lists below and keep the two headers out of files that
// include this one.
class CVTError;
class CVTEvent;
namespace ns {
class KeyedUnarchiver;
}

class CVTInstantMsg final : public CVTRecord {
public:
    static constexpr const char* kStructName = "InstantMsg";
    static constexpr std::string_view kCodingClassName = "CVTInstantMsg";

    CVTInstantMsg() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTInstantMsg(cvt::String::Value id, cvt::List<CVTError>::Value errors, cvt::List<CVTEvent>::Value events);

    const cvt::String::Value& id() const { return m_id.value; }
    void setId(cvt::String::Value value) { m_id.set(std::move(value)); }
    bool idIsSet() const { return m_id.isSet; }
    void unsetId() { m_id.unset(); }
    const cvt::List<CVTError>::Value& errors() const { return m_errors.value; }
    // An empty list is still present and passes onWire(); give nullopt, or call unsetErrors(), to
    // keep the field off the wire.
    void setErrors(cvt::List<CVTError>::Value value) { m_errors.set(std::move(value)); }
    bool errorsIsSet() const { return m_errors.isSet; }
    void unsetErrors() { m_errors.unset(); }
    // The list is const through this reference, but the events it points to are not, so they can
    // be changed in place.
    const cvt::List<CVTEvent>::Value& events() const { return m_events.value; }
    void setEvents(cvt::List<CVTEvent>::Value value) { m_events.set(std::move(value)); }
    bool eventsIsSet() const { return m_events.isSet; }
    void unsetEvents() { m_events.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTInstantMsg> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_id);
        visit(self.m_errors);
        visit(self.m_events);
    }

private:
    cvt::Field<cvt::String> m_id { 1, "id" };
    cvt::Field<cvt::List<CVTError>> m_errors { 2, "errors" };
    cvt::Field<cvt::List<CVTEvent>> m_events { 3, "events" };
};
