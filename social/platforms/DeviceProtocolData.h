#pragma once
// The device texts that the push client's CVPushProtocolData and the sharing
// client's CVProtocolData share: named views of DeviceDescription, plus the
// texts neither client can know here (location, processor: empty) and the
// system name. Each client adds its own shared identifier. Any thread.

#include "social/platforms/DeviceDescription.h"

class DeviceProtocolData {
public:
    static std::string dateString() { return DeviceDescription::dateString(); }
    static std::string timeString() { return DeviceDescription::timeString(); }
    static std::string timeMSString() { return DeviceDescription::timeMSString(); }
    static std::string latString() { return {}; }
    static std::string lngString() { return {}; }
    static std::string cpuString() { return {}; }
    static std::string deviceIDVendorString() { return DeviceDescription::deviceIDVendorString(); }
    static std::optional<std::string> deviceMacString() { return DeviceDescription::deviceMacString(); }
    static std::string UUIDString() { return DeviceDescription::UUIDString(); }
    static std::string UUIDMD5String() { return DeviceDescription::UUIDMD5String(); }
    static std::string deviceModelString() { return DeviceDescription::deviceModelString(); }
    static std::string osString() { return "iOS"; }
    static std::string osVersionString() { return DeviceDescription::osVersionString(); }
    static std::string orientationString() { return DeviceDescription::orientationString(); }
    static bool isPad() { return DeviceDescription::isPad(); }
    static std::string accessString() { return DeviceDescription::accessString(); }
    static std::string md5Value(std::string_view text) { return DeviceDescription::md5Value(text); }
};
