#pragma once
// The system's reachability: flags derived from the kernel's routing table
// through rtnetlink, with a name resolution for host names.
//
// - An address is reachable when the kernel has a usable route to it; it is
//   direct when that route needs no gateway, and local (and direct) when it
//   is one of this machine's own addresses.
// - The zero address (0.0.0.0 or ::) stands for "the internet": reachable
//   when there is a default route.
// - A host name is resolved (getaddrinfo) and takes the flags of its first
//   reachable address; a name that does not resolve is not reachable.
//
// - The way is cellular (WWAN) when the route leaves through an interface
//   the kernel marks as one: "DEVTYPE=wwan" in the interface's uevent file
//   under sysfs (<sysfs>/class/net/<name>/uevent).
//
// Linux has no on-demand or intervention states, so those bits are never
// set. Changes of links, addresses and routes are watched on a netlink
// socket while anyone observes. Nothing here changes network state.

#include "platform/net/ReachabilitySource.h"

#include <filesystem>
#include <string_view>

namespace gcd {
class Source;
}

namespace net {

class ReachabilityNetlinkSource final : public ReachabilitySource,
                                        public std::enable_shared_from_this<ReachabilityNetlinkSource> {
public:
    // `sysfsRoot` is where the interfaces' descriptions are read (tests give
    // a tree of their own).
    explicit ReachabilityNetlinkSource(std::filesystem::path sysfsRoot = "/sys");
    ~ReachabilityNetlinkSource() override;

    // Whether an interface's uevent text marks it as cellular.
    static bool ueventMarksCellular(std::string_view uevent);

    std::optional<ReachabilityFlags> flagsForName(const std::string& host) override;
    std::optional<ReachabilityFlags> flagsForAddress(std::span<const std::uint8_t> address) override;

private:
    void startWatching() override;
    void stopWatching() override;

    bool isCellular(int interfaceIndex) const;

    const std::filesystem::path m_sysfsRoot;
    std::shared_ptr<gcd::Source> m_watch;
};

}  // namespace net
