/*
 * Carries an identity text, a 64-bit ts and a 32-bit version in three slots. CVTIdTracking stores
 * such records in a map under text keys, so the key belonging to a snapshot lives in that map and
 * not in the record. The setters change one slot each and check nothing about the value;
 * forEachField() gives a visitor the three in turn.
 */
#pragma once
// The last value of one identifier domain.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTIdSnapshot final : public CVTRecord {
public:
    static constexpr const char* kStructName = "IdSnapshot";
    static constexpr std::string_view kCodingClassName = "CVTIdSnapshot";

    CVTIdSnapshot() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTIdSnapshot(cvt::String::Value identity, cvt::I64::Value ts, cvt::I32::Value version);

    const cvt::String::Value& identity() const { return m_identity.value; }
    // An empty string is a present value and nullopt is not: onWire() holds after the first and
    // fails after the second, though identityIsSet() is true for both.
    void setIdentity(cvt::String::Value value) { m_identity.set(std::move(value)); }
    bool identityIsSet() const { return m_identity.isSet; }
    void unsetIdentity() { m_identity.unset(); }
    const cvt::I64::Value& ts() const { return m_ts.value; }
    void setTs(cvt::I64::Value value) { m_ts.set(std::move(value)); }
    bool tsIsSet() const { return m_ts.isSet; }
    void unsetTs() { m_ts.unset(); }
    const cvt::I32::Value& version() const { return m_version.value; }
    void setVersion(cvt::I32::Value value) { m_version.set(std::move(value)); }
    // The separate flag is needed because version 0 is also the value of a fresh slot.
    bool versionIsSet() const { return m_version.isSet; }
    void unsetVersion() { m_version.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTIdSnapshot> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_identity);
        visit(self.m_ts);
        visit(self.m_version);
    }

private:
    cvt::Field<cvt::String> m_identity { 1, "identity" };
    cvt::Field<cvt::I64> m_ts { 2, "ts" };
    cvt::Field<cvt::I32> m_version { 3, "version" };
};
