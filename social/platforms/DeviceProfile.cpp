#include "social/platforms/DeviceProfile.h"

#include "platform/foundation/Configuration.h"
#include "platform/uikit/Device.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The host's interfaces with an IPv4 address and the one that stands for
// the phone's "en0", from one read of the host's list. Host names such as
// "eth0" stand for "en0": without one the client would ask for an interface
// that no host has.
struct HostInterfaces {
    std::vector<std::string> ipv4;
    std::string wifi;
};

HostInterfaces hostInterfaces()
{
    HostInterfaces found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET && std::find(found.ipv4.begin(), found.ipv4.end(), entry->ifa_name) == found.ipv4.end())
            found.ipv4.emplace_back(entry->ifa_name);
        if (family == AF_PACKET && found.wifi.empty()
            && reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr)->sll_halen == 6)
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
    if (text == "C" || text == "POSIX")
        text.clear();
    const std::size_t underscore = text.find('_');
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
    const bool setInterfaces = interfaces && interfaces->is_array(), setWifi = wifi && wifi->is_string();
    HostInterfaces host;
    if (!setInterfaces || !setWifi)
        host = hostInterfaces();
    if (setInterfaces) {
        for (const ns::Value& name : *interfaces) {
            if (name.is_string())
                profile.ipv4Interfaces.push_back(name.get<std::string>());
        }
    } else {
        profile.ipv4Interfaces = std::move(host.ipv4);
    }
    profile.wifiInterface = setWifi ? wifi->get<std::string>() : std::move(host.wifi);
    return profile;
}
