/*
 * Builds a device record from sixteen values and expands the codec macro. The header only
 * forward-declares CVTResolution, so its full definition is included here for the nested field.
 */
#include "analytics/CVTDeviceInfo.h"

#include "analytics/CVTRecordCodec.h"
#include "analytics/CVTResolution.h"

// The first eight parameters share one string type, so the compiler won't notice two swapped
// arguments; check the order at each call. The numbers jump from 10 to 12, so a parameter's
// position is not its field number: device_board is the eleventh argument but field 12. Numbers
// and names must agree with the header's member initialisers, which these replace.
CVTDeviceInfo::CVTDeviceInfo(cvt::String::Value device_id, cvt::String::Value idmd5, cvt::String::Value mac_address, cvt::String::Value open_udid, cvt::String::Value model, cvt::String::Value cpu, cvt::String::Value os, cvt::String::Value os_version, cvt::Struct<CVTResolution>::Value resolution, cvt::Bool::Value is_jailbroken, cvt::String::Value device_board, cvt::String::Value device_brand, cvt::I64::Value device_manutime, cvt::String::Value device_manufacturer, cvt::String::Value device_manuid, cvt::String::Value device_name)
    : m_device_id { 1, "device_id", std::move(device_id) }, m_idmd5 { 2, "idmd5", std::move(idmd5) }, m_mac_address { 3, "mac_address", std::move(mac_address) }, m_open_udid { 4, "open_udid", std::move(open_udid) }, m_model { 5, "model", std::move(model) }, m_cpu { 6, "cpu", std::move(cpu) }, m_os { 7, "os", std::move(os) }, m_os_version { 8, "os_version", std::move(os_version) }, m_resolution { 9, "resolution", std::move(resolution) }, m_is_jailbroken { 10, "is_jailbroken", std::move(is_jailbroken) }, m_device_board { 12, "device_board", std::move(device_board) }, m_device_brand { 13, "device_brand", std::move(device_brand) }, m_device_manutime { 14, "device_manutime", std::move(device_manutime) }, m_device_manufacturer { 15, "device_manufacturer", std::move(device_manufacturer) }, m_device_manuid { 16, "device_manuid", std::move(device_manuid) }, m_device_name { 17, "device_name", std::move(device_name) }
{
}

CVT_DEFINE_RECORD(CVTDeviceInfo)
