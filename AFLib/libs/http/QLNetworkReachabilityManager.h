#pragma once
// Watches whether the network (or one host) can be reached and tells a
// block and the notification centre when that changes. Reports come on the
// main thread: the status block first, then the notification
// "com.marrowfen.networking.reachability.change" with the status under
// "QuillaneReachabilityNotificationStatusItem".
//
// Nothing starts the shared manager: it reports only once a client calls
// startMonitoring(). A manager made for a host name reports once the name
// has been looked up; one made for an address reports its status at once.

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

class QLNetworkReachabilityManager : public std::enable_shared_from_this<QLNetworkReachabilityManager> {
public:
    enum Status : long { StatusUnknown = -1, StatusNotReachable = 0, StatusReachableViaWWAN = 1, StatusReachableViaWiFi = 2 };
    // How the target was made.
    enum Association : unsigned { AssociationForAddress = 1, AssociationForName = 3 };
    using StatusBlock = std::function<void(Status status)>;

    static constexpr const char* kDidChangeNotification = "com.marrowfen.networking.reachability.change";
    static constexpr const char* kNotificationStatusItem = "QuillaneReachabilityNotificationStatusItem";

    // One per process, for the zero address (the internet at large).
    static std::shared_ptr<QLNetworkReachabilityManager> sharedManager();
    static std::shared_ptr<QLNetworkReachabilityManager> managerForDomain(std::string_view domain);
    // `address` holds a sockaddr_in or a sockaddr_in6.
    static std::shared_ptr<QLNetworkReachabilityManager> managerForAddress(std::span<const std::uint8_t> address);
    // A manager without a target (a name or address the platform refused)
    // never reports.
    static std::shared_ptr<QLNetworkReachabilityManager> initWithReachability(std::shared_ptr<net::ReachabilityTarget> reachability,
                                                                              Association association);
    ~QLNetworkReachabilityManager();

    // Not reachable unless the reachable bit is set, and not when a
    // connection is required that cannot be made without the user; else
    // WWAN when the WWAN bit is set, Wi-Fi otherwise.
    static Status statusForFlags(net::ReachabilityFlags flags);

    Status networkReachabilityStatus() const { return m_status; }
    bool isReachable() const { return isReachableViaWWAN() || isReachableViaWiFi(); }
    bool isReachableViaWWAN() const { return m_status == StatusReachableViaWWAN; }
    bool isReachableViaWiFi() const { return m_status == StatusReachableViaWiFi; }

    void startMonitoring();
    // The status block stays set.
    void stopMonitoring();
    void setReachabilityStatusChangeBlock(StatusBlock block);

    // "Not Reachable", "Reachable via WWAN", "Reachable via WiFi" or "Unknown".
    std::string localizedNetworkReachabilityStatusString() const;

private:
    QLNetworkReachabilityManager(std::shared_ptr<net::ReachabilityTarget> reachability, Association association);
    // The status is set and the block called; the notification follows on a
    // later turn of the main loop.
    void statusChanged(Status status);

    const std::shared_ptr<net::ReachabilityTarget> m_networkReachability;
    const Association m_networkReachabilityAssociation;
    std::atomic<Status> m_status { StatusUnknown };
    ns::Guarded<StatusBlock> m_networkReachabilityStatusBlock;
};
