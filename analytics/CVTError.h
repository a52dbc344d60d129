/*
 * Holds a 64-bit ts and a context text in two field slots, each with its own is-set flag. The
 * accessors work on one slot at a time, while forEachField() hands both to a visitor in id order,
 * which lets code outside the class treat records alike. A default-built record starts with both
 * slots unset.
 */
#pragma once
// One error record (a crash report included).

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTError final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Error";
    static constexpr std::string_view kCodingClassName = "CVTError";

    CVTError() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTError(cvt::I64::Value ts, cvt::String::Value context);

    // Reads 0 before the first set, so ask tsIsSet() to tell that from a stored 0. After setTs(5)
    // and unsetTs() this still returns 5.
    const cvt::I64::Value& ts() const { return m_ts.value; }
    void setTs(cvt::I64::Value value) { m_ts.set(std::move(value)); }
    bool tsIsSet() const { return m_ts.isSet; }
    void unsetTs() { m_ts.unset(); }
    const cvt::String::Value& context() const { return m_context.value; }
    void setContext(cvt::String::Value value) { m_context.set(std::move(value)); }
    bool contextIsSet() const { return m_context.isSet; }
    void unsetContext() { m_context.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTError> initWithCoder(ns::KeyedUnarchiver& coder);

    // Self is deduced as const or not, so one body serves writing and reading.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_ts);
        visit(self.m_context);
    }

private:
    cvt::Field<cvt::I64> m_ts { 1, "ts" };
    cvt::Field<cvt::String> m_context { 2, "context" };
};
