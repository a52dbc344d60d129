#pragma once
// The device and application as the short texts that the push and sharing
// clients send their services: time stamps, identifiers, model, screen,
// system, network access, carrier, application names and versions, locale.
// DeviceProtocolData and the push client's CVPushProtocolData (built on it)
// are named views of these functions. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace DeviceDescription {

// The current time in the local zone: "yyyy-MM-dd", "HH:mm:ss",
// "HH:mm:ss.SSS".
std::string dateString();
std::string timeString();
std::string timeMSString();

std::string deviceIDVendorString();
// The hardware address of the Wi-Fi interface (the phone's "en0", see
// DeviceProfile) as "%02X:..."; nullopt, after printing why, when there is
// none.
std::optional<std::string> deviceMacString();
std::string UUIDString();
std::string UUIDMD5String();
std::string deviceModelString();
// "<height> x <width>" in pixels.
std::string resolutionString();
std::string osVersionString();
// "0" portrait or upside down, "1" any other orientation.
std::string orientationString();
bool isPad();
// "WiFi", "CellNetwork" or "".
std::string accessString();
std::string advertisingIdentifierString();
std::string carrierString();
std::string appPackageNameString();
std::string appDisplayNameString();
std::string appBundleVersionString();
std::string appShortVersionString();
std::string countryString();
std::string languageString();
// The local zone's offset from GMT in whole hours, truncated toward zero.
std::string timezoneString();
// The MD5 of the UTF-8 bytes as 32 upper-case hexadecimal digits.
std::string md5Value(std::string_view text);

}  // namespace DeviceDescription
