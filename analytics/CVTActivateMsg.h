/*
 * A record with one 64-bit field, ts, that keeps its value and a presence flag side by side, so
 * callers test tsIsSet rather than compare ts with zero. The forEachField template exposes that
 * field to code that walks any record generically.
 */
#pragma once
// The first-activation message, sent until an upload carrying it is
// accepted.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTActivateMsg final : public CVTRecord {
public:
    static constexpr const char* kStructName = "ActivateMsg";
    static constexpr std::string_view kCodingClassName = "CVTActivateMsg";

    CVTActivateMsg() = default;
    // Every field set, nil object values included; no defaults apply.
    explicit CVTActivateMsg(cvt::I64::Value ts);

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
    static std::shared_ptr<CVTActivateMsg> initWithCoder(ns::KeyedUnarchiver& coder);

    // Self is deduced as const or non-const, so one list serves both a visitor that reads the
    // record and one that fills it.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_ts);
    }

private:
    cvt::Field<cvt::I64> m_ts { 1, "ts" };
};
