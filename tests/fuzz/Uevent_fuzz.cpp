#include "platform/net/ReachabilityNetlinkSource.h"

#include <cstdint>
#include <string_view>

// An interface's uevent file under sysfs, as the kernel writes it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view uevent(reinterpret_cast<const char*>(data), size);
    net::ReachabilityNetlinkSource::ueventMarksCellular(uevent);
    return 0;
}
