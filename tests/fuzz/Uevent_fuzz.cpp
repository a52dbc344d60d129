#include "platform/net/ReachabilityNetlinkSource.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdint>
#include <string_view>

// An interface's uevent file under sysfs, as the kernel writes it.
BRENMOOR_FUZZ_TARGET(Uevent)
{
    std::string_view uevent(reinterpret_cast<const char*>(data), size);
    net::ReachabilityNetlinkSource::ueventMarksCellular(uevent);
    return 0;
}
