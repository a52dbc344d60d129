#include "platform/net/ReachabilityManualSource.h"

namespace net {

void ReachabilityManualSource::setFlags(std::optional<ReachabilityFlags> flags)
{
    {
        std::lock_guard lock(m_flagsMutex);
        m_flags = flags;
    }
    notifyChange();
}

std::optional<ReachabilityFlags> ReachabilityManualSource::flagsForName(const std::string&)
{
    std::lock_guard lock(m_flagsMutex);
    return m_flags;
}

std::optional<ReachabilityFlags> ReachabilityManualSource::flagsForAddress(std::span<const std::uint8_t>)
{
    std::lock_guard lock(m_flagsMutex);
    return m_flags;
}

}  // namespace net
