/*
 * Keeps the name, property map and three numbers of an event in five field slots with ids 1 to 5.
 * Setters fill a slot and flag it, unsetters clear the flag, and forEachField() passes the slots
 * in id order to whatever visits them. Unset, empty and nil are different states, so a getter's
 * result alone doesn't tell whether a field was given.
 */
#pragma once
// One counted, timed or key-value event.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

// A forward declaration is enough here, since the map holds its elements through shared_ptr.
class CVTPropertyValue;
namespace ns {
class KeyedUnarchiver;
}

class CVTEvent final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Event";
    static constexpr std::string_view kCodingClassName = "CVTEvent";

    CVTEvent() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTEvent(cvt::String::Value name, cvt::Map<CVTPropertyValue>::Value properties, cvt::I64::Value duration, cvt::I32::Value acc, cvt::I64::Value ts);

    const cvt::String::Value& name() const { return m_name.value; }
    void setName(cvt::String::Value value) { m_name.set(std::move(value)); }
    bool nameIsSet() const { return m_name.isSet; }
    void unsetName() { m_name.unset(); }
    const cvt::Map<CVTPropertyValue>::Value& properties() const { return m_properties.value; }
    // Moves the map in, but its records are shared pointers: a caller that keeps one can still
    // change the event's property through it. An empty map counts as present for onWire(), while
    // nullopt does not.
    void setProperties(cvt::Map<CVTPropertyValue>::Value value) { m_properties.set(std::move(value)); }
    bool propertiesIsSet() const { return m_properties.isSet; }
    void unsetProperties() { m_properties.unset(); }
    const cvt::I64::Value& duration() const { return m_duration.value; }
    void setDuration(cvt::I64::Value value) { m_duration.set(std::move(value)); }
    bool durationIsSet() const { return m_duration.isSet; }
    void unsetDuration() { m_duration.unset(); }
    const cvt::I32::Value& acc() const { return m_acc.value; }
    // acc is 32 bits wide, unlike duration and ts, so a larger number is narrowed before it gets
    // here.
    void setAcc(cvt::I32::Value value) { m_acc.set(std::move(value)); }
    bool accIsSet() const { return m_acc.isSet; }
    void unsetAcc() { m_acc.unset(); }
    const cvt::I64::Value& ts() const { return m_ts.value; }
    void setTs(cvt::I64::Value value) { m_ts.set(std::move(value)); }
    bool tsIsSet() const { return m_ts.isSet; }
    void unsetTs() { m_ts.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTEvent> initWithCoder(ns::KeyedUnarchiver& coder);

    // A new field must be visited here too, or visitor-based code passes over it.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_name);
        visit(self.m_properties);
        visit(self.m_duration);
        visit(self.m_acc);
        visit(self.m_ts);
    }

private:
    // The ids and names are repeated in the constructor in CVTEvent.cpp, whose initializers
    // replace these; change both together.
    cvt::Field<cvt::String> m_name { 1, "name" };
    cvt::Field<cvt::Map<CVTPropertyValue>> m_properties { 2, "properties" };
    cvt::Field<cvt::I64> m_duration { 3, "duration" };
    cvt::Field<cvt::I32> m_acc { 4, "acc" };
    cvt::Field<cvt::I64> m_ts { 5, "ts" };
};
