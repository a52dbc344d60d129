#pragma once
// Where reachability flags come from: the system's network state
// (ReachabilityNetlinkSource) or flags that a test sets
// (ReachabilityManualSource). A source answers the current flags of a host
// name or a socket address, and tells its observers, from any thread, when
// the network may have changed.

#include "platform/net/ReachabilityFlags.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace net {

class ReachabilitySource {
public:
    using ChangeHandler = std::function<void()>;
    using ObserverId = std::uint64_t;

    // The installed source, else the system's (made on first use).
    static std::shared_ptr<ReachabilitySource> shared();
    // Installs a source for targets made from now on; nullptr restores the
    // system's.
    static void install(std::shared_ptr<ReachabilitySource> source);

    virtual ~ReachabilitySource() = default;

    // nullopt when the flags cannot be read. A host name may be resolved
    // here, so these may block: call them away from the main thread.
    virtual std::optional<ReachabilityFlags> flagsForName(const std::string& host) = 0;
    // `address` holds a socket address: a sockaddr_in (16 bytes) or a
    // sockaddr_in6 (28 bytes).
    virtual std::optional<ReachabilityFlags> flagsForAddress(std::span<const std::uint8_t> address) = 0;

    ObserverId addChangeObserver(ChangeHandler handler);
    void removeChangeObserver(ObserverId id);

protected:
    // Calls every observer, on the calling thread.
    void notifyChange();
    // The first observer came, or the last one went.
    virtual void startWatching() {}
    virtual void stopWatching() {}

private:
    std::mutex m_mutex;
    std::map<ObserverId, std::shared_ptr<const ChangeHandler>> m_observers;
    ObserverId m_nextId { 1 };
};

}  // namespace net
