/*
 * Gathers device and application facts as text, from the platform's device, screen and bundle
 * objects or from a DeviceProfile built anew for each call. What depends on network interfaces
 * takes the full profile; the rest takes the one without them and so avoids walking the host's
 * interface list.
 */
#include "social/platforms/DeviceDescription.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/security/Digest.h"
#include "platform/security/Random.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"
#include "social/platforms/DeviceProfile.h"

#include <net/if.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

std::string now(std::string_view pattern) { return ns::DateFormatter::format(ns::Date::now(), pattern); }

std::string infoString(const char* key)
{
    // A missing key or a value that is not a string gives an empty text.
    const ns::Value value = ns::Bundle::main().objectForInfoDictionaryKey(key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

namespace DeviceDescription {

std::string dateString() { return now("yyyy-MM-dd"); }
std::string timeString() { return now("HH:mm:ss"); }
std::string timeMSString() { return now("HH:mm:ss.SSS"); }

std::string deviceIDVendorString() { return ui::Device::current().identifierForVendor(); }

std::optional<std::string> deviceMacString()
{
    const DeviceProfile profile = DeviceProfile::current();
    // An empty interface name has no index either, so a host without a suitable interface stops
    // here.
    if (if_nametoindex(profile.wifiInterface.c_str()) == 0) {
        std::printf("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    // After a failed interface read this is reached only when the configuration named the
    // interface; otherwise the name is empty and the check above has returned.
    if (!profile.interfacesRead) {
        std::printf("Error: sysctl, take 1\n");
        return std::nullopt;
    }
    // The interface exists, but no six-byte hardware address was recorded under its name.
    if (profile.wifiHardwareAddress.empty()) {
        std::printf("Error: sysctl, take 2\n");
        return std::nullopt;
    }
    return profile.wifiHardwareAddress;
}

std::string UUIDString() { return sec::Random::uuidString(); }
// Hashes a new UUID on each call, so a caller that needs a stable value must keep the result.
std::string UUIDMD5String() { return md5Value(UUIDString()); }
std::string deviceModelString() { return DeviceProfile::withoutInterfaces().machine; }

std::string resolutionString()
{
    const ui::Screen screen = ui::Screen::main();
    const cg::Rect bounds = screen.bounds();
    // A scale of zero or less counts as 1, so that it cannot turn the size into zero or a negative
    // number.
    const double scale = screen.scale() > 0 ? screen.scale() : 1;
    // Height comes first: bounds 390 wide and 844 high at scale 3 give "2532 x 1170".
    return ns::format("%d x %d", int(std::lround(bounds.size.height * scale)), int(std::lround(bounds.size.width * scale)));
}

std::string osVersionString() { return ui::Device::current().systemVersion(); }

std::string orientationString()
{
    const int orientation = DeviceProfile::withoutInterfaces().orientation;
    return orientation == 1 || orientation == 2 ? "0" : "1";
}

bool isPad() { return ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad; }

std::string accessString()
{
    // An emulator is always on the wireless network: its interfaces are not
    // read at all.
    const std::string machine = DeviceProfile::withoutInterfaces().machine;
    // With no configured machine the name is the host's own, so a 64-bit PC reports WiFi here
    // whatever its interfaces.
    if (ui::Device::current().model() == "iPhone Simulator" || machine == "x86_64" || machine == "i386")
        return "WiFi";
    const std::vector<std::string> names = DeviceProfile::current().ipv4Interfaces;
    if (names.empty())
        return "";
    return std::find(names.begin(), names.end(), "en0") != names.end() ? "WiFi" : "CellNetwork";
}

std::string advertisingIdentifierString() { return DeviceProfile::withoutInterfaces().advertisingIdentifier; }
std::string carrierString() { return DeviceProfile::withoutInterfaces().carrier; }
std::string appPackageNameString() { return infoString("CFBundleIdentifier"); }
std::string appDisplayNameString() { return infoString("CFBundleDisplayName"); }
std::string appBundleVersionString() { return infoString("CFBundleVersion"); }
std::string appShortVersionString() { return infoString("CFBundleShortVersionString"); }
std::string countryString() { return DeviceProfile::withoutInterfaces().country; }
std::string languageString() { return DeviceProfile::withoutInterfaces().language; }

std::string timezoneString()
{
    tzset();  // follow a changed TZ
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    // Whole hours only: +05:30 is 19800 seconds and gives "5", -03:30 is -12600 and gives "-3".
    return std::to_string(long(local.tm_gmtoff) / 3600);
}

std::string md5Value(std::string_view text) { return sec::Digest::md5Hex(text, sec::HexCase::Upper); }

}  // namespace DeviceDescription
