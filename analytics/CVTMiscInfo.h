/*
 * Carries ten optional values about a device and its connection. Each sits in a cvt::Field that
 * joins the value to a wire id, a name and a set flag, so a record can be partly filled. Callers
 * use the accessors, which pass straight through to a single field; code that treats the fields
 * alike, such as the templates in CVTRecordCodec.h, goes through forEachField() instead. Nothing
 * here ties one field to another.
 */
#pragma once
// Locale, carrier and network access of the device.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
class KeyedUnarchiver;
}

class CVTMiscInfo final : public CVTRecord {
public:
    // A C string because cvt::writeRecord() hands it to the protocol's writeStructBegin();
    // cvt::describeRecord() also prints it ahead of the field list.
    static constexpr const char* kStructName = "MiscInfo";
    static constexpr std::string_view kCodingClassName = "CVTMiscInfo";

    CVTMiscInfo() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTMiscInfo(cvt::I32::Value time_zone, cvt::String::Value language, cvt::String::Value country, cvt::Double::Value latitude, cvt::Double::Value longitude, cvt::String::Value carrier, cvt::I32::Value latency, cvt::String::Value display_name, cvt::Enum::Value access_type, cvt::String::Value access_subtype);

    // Returns the stored value whether or not the flag is set, so ask time_zoneIsSet() before
    // relying on it. The reference points into the record and must not outlive it.
    const cvt::I32::Value& time_zone() const { return m_time_zone.value; }
    void setTime_zone(cvt::I32::Value value) { m_time_zone.set(std::move(value)); }
    bool time_zoneIsSet() const { return m_time_zone.isSet; }
    void unsetTime_zone() { m_time_zone.unset(); }
    const cvt::String::Value& language() const { return m_language.value; }
    void setLanguage(cvt::String::Value value) { m_language.set(std::move(value)); }
    bool languageIsSet() const { return m_language.isSet; }
    void unsetLanguage() { m_language.unset(); }
    const cvt::String::Value& country() const { return m_country.value; }
    void setCountry(cvt::String::Value value) { m_country.set(std::move(value)); }
    bool countryIsSet() const { return m_country.isSet; }
    void unsetCountry() { m_country.unset(); }
    const cvt::Double::Value& latitude() const { return m_latitude.value; }
    // Touches the latitude alone: longitude has its own flag, so a complete position takes both
    // setters.
    void setLatitude(cvt::Double::Value value) { m_latitude.set(std::move(value)); }
    bool latitudeIsSet() const { return m_latitude.isSet; }
    void unsetLatitude() { m_latitude.unset(); }
    const cvt::Double::Value& longitude() const { return m_longitude.value; }
    void setLongitude(cvt::Double::Value value) { m_longitude.set(std::move(value)); }
    bool longitudeIsSet() const { return m_longitude.isSet; }
    void unsetLongitude() { m_longitude.unset(); }
    const cvt::String::Value& carrier() const { return m_carrier.value; }
    void setCarrier(cvt::String::Value value) { m_carrier.set(std::move(value)); }
    bool carrierIsSet() const { return m_carrier.isSet; }
    void unsetCarrier() { m_carrier.unset(); }
    const cvt::I32::Value& latency() const { return m_latency.value; }
    void setLatency(cvt::I32::Value value) { m_latency.set(std::move(value)); }
    bool latencyIsSet() const { return m_latency.isSet; }
    void unsetLatency() { m_latency.unset(); }
    const cvt::String::Value& display_name() const { return m_display_name.value; }
    void setDisplay_name(cvt::String::Value value) { m_display_name.set(std::move(value)); }
    bool display_nameIsSet() const { return m_display_name.isSet; }
    void unsetDisplay_name() { m_display_name.unset(); }
    const cvt::Enum::Value& access_type() const { return m_access_type.value; }
    // The codec handles the Enum kind in the same branch as I32, so the value travels as a plain
    // 32-bit integer and a number read from the wire arrives here unchanged.
    void setAccess_type(cvt::Enum::Value value) { m_access_type.set(std::move(value)); }
    bool access_typeIsSet() const { return m_access_type.isSet; }
    void unsetAccess_type() { m_access_type.unset(); }
    const cvt::String::Value& access_subtype() const { return m_access_subtype.value; }
    void setAccess_subtype(cvt::String::Value value) { m_access_subtype.set(std::move(value)); }
    bool access_subtypeIsSet() const { return m_access_subtype.isSet; }
    void unsetAccess_subtype() { m_access_subtype.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTMiscInfo> initWithCoder(ns::KeyedUnarchiver& coder);

    // Self is deduced, so one list serves both a const record being written and a mutable one
    // being read. It is public because the codec templates are free functions. A member missing
    // from this list would still work through its accessors but would be skipped by those
    // templates when they write, read, describe or archive.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_time_zone);
        visit(self.m_language);
        visit(self.m_country);
        visit(self.m_latitude);
        visit(self.m_longitude);
        visit(self.m_carrier);
        visit(self.m_latency);
        visit(self.m_display_name);
        visit(self.m_access_type);
        visit(self.m_access_subtype);
    }

private:
    // cvt::readRecord() matches incoming fields by the number, while the keyed archive uses the
    // name as its key. Changing a number breaks data exchanged over Thrift; changing a name breaks
    // existing archives.
    cvt::Field<cvt::I32> m_time_zone { 1, "time_zone" };
    cvt::Field<cvt::String> m_language { 2, "language" };
    cvt::Field<cvt::String> m_country { 3, "country" };
    cvt::Field<cvt::Double> m_latitude { 4, "latitude" };
    cvt::Field<cvt::Double> m_longitude { 5, "longitude" };
    cvt::Field<cvt::String> m_carrier { 6, "carrier" };
    cvt::Field<cvt::I32> m_latency { 7, "latency" };
    cvt::Field<cvt::String> m_display_name { 8, "display_name" };
    cvt::Field<cvt::Enum> m_access_type { 9, "access_type" };
    cvt::Field<cvt::String> m_access_subtype { 10, "access_subtype" };
};
