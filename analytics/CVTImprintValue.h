/*
 * Pairs a text value with a 64-bit ts and a guid text. CVTImprint maps text keys to these records,
 * so the key itself is not stored here. A record is filled by setters, which raise a flag per
 * slot, and forEachField() offers the slots with those flags to a visitor.
 */
#pragma once
// One named imprint value.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

// The const id and name in the slots remove assignment, so one record cannot be assigned over
// another; replace the pointer to it or set its fields.
class CVTImprintValue final : public CVTRecord {
public:
    static constexpr const char* kStructName = "ImprintValue";
    static constexpr std::string_view kCodingClassName = "CVTImprintValue";

    CVTImprintValue() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTImprintValue(cvt::String::Value value, cvt::I64::Value ts, cvt::String::Value guid);

    const cvt::String::Value& value() const { return m_value.value; }
    // The parameter hides the value() getter inside this body; m_value.value is the slot's
    // content.
    void setValue(cvt::String::Value value) { m_value.set(std::move(value)); }
    bool valueIsSet() const { return m_value.isSet; }
    void unsetValue() { m_value.unset(); }
    const cvt::I64::Value& ts() const { return m_ts.value; }
    void setTs(cvt::I64::Value value) { m_ts.set(std::move(value)); }
    bool tsIsSet() const { return m_ts.isSet; }
    void unsetTs() { m_ts.unset(); }
    const cvt::String::Value& guid() const { return m_guid.value; }
    void setGuid(cvt::String::Value value) { m_guid.set(std::move(value)); }
    bool guidIsSet() const { return m_guid.isSet; }
    void unsetGuid() { m_guid.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTImprintValue> initWithCoder(ns::KeyedUnarchiver& coder);

    // Takes the record as an argument so that a const one yields const slots.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_value);
        visit(self.m_ts);
        visit(self.m_guid);
    }

private:
    cvt::Field<cvt::String> m_value { 1, "value" };
    cvt::Field<cvt::I64> m_ts { 2, "ts" };
    cvt::Field<cvt::String> m_guid { 3, "guid" };
};
