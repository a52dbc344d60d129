/*
 * Answers questions about the device, the application and the locale. Most answers look first in
 * one shared set of overrides and otherwise ask the system, the main bundle or the environment.
 * The overrides sit behind a guard and are read as a copy, so a reader never holds a reference
 * into the shared set. Nothing is cached here, so a changed override or network shows in the next
 * call.
 */
#include "analytics/CVANProtocolData.h"

#include "AFLib/libs/encoding/SharedUDID.h"
#include "analytics/CVANUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Guarded.h"
#include "platform/security/Random.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>

namespace {

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
ns::Guarded<CVANProtocolData::Overrides>& storedOverrides()
{
    static ns::Guarded<CVANProtocolData::Overrides> overrides;
    return overrides;
}

// Returns a copy. A method that needs several values from the same set must keep one copy, since a
// second call may see newer overrides.
CVANProtocolData::Overrides overrides() { return storedOverrides().get(); }

// A key that is absent or holds something other than a text gives an empty string.
std::string infoString(const char* key)
{
    auto value = ns::Bundle::main().objectForInfoDictionaryKey(key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Lists one name for each IPv4 address, so an interface with two addresses appears twice. A failed
// query gives an empty list, which accessString reports as no network.
std::vector<std::string> ipv4InterfaceNames()
{
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return names;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        names.emplace_back(entry->ifa_name);
    }
    freeifaddrs(list);
    return names;
}

// The user's locale as "ll_RR" from the usual variables, if any.
std::string localeName()
{
    // LC_ALL comes first because it overrides the other two by POSIX rules.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value && std::string(value) != "C" && std::string(value) != "POSIX") {
            std::string name(value);
            // Drops the encoding and modifier: "en_US.UTF-8" gives "en_US" and "sr_RS@latin" gives
            // "sr_RS". With neither present the whole name is kept.
            return name.substr(0, name.find_first_of(".@"));
        }
    }
    return "";
}

}  // namespace

void CVANProtocolData::setOverrides(Overrides values) { storedOverrides().set(std::move(values)); }

std::string CVANProtocolData::deviceModelString()
{
    if (auto value = overrides().machine)
        return *value;
    utsname name {};
    return uname(&name) == 0 ? std::string(name.machine) : std::string();
}

std::string CVANProtocolData::osVersionString()
{
    // value_or evaluates its argument first, so the device is asked even when an override is set.
    return overrides().osVersion.value_or(ui::Device::current().systemVersion());
}

std::string CVANProtocolData::appBundleVersionString()
{
    return overrides().bundleVersion.value_or(infoString("CFBundleVersion"));
}

std::string CVANProtocolData::appShortVersionString()
{
    return overrides().bundleShortVersion.value_or(infoString("CFBundleShortVersionString"));
}

std::string CVANProtocolData::appPackageNameString()
{
    return overrides().bundleIdentifier.value_or(infoString("CFBundleIdentifier"));
}

std::string CVANProtocolData::appDisplayNameString()
{
    return overrides().bundleDisplayName.value_or(infoString("CFBundleDisplayName"));
}

// Takes what follows the underscore: "en_US" gives "US", and a bare "en" gives an empty text.
std::string CVANProtocolData::countryString()
{
    if (auto value = overrides().country)
        return *value;
    auto name = localeName();
    auto underscore = name.find('_');
    return underscore == std::string::npos ? std::string() : name.substr(underscore + 1);
}

std::string CVANProtocolData::languageString()
{
    if (auto value = overrides().language)
        return *value;
    // Joins the parts with a hyphen, so "en_US" becomes "en-US".
    auto name = localeName();
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

long CVANProtocolData::timezone()
{
    long offset = 0;
    if (auto value = overrides().timezoneOffsetSeconds) {
        offset = *value;
    } else {
        auto now = static_cast<std::time_t>(ns::Clock::current().now());
        std::tm local {};
        localtime_r(&now, &local);
        offset = local.tm_gmtoff;
    }
    // An offset of 19800 seconds (+5:30) gives 5, and -12600 (-3:30) gives -3.
    return offset / 3600;  // C++ division truncates toward zero
}

int CVANProtocolData::resolutionHeight()
{
    // One copy supplies both height and scale, so the two belong to the same set of overrides.
    auto values = overrides();
    auto screen = ui::Screen::main();
    double height = values.screenHeight.value_or(screen.bounds().size.height);
    double scale = values.screenScale.value_or(screen.scale());
    // Points times scale gives pixels: 568 at scale 2 is 1136. Without a positive scale the points
    // are used as they are, rather than giving 0.
    return static_cast<int>(scale > 0 ? height * scale : height);
}

int CVANProtocolData::resolutionWidth()
{
    auto values = overrides();
    auto screen = ui::Screen::main();
    double width = values.screenWidth.value_or(screen.bounds().size.width);
    double scale = values.screenScale.value_or(screen.scale());
    return static_cast<int>(scale > 0 ? width * scale : width);
}

// The emulator test comes first, so there even an override of the interface names has no effect.
// Otherwise "en0" among the names means WiFi, any other non-empty list means the cellular network,
// and an empty list gives an empty text.
std::string CVANProtocolData::accessString()
{
    auto machine = deviceModelString();
    auto model = overrides().model.value_or(ui::Device::current().model());
    // An emulator always reports the wireless network.
    if (model == "iPhone Simulator" || machine == "x86_64" || machine == "i386")
        return "WiFi";
    auto names = overrides().ipv4InterfaceNames.value_or(ipv4InterfaceNames());
    if (names.empty())
        return "";
    return std::find(names.begin(), names.end(), "en0") != names.end() ? "WiFi" : "CellNetwork";
}

std::string CVANProtocolData::carrierString()
{
    // No cellular provider is known on this platform.
    return overrides().carrier.value_or("");
}

std::string CVANProtocolData::deviceIDVendorString()
{
    return overrides().idfv.value_or(ui::Device::current().identifierForVendor());
}

std::string CVANProtocolData::sharedUDIDString()
{
    if (auto value = overrides().sharedUDID)
        return *value;
    return SharedUDID::shared().value();
}

bool CVANProtocolData::isDeviceJailBreak()
{
    // The platform gives no sign of tampering to look for.
    return overrides().jailbroken.value_or(false);
}

bool CVANProtocolData::isPad()
{
    if (auto value = overrides().pad)
        return *value;
    return ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad;
}

std::string CVANProtocolData::UUIDString()
{
    return sec::Random::uuidString();
}

// Draws a fresh UUID on each call, so the result cannot be matched to an earlier UUIDString().
std::string CVANProtocolData::UUIDMD5String()
{
    return CVANUtils::md5Value(UUIDString());
}

std::string CVANProtocolData::timeMSString()
{
    double now = ns::Clock::current().now();
    // Rounding down keeps the fraction used for the milliseconds at zero or above, even for a time
    // before 1970.
    auto seconds = static_cast<std::time_t>(std::floor(now));
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((now - static_cast<double>(seconds)) * 1000));
    return text;
}
