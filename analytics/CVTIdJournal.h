/*
 * Records a domain, an old and a new identifier and a 64-bit ts, with a flag per slot that says
 * whether the value was given. Code that fills a record uses the setters or the four-argument
 * constructor; code that handles records generically goes through forEachField(), which can reach
 * the private slots because it is a member.
 */
#pragma once
// One change of an identifier.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTIdJournal final : public CVTRecord {
public:
    static constexpr const char* kStructName = "IdJournal";
    static constexpr std::string_view kCodingClassName = "CVTIdJournal";

    // Starts with the four flags clear, the texts nil and ts 0.
    CVTIdJournal() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTIdJournal(cvt::String::Value domain, cvt::String::Value old_id, cvt::String::Value new_id, cvt::I64::Value ts);

    const cvt::String::Value& domain() const { return m_domain.value; }
    void setDomain(cvt::String::Value value) { m_domain.set(std::move(value)); }
    bool domainIsSet() const { return m_domain.isSet; }
    void unsetDomain() { m_domain.unset(); }
    // Returns a reference into the slot, so a later setOld_id() or unsetOld_id() changes what the
    // caller sees; copy the value to keep it.
    const cvt::String::Value& old_id() const { return m_old_id.value; }
    void setOld_id(cvt::String::Value value) { m_old_id.set(std::move(value)); }
    bool old_idIsSet() const { return m_old_id.isSet; }
    // Drops the text as well as the flag, so old_id() then gives nullopt; unsetTs() clears the
    // flag alone.
    void unsetOld_id() { m_old_id.unset(); }
    const cvt::String::Value& new_id() const { return m_new_id.value; }
    void setNew_id(cvt::String::Value value) { m_new_id.set(std::move(value)); }
    bool new_idIsSet() const { return m_new_id.isSet; }
    void unsetNew_id() { m_new_id.unset(); }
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
    static std::shared_ptr<CVTIdJournal> initWithCoder(ns::KeyedUnarchiver& coder);

    // Visits ids 1 to 4 in rising order; a visitor that emits fields as they come keeps that
    // order.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_domain);
        visit(self.m_old_id);
        visit(self.m_new_id);
        visit(self.m_ts);
    }

private:
    cvt::Field<cvt::String> m_domain { 1, "domain" };
    cvt::Field<cvt::String> m_old_id { 2, "old_id" };
    cvt::Field<cvt::String> m_new_id { 3, "new_id" };
    cvt::Field<cvt::I64> m_ts { 4, "ts" };
};
