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

std::vector<std::string> hostIpv4Interfaces()
{
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return names;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end())
            names.emplace_back(entry->ifa_name);
    }
    freeifaddrs(list);
    return names;
}

// Host names such as "eth0" stand for the phone's "en0": without one the
// client would ask for an interface that no host has.
std::string hostWifiInterface()
{
    std::string name;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return name;
    for (ifaddrs* entry = list; entry && name.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if (reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr)->sll_halen == 6)
            name = entry->ifa_name;
    }
    freeifaddrs(list);
    return name;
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

DeviceProfile DeviceProfile::current()
{
    const ns::Configuration& config = ns::Configuration::shared();
    DeviceProfile profile;
    utsname host {};
    profile.machine = config.string("device.machine", uname(&host) == 0 ? host.machine : "");
    profile.carrier = config.string("device.carrier");
    profile.orientation = int(ui::Device::current().orientation());
    if (std::optional<ns::Value> interfaces = config.value("device.interfaces"); interfaces && interfaces->is_array()) {
        for (const ns::Value& name : *interfaces) {
            if (name.is_string())
                profile.ipv4Interfaces.push_back(name.get<std::string>());
        }
    } else {
        profile.ipv4Interfaces = hostIpv4Interfaces();
    }
    if (std::optional<ns::Value> wifi = config.value("device.wifiInterface"); wifi && wifi->is_string())
        profile.wifiInterface = wifi->get<std::string>();
    else
        profile.wifiInterface = hostWifiInterface();
    std::string language, country;
    localeFromEnvironment(language, country);
    profile.language = config.string("device.language", language);
    profile.country = config.string("device.country", country);
    return profile;
}
