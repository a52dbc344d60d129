/*
 * Holds the envelope as nine typed fields, each keeping its value together with a Thrift id, a
 * name and a set flag. Callers fill them through the setters or the full constructor, and the
 * record interface then writes, reads or archives the object. forEachField presents the same
 * fields in id order to generic code. The class does not relate the fields to each other, so
 * keeping them consistent is up to whoever fills them.
 */
#pragma once
// The upload envelope: one compressed log entry with the fields the
// collector checks before it inflates it.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVEnvelope final : public CVTRecord {
public:
    // Two constants with equal text, because structName() and codingClassName() answer separately
    // and one could change without the other.
    static constexpr const char* kStructName = "CVEnvelope";
    static constexpr std::string_view kCodingClassName = "CVEnvelope";

    CVEnvelope() = default;
    // Every field set, nil object values included; no defaults apply.
    CVEnvelope(cvt::String::Value version, cvt::String::Value address, cvt::String::Value signature, cvt::I32::Value serial_num, cvt::I32::Value ts_secs, cvt::I32::Value length, cvt::Binary::Value entity, cvt::String::Value guid, cvt::String::Value checksum);

    // The getters return a reference into this object without looking at the set flag. Check the
    // matching IsSet method where absence matters, and don't keep the reference beyond the
    // envelope's life.
    const cvt::String::Value& version() const { return m_version.value; }
    void setVersion(cvt::String::Value value) { m_version.set(std::move(value)); }
    bool versionIsSet() const { return m_version.isSet; }
    void unsetVersion() { m_version.unset(); }
    const cvt::String::Value& address() const { return m_address.value; }
    void setAddress(cvt::String::Value value) { m_address.set(std::move(value)); }
    bool addressIsSet() const { return m_address.isSet; }
    void unsetAddress() { m_address.unset(); }
    const cvt::String::Value& signature() const { return m_signature.value; }
    void setSignature(cvt::String::Value value) { m_signature.set(std::move(value)); }
    bool signatureIsSet() const { return m_signature.isSet; }
    void unsetSignature() { m_signature.unset(); }
    const cvt::I32::Value& serial_num() const { return m_serial_num.value; }
    void setSerial_num(cvt::I32::Value value) { m_serial_num.set(std::move(value)); }
    bool serial_numIsSet() const { return m_serial_num.isSet; }
    void unsetSerial_num() { m_serial_num.unset(); }
    const cvt::I32::Value& ts_secs() const { return m_ts_secs.value; }
    void setTs_secs(cvt::I32::Value value) { m_ts_secs.set(std::move(value)); }
    bool ts_secsIsSet() const { return m_ts_secs.isSet; }
    void unsetTs_secs() { m_ts_secs.unset(); }
    // Not derived from entity: replacing the entity leaves this number as it was, so set both.
    const cvt::I32::Value& length() const { return m_length.value; }
    void setLength(cvt::I32::Value value) { m_length.set(std::move(value)); }
    bool lengthIsSet() const { return m_length.isSet; }
    void unsetLength() { m_length.unset(); }
    const cvt::Binary::Value& entity() const { return m_entity.value; }
    void setEntity(cvt::Binary::Value value) { m_entity.set(std::move(value)); }
    bool entityIsSet() const { return m_entity.isSet; }
    void unsetEntity() { m_entity.unset(); }
    const cvt::String::Value& guid() const { return m_guid.value; }
    void setGuid(cvt::String::Value value) { m_guid.set(std::move(value)); }
    bool guidIsSet() const { return m_guid.isSet; }
    void unsetGuid() { m_guid.unset(); }
    // Stored as given; changing another field afterwards does not recompute it.
    const cvt::String::Value& checksum() const { return m_checksum.value; }
    void setChecksum(cvt::String::Value value) { m_checksum.set(std::move(value)); }
    bool checksumIsSet() const { return m_checksum.isSet; }
    void unsetChecksum() { m_checksum.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVEnvelope> initWithCoder(ns::KeyedUnarchiver& coder);

    // Self is deduced as const or non-const, so one list serves visitors that read and visitors
    // that change fields. The visitor is called nine times, from field 1 "version" to field 9
    // "checksum", and is therefore not forwarded as an rvalue. A new field has to be added here
    // too, or visitors will pass it by.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_version);
        visit(self.m_address);
        visit(self.m_signature);
        visit(self.m_serial_num);
        visit(self.m_ts_secs);
        visit(self.m_length);
        visit(self.m_entity);
        visit(self.m_guid);
        visit(self.m_checksum);
    }

private:
    // Thrift identifies a field by its id, so renumbering or reusing one would make existing data
    // read wrongly.
    cvt::Field<cvt::String> m_version { 1, "version" };
    cvt::Field<cvt::String> m_address { 2, "address" };
    cvt::Field<cvt::String> m_signature { 3, "signature" };
    cvt::Field<cvt::I32> m_serial_num { 4, "serial_num" };
    cvt::Field<cvt::I32> m_ts_secs { 5, "ts_secs" };
    cvt::Field<cvt::I32> m_length { 6, "length" };
    cvt::Field<cvt::Binary> m_entity { 7, "entity" };
    cvt::Field<cvt::String> m_guid { 8, "guid" };
    cvt::Field<cvt::String> m_checksum { 9, "checksum" };
};
