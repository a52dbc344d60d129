/*
 * Gathers device texts behind static functions that keep no state of their own. The identifier
 * comes from CVPushSharedUDID, and the other texts declared here are asked of DeviceDescription
 * anew at each call.
 */
#pragma once
// The push client's device description: the texts of the installation header
// (see DeviceProtocolData and DeviceDescription), with the push client's
// identifier.

#include "social/platforms/DeviceProtocolData.h"

// Static functions are chosen at compile time, not overridden. A caller must name this class to
// get the push client's identifier, because a call through DeviceProtocolData does not reach the
// sharedUDIDString here.
class CVPushProtocolData : public DeviceProtocolData {
public:
    // CVPushSharedUDID's value.
    static std::string sharedUDIDString();
    static std::string resolutionString() { return DeviceDescription::resolutionString(); }
    static std::string advertisingIdentifierString() { return DeviceDescription::advertisingIdentifierString(); }
    static std::string carrierString() { return DeviceDescription::carrierString(); }
    static std::string appPackageNameString() { return DeviceDescription::appPackageNameString(); }
    static std::string appDisplayNameString() { return DeviceDescription::appDisplayNameString(); }
    static std::string appBundleVersionString() { return DeviceDescription::appBundleVersionString(); }
    static std::string appShortVersionString() { return DeviceDescription::appShortVersionString(); }
    static std::string countryString() { return DeviceDescription::countryString(); }
    static std::string languageString() { return DeviceDescription::languageString(); }
    static std::string timezoneString() { return DeviceDescription::timezoneString(); }
};
