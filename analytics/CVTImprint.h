/*
 * Bundles a map of CVTImprintValue records with a version number and a checksum text. The
 * accessors store the checksum without comparing it with the map, so that check falls to the code
 * using the record. Single slots are reached through the accessors, and the whole set through
 * forEachField().
 */
#pragma once
// Named values the collector hands out; echoed back while its checksum
// holds.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

class CVTImprintValue;
namespace ns {
class KeyedUnarchiver;
}

class CVTImprint final : public CVTRecord {
public:
    static constexpr const char* kStructName = "Imprint";
    static constexpr std::string_view kCodingClassName = "CVTImprint";

    CVTImprint() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTImprint(cvt::Map<CVTImprintValue>::Value property, cvt::I32::Value version, cvt::String::Value checksum);

    const cvt::Map<CVTImprintValue>::Value& property() const { return m_property.value; }
    // Takes the map by value: pass it with std::move to avoid copying its keys and nodes. The
    // records in it stay shared either way.
    void setProperty(cvt::Map<CVTImprintValue>::Value value) { m_property.set(std::move(value)); }
    bool propertyIsSet() const { return m_property.isSet; }
    void unsetProperty() { m_property.unset(); }
    const cvt::I32::Value& version() const { return m_version.value; }
    void setVersion(cvt::I32::Value value) { m_version.set(std::move(value)); }
    bool versionIsSet() const { return m_version.isSet; }
    // Leaves the number in place: after setVersion(3) and unsetVersion(), version() is still 3 and
    // versionIsSet() is false.
    void unsetVersion() { m_version.unset(); }
    const cvt::String::Value& checksum() const { return m_checksum.value; }
    void setChecksum(cvt::String::Value value) { m_checksum.set(std::move(value)); }
    bool checksumIsSet() const { return m_checksum.isSet; }
    void unsetChecksum() { m_checksum.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    // Differs from structName(), "CVTImprint" against "Imprint", so the two are not
    // interchangeable.
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTImprint> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_property);
        visit(self.m_version);
        visit(self.m_checksum);
    }

private:
    cvt::Field<cvt::Map<CVTImprintValue>> m_property { 1, "property" };
    cvt::Field<cvt::I32> m_version { 2, "version" };
    cvt::Field<cvt::String> m_checksum { 3, "checksum" };
};
