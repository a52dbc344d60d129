#pragma once
// A block-based monitor of one host name, address or the local link.
//
// Once startNotifier() has run, every change calls the reachable or the
// unreachable block on the monitor's own serial queue
// ("com.velmarsh.reachability"), not on the main thread: a block that
// touches the screen moves to the main queue itself. Then the notification
// "kReachabilityChangedNotification" (object: the monitor) is posted on the
// main queue. A notifying monitor keeps itself alive until stopNotifier().

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Guarded.h"
#include "platform/net/ReachabilityFlags.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace net {
class ReachabilityTarget;
}

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum NetworkStatus : long { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using Block = std::function<void(Reachability& reachability)>;

    static constexpr const char* kReachabilityChangedNotification = "kReachabilityChangedNotification";

    // nullptr when no target can be made for the name or address.
    static std::shared_ptr<Reachability> reachabilityWithHostname(std::string_view hostname);
    static std::shared_ptr<Reachability> reachabilityWithHostName(std::string_view hostname);
    // `address` holds a sockaddr_in or a sockaddr_in6.
    static std::shared_ptr<Reachability> reachabilityWithAddress(std::span<const std::uint8_t> address);
    // 0.0.0.0: the internet at large.
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    // 169.254.0.0: the link-local network.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();
    static std::shared_ptr<Reachability> initWithReachabilityRef(std::shared_ptr<net::ReachabilityTarget> reachabilityRef);

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Whether a cellular connection counts as reachable; true at first.
    bool reachableOnWWAN() const { return m_reachableOnWWAN; }
    void setReachableOnWWAN(bool on) { m_reachableOnWWAN = on; }
    void setReachableBlock(Block block);
    void setUnreachableBlock(Block block);

    // True when changes are now reported.
    bool startNotifier();
    void stopNotifier();

    // Reachable when the reachable bit is set and not both a connection and
    // a transient one are required; over WWAN only while reachableOnWWAN.
    bool isReachableWithFlags(net::ReachabilityFlags flags) const;
    // These read the flags now (a host name is looked up, which may block);
    // flags that cannot be read count as not reachable.
    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    bool isConnectionRequired() const;
    bool connectionRequired() const { return isConnectionRequired(); }
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    NetworkStatus currentReachabilityStatus() const;
    // 0 when they cannot be read.
    net::ReachabilityFlags reachabilityFlags() const;
    // "Cellular", "WiFi" or "No Connection".
    std::string currentReachabilityString() const;
    // "WR -------": W R, a blank, then c t i C D l d; "-" for a clear bit.
    std::string currentReachabilityFlags() const;
    static std::string flagsDescription(net::ReachabilityFlags flags);
    // "<Reachability: 0x...>"
    std::string description() const;

private:
    explicit Reachability(std::shared_ptr<net::ReachabilityTarget> reachabilityRef);
    // On the serial queue.
    void reachabilityChanged(net::ReachabilityFlags flags);

    const std::shared_ptr<net::ReachabilityTarget> m_reachabilityRef;
    std::atomic<bool> m_reachableOnWWAN { true };
    mutable std::mutex m_mutex;  // the notifier
    gcd::QueuePtr m_reachabilitySerialQueue;
    ns::Guarded<Block> m_reachableBlock;
    ns::Guarded<Block> m_unreachableBlock;
    // Itself, while notifying.
    std::shared_ptr<Reachability> m_reachabilityObject;
};
