/*
 * Sixteen numbered fields describing a device: mostly strings, plus a nested resolution record, a
 * boolean and a 64-bit number. Each field carries its value and its own presence flag, so a record
 * can be filled partly and absent details stay distinguishable from empty ones. Named accessors
 * serve callers that know the field, and forEachField serves code that treats all records alike.
 * Nothing here locks, so threads that share a record while one of them changes it need their own
 * synchronisation.
 */
#pragma once
// The device the application runs on.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

// A forward declaration is enough for storing and passing the nested record; a caller that looks
// inside it must include its header.
class CVTResolution;
namespace ns {
class KeyedUnarchiver;
}

class CVTDeviceInfo final : public CVTRecord {
public:
    static constexpr const char* kStructName = "DeviceInfo";
    // Differs from kStructName by its prefix: this one goes with the keyed archive, the other with
    // the Thrift struct.
    static constexpr std::string_view kCodingClassName = "CVTDeviceInfo";

    // Leaves every field unset, so a caller sets just the details it could obtain.
    CVTDeviceInfo() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTDeviceInfo(cvt::String::Value device_id, cvt::String::Value idmd5, cvt::String::Value mac_address, cvt::String::Value open_udid, cvt::String::Value model, cvt::String::Value cpu, cvt::String::Value os, cvt::String::Value os_version, cvt::Struct<CVTResolution>::Value resolution, cvt::Bool::Value is_jailbroken, cvt::String::Value device_board, cvt::String::Value device_brand, cvt::I64::Value device_manutime, cvt::String::Value device_manufacturer, cvt::String::Value device_manuid, cvt::String::Value device_name);

    // The reference points into this record and follows later changes; copy the value if it has to
    // outlast the record.
    const cvt::String::Value& device_id() const { return m_device_id.value; }
    // Takes its argument by value and moves it in, so a caller that no longer needs its own string
    // can move it and avoid a copy.
    void setDevice_id(cvt::String::Value value) { m_device_id.set(std::move(value)); }
    // Check this before reading the value, since an unset field still returns something from its
    // getter.
    bool device_idIsSet() const { return m_device_id.isSet; }
    // Marks the field as absent, which is different from setting it to an empty string.
    void unsetDevice_id() { m_device_id.unset(); }
    const cvt::String::Value& idmd5() const { return m_idmd5.value; }
    void setIdmd5(cvt::String::Value value) { m_idmd5.set(std::move(value)); }
    bool idmd5IsSet() const { return m_idmd5.isSet; }
    void unsetIdmd5() { m_idmd5.unset(); }
    const cvt::String::Value& mac_address() const { return m_mac_address.value; }
    void setMac_address(cvt::String::Value value) { m_mac_address.set(std::move(value)); }
    bool mac_addressIsSet() const { return m_mac_address.isSet; }
    void unsetMac_address() { m_mac_address.unset(); }
    const cvt::String::Value& open_udid() const { return m_open_udid.value; }
    void setOpen_udid(cvt::String::Value value) { m_open_udid.set(std::move(value)); }
    bool open_udidIsSet() const { return m_open_udid.isSet; }
    void unsetOpen_udid() { m_open_udid.unset(); }
    const cvt::String::Value& model() const { return m_model.value; }
    void setModel(cvt::String::Value value) { m_model.set(std::move(value)); }
    bool modelIsSet() const { return m_model.isSet; }
    void unsetModel() { m_model.unset(); }
    const cvt::String::Value& cpu() const { return m_cpu.value; }
    void setCpu(cvt::String::Value value) { m_cpu.set(std::move(value)); }
    bool cpuIsSet() const { return m_cpu.isSet; }
    void unsetCpu() { m_cpu.unset(); }
    const cvt::String::Value& os() const { return m_os.value; }
    void setOs(cvt::String::Value value) { m_os.set(std::move(value)); }
    bool osIsSet() const { return m_os.isSet; }
    void unsetOs() { m_os.unset(); }
    const cvt::String::Value& os_version() const { return m_os_version.value; }
    void setOs_version(cvt::String::Value value) { m_os_version.set(std::move(value)); }
    bool os_versionIsSet() const { return m_os_version.isSet; }
    void unsetOs_version() { m_os_version.unset(); }
    // The nested record has presence flags of its own: resolution can be set here while fields
    // inside it are not.
    const cvt::Struct<CVTResolution>::Value& resolution() const { return m_resolution.value; }
    void setResolution(cvt::Struct<CVTResolution>::Value value) { m_resolution.set(std::move(value)); }
    bool resolutionIsSet() const { return m_resolution.isSet; }
    void unsetResolution() { m_resolution.unset(); }
    const cvt::Bool::Value& is_jailbroken() const { return m_is_jailbroken.value; }
    void setIs_jailbroken(cvt::Bool::Value value) { m_is_jailbroken.set(std::move(value)); }
    // Separates "not jailbroken" from "not known": after setIs_jailbroken(false) this is true,
    // while on a plain-constructed record it is false.
    bool is_jailbrokenIsSet() const { return m_is_jailbroken.isSet; }
    void unsetIs_jailbroken() { m_is_jailbroken.unset(); }
    const cvt::String::Value& device_board() const { return m_device_board.value; }
    void setDevice_board(cvt::String::Value value) { m_device_board.set(std::move(value)); }
    bool device_boardIsSet() const { return m_device_board.isSet; }
    void unsetDevice_board() { m_device_board.unset(); }
    const cvt::String::Value& device_brand() const { return m_device_brand.value; }
    void setDevice_brand(cvt::String::Value value) { m_device_brand.set(std::move(value)); }
    bool device_brandIsSet() const { return m_device_brand.isSet; }
    void unsetDevice_brand() { m_device_brand.unset(); }
    // The one 64-bit number among the device_ fields, so it needs a numeric value where its
    // neighbours take strings.
    const cvt::I64::Value& device_manutime() const { return m_device_manutime.value; }
    void setDevice_manutime(cvt::I64::Value value) { m_device_manutime.set(std::move(value)); }
    bool device_manutimeIsSet() const { return m_device_manutime.isSet; }
    void unsetDevice_manutime() { m_device_manutime.unset(); }
    const cvt::String::Value& device_manufacturer() const { return m_device_manufacturer.value; }
    void setDevice_manufacturer(cvt::String::Value value) { m_device_manufacturer.set(std::move(value)); }
    bool device_manufacturerIsSet() const { return m_device_manufacturer.isSet; }
    void unsetDevice_manufacturer() { m_device_manufacturer.unset(); }
    const cvt::String::Value& device_manuid() const { return m_device_manuid.value; }
    void setDevice_manuid(cvt::String::Value value) { m_device_manuid.set(std::move(value)); }
    bool device_manuidIsSet() const { return m_device_manuid.isSet; }
    void unsetDevice_manuid() { m_device_manuid.unset(); }
    const cvt::String::Value& device_name() const { return m_device_name.value; }
    void setDevice_name(cvt::String::Value value) { m_device_name.set(std::move(value)); }
    bool device_nameIsSet() const { return m_device_name.isSet; }
    void unsetDevice_name() { m_device_name.unset(); }

