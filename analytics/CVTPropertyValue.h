/*
 * Holds a text and a 64-bit number as two separate optional fields, so the set flags tell a reader
 * which one carries the attribute. The class is no union: nothing in it makes the two exclude each
 * other, and the codec visits both.
 */
#pragma once
// One event attribute: a text or a whole number.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTPropertyValue final : public CVTRecord {
public:
    static constexpr const char* kStructName = "PropertyValue";
    static constexpr std::string_view kCodingClassName = "CVTPropertyValue";

    CVTPropertyValue() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTPropertyValue(cvt::String::Value string_value, cvt::I64::Value long_value);

    const cvt::String::Value& string_value() const { return m_string_value.value; }
    void setString_value(cvt::String::Value value) { m_string_value.set(std::move(value)); }
    bool string_valueIsSet() const { return m_string_value.isSet; }
    void unsetString_value() { m_string_value.unset(); }
    const cvt::I64::Value& long_value() const { return m_long_value.value; }
    // Leaves string_value as it is. To turn a text attribute into a number, call
    // unsetString_value() as well, or both fields stay set.
    void setLong_value(cvt::I64::Value value) { m_long_value.set(std::move(value)); }
    bool long_valueIsSet() const { return m_long_value.isSet; }
    void unsetLong_value() { m_long_value.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTPropertyValue> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        // The visiting order is also the order of writing and of the description, where both
        // fields appear even if just one is set.
        visit(self.m_string_value);
        visit(self.m_long_value);
    }

private:
    cvt::Field<cvt::String> m_string_value { 1, "string_value" };
    cvt::Field<cvt::I64> m_long_value { 2, "long_value" };
};
