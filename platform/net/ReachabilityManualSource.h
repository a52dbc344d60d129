#pragma once
// A reachability source whose flags are set by hand: tests (and the
// simulator) install it to drive every transition a monitor can see. Every
// target reads the same flags.

#include "platform/foundation/Guarded.h"
#include "platform/net/ReachabilitySource.h"

namespace net {

class ReachabilityManualSource final : public ReachabilitySource {
public:
    // nullopt: the flags cannot be read. Observers hear of the change at
    // once, on the calling thread.
    void setFlags(std::optional<ReachabilityFlags> flags);

    std::optional<ReachabilityFlags> flagsForName(const std::string& host) override;
    std::optional<ReachabilityFlags> flagsForAddress(std::span<const std::uint8_t> address) override;

private:
    ns::Guarded<std::optional<ReachabilityFlags>> m_flags { 0 };
};

}  // namespace net
