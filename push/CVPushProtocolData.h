#pragma once
// The push client's device description: the texts of the installation header
// (see DeviceDescription), with the push client's identifier.

#include "social/platforms/DeviceDescription.h"

class CVPushProtocolData {
public:
    static std::string dateString() { return DeviceDescription::dateString(); }
    static std::string timeString() { return DeviceDescription::timeString(); }
    static std::string timeMSString() { return DeviceDescription::timeMSString(); }
    static std::string latString() { return {}; }
    static std::string lngString() { return {}; }
    static std::string cpuString() { return {}; }
    static std::string deviceIDVendorString() { return DeviceDescription::deviceIDVendorString(); }
    static std::optional<std::string> deviceMacString() { return DeviceDescription::deviceMacString(); }
    // CVPushSharedUDID's value.
    static std::string sharedUDIDString();
    static std::string UUIDString() { return DeviceDescription::UUIDString(); }
    static std::string UUIDMD5String() { return DeviceDescription::UUIDMD5String(); }
    static std::string deviceModelString() { return DeviceDescription::deviceModelString(); }
    static std::string resolutionString() { return DeviceDescription::resolutionString(); }
    static std::string osString() { return "iOS"; }
    static std::string osVersionString() { return DeviceDescription::osVersionString(); }
    static std::string orientationString() { return DeviceDescription::orientationString(); }
    static bool isPad() { return DeviceDescription::isPad(); }
    static std::string accessString() { return DeviceDescription::accessString(); }
    static std::string advertisingIdentifierString() { return DeviceDescription::advertisingIdentifierString(); }
    static std::string carrierString() { return DeviceDescription::carrierString(); }
    static std::string appPackageNameString() { return DeviceDescription::appPackageNameString(); }
    static std::string appDisplayNameString() { return DeviceDescription::appDisplayNameString(); }
    static std::string appBundleVersionString() { return DeviceDescription::appBundleVersionString(); }
    static std::string appShortVersionString() { return DeviceDescription::appShortVersionString(); }
    static std::string countryString() { return DeviceDescription::countryString(); }
    static std::string languageString() { return DeviceDescription::languageString(); }
    static std::string timezoneString() { return DeviceDescription::timezoneString(); }
    static std::string md5Value(std::string_view text) { return DeviceDescription::md5Value(text); }
};
