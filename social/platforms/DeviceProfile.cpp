/*
 * Builds a device profile from configuration, with the host system filling in much of what is not
 * configured. The cheaper form covers machine, carrier, orientation and locale; the full form
 * starts from it and adds the network interfaces, which it reads from the host on every call.
 */
#include "social/platforms/DeviceProfile.h"

#include "platform/foundation/Configuration.h"
#include "platform/uikit/Device.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// The host's interfaces with an IPv4 address, the one that stands for the
// phone's "en0" and every Ethernet-size hardware address (loopback's too),
// from one read of the host's list. Host names such as "eth0" stand for
// "en0": without one the client would ask for an interface that no host has.
struct HostInterfaces {
    // Tells a failed read from a host that has no interfaces.
    bool read { false };
    std::vector<std::string> ipv4;
    std::string wifi;
    std::map<std::string, std::string> hardwareAddresses;
};

HostInterfaces hostInterfaces()
{
    HostInterfaces found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    found.read = true;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, and reading its family would
        // dereference null.
        if (!entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        // Meaningful for AF_PACKET entries only, so each use below tests the family first.
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (family == AF_PACKET && link->sll_halen == 6) {
            const unsigned char* b = link->sll_addr;
            // Six pairs of digits, five colons and the terminating null make 18.
            char text[18];
            std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
            // Recorded before the loopback test, so that a configured loopback name also finds its
            // address.
            found.hardwareAddresses.emplace(entry->ifa_name, text);
        }
        if (entry->ifa_flags & IFF_LOOPBACK)
            continue;
        // The list has an entry per address, so an interface with two IPv4 addresses would
        // otherwise appear twice.
        if (family == AF_INET && std::find(found.ipv4.begin(), found.ipv4.end(), entry->ifa_name) == found.ipv4.end())
            found.ipv4.emplace_back(entry->ifa_name);
        // The first match in list order wins, with or without an IPv4 address.
        if (family == AF_PACKET && found.wifi.empty() && link->sll_halen == 6)
            found.wifi = entry->ifa_name;
    }
    freeifaddrs(list);
    return found;
}

// "zh_CN.UTF-8" -> language "zh", country "CN".
void localeFromEnvironment(std::string& language, std::string& country)
{
    const char* lang = std::getenv("LANG");
    std::string text = lang ? lang : "";
    text = text.substr(0, text.find_first_of(".@"));
    // "C.UTF-8" has been cut to "C" above and names no locale, so language and country both end up
    // empty.
    if (text == "C" || text == "POSIX")
        text.clear();
    const std::size_t underscore = text.find('_');
    // Without an underscore the count is npos, which takes the whole text: "de" gives language
    // "de" and no country.
    language = text.substr(0, underscore);
    country = underscore == std::string::npos ? "" : text.substr(underscore + 1);
}

}  // namespace

DeviceProfile DeviceProfile::withoutInterfaces()
{
    const ns::Configuration& config = ns::Configuration::shared();
    DeviceProfile profile;
    utsname host {};
    profile.machine = config.string("device.machine", uname(&host) == 0 ? host.machine : "");
    profile.carrier = config.string("device.carrier");
    profile.orientation = int(ui::Device::current().orientation());
    std::string language, country;
    localeFromEnvironment(language, country);
    profile.language = config.string("device.language", language);
    profile.country = config.string("device.country", country);
    return profile;
}

DeviceProfile DeviceProfile::current()
{
    const ns::Configuration& config = ns::Configuration::shared();
    DeviceProfile profile = withoutInterfaces();
    std::optional<ns::Value> interfaces = config.value("device.interfaces");
    std::optional<ns::Value> wifi = config.value("device.wifiInterface");
    // An empty array still counts as set and leaves no IPv4 interfaces; a value of another type
    // falls back to the host.
    const bool setInterfaces = interfaces && interfaces->is_array(), setWifi = wifi && wifi->is_string();
    // Read even when both are configured, because the hardware address and the read flag come from
    // the host alone.
    HostInterfaces host = hostInterfaces();
    profile.interfacesRead = host.read;
    if (setInterfaces) {
        for (const ns::Value& name : *interfaces) {
            if (name.is_string())
                profile.ipv4Interfaces.push_back(name.get<std::string>());
        }
    } else {
        profile.ipv4Interfaces = std::move(host.ipv4);
    }
    profile.wifiInterface = setWifi ? wifi->get<std::string>() : std::move(host.wifi);
    if (auto address = host.hardwareAddresses.find(profile.wifiInterface); address != host.hardwareAddresses.end())
        profile.wifiHardwareAddress = address->second;
    return profile;
}
