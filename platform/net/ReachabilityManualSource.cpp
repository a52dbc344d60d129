/*
 * Holds one settable set of flags and gives it back for every name or address query, whatever the
 * argument.
 */
#include "platform/net/ReachabilityManualSource.h"

namespace net {

void ReachabilityManualSource::setFlags(std::optional<ReachabilityFlags> flags)
{
    m_flags.set(flags);
    // The flags are stored first, so an observer that reads them again from its handler gets the
    // new value.
    notifyChange();
}

std::optional<ReachabilityFlags> ReachabilityManualSource::flagsForName(const std::string&) { return m_flags.get(); }

std::optional<ReachabilityFlags> ReachabilityManualSource::flagsForAddress(std::span<const std::uint8_t>)
{
    return m_flags.get();
}

}  // namespace net
