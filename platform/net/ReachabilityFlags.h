#pragma once
// The reachability flag bits: what a reachability target reports about the
// way to a host or an address. The values are the platform's own, so code
// that tests bits reads the same as it did there.

#include <cstdint>

namespace net {

using ReachabilityFlags = std::uint32_t;

struct ReachabilityFlag {
    enum : ReachabilityFlags {
        TransientConnection = 1 << 0,
        Reachable = 1 << 1,
        ConnectionRequired = 1 << 2,
        ConnectionOnTraffic = 1 << 3,
        InterventionRequired = 1 << 4,
        ConnectionOnDemand = 1 << 5,
        IsLocalAddress = 1 << 16,
        IsDirect = 1 << 17,
        IsWWAN = 1 << 18,
    };
};

}  // namespace net