    // Const, so writing leaves the values and presence flags as they were and the same record can
    // be written again.
    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // The result is a new shared record; no existing instance is changed.
    static std::shared_ptr<CVTDeviceInfo> initWithCoder(ns::KeyedUnarchiver& coder);

    // The single list of fields that generic code sees. With a const record Self becomes const and
    // the visitor gets read-only fields; with a mutable one it can fill them in.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        // The order of these calls is the order in which a visitor meets the fields, here rising
        // by field number.
        visit(self.m_device_id);
        visit(self.m_idmd5);
        visit(self.m_mac_address);
        visit(self.m_open_udid);
        visit(self.m_model);
        visit(self.m_cpu);
        visit(self.m_os);
        visit(self.m_os_version);
        // Passed as one field like the others; a visitor that wants the inner fields has to
        // descend into the nested record itself.
        visit(self.m_resolution);
        visit(self.m_is_jailbroken);
        visit(self.m_device_board);
        visit(self.m_device_brand);
        visit(self.m_device_manutime);
        visit(self.m_device_manufacturer);
        visit(self.m_device_manuid);
        visit(self.m_device_name);
    }

private:
    // The number and name given here apply to a plain-constructed record; the sixteen-value
    // constructor states them again.
    cvt::Field<cvt::String> m_device_id { 1, "device_id" };
    cvt::Field<cvt::String> m_idmd5 { 2, "idmd5" };
    cvt::Field<cvt::String> m_mac_address { 3, "mac_address" };
    cvt::Field<cvt::String> m_open_udid { 4, "open_udid" };
    cvt::Field<cvt::String> m_model { 5, "model" };
    cvt::Field<cvt::String> m_cpu { 6, "cpu" };
    cvt::Field<cvt::String> m_os { 7, "os" };
    cvt::Field<cvt::String> m_os_version { 8, "os_version" };
    // The template argument fixes the nested record's type at compile time, so a visitor can learn
    // from the field which record to create.
    cvt::Field<cvt::Struct<CVTResolution>> m_resolution { 9, "resolution" };
    cvt::Field<cvt::Bool> m_is_jailbroken { 10, "is_jailbroken" };
    // Number 11 is skipped, so don't derive numbers by counting members: this is the eleventh
    // member but field 12. Closing the gap would shift every later field and break exchange with
    // peers that use the present numbers.
    cvt::Field<cvt::String> m_device_board { 12, "device_board" };
    cvt::Field<cvt::String> m_device_brand { 13, "device_brand" };
    cvt::Field<cvt::I64> m_device_manutime { 14, "device_manutime" };
    cvt::Field<cvt::String> m_device_manufacturer { 15, "device_manufacturer" };
    cvt::Field<cvt::String> m_device_manuid { 16, "device_manuid" };
    // The highest number in use is 17, so a further field can take 18 without disturbing the
    // existing ones.
    cvt::Field<cvt::String> m_device_name { 17, "device_name" };
};
