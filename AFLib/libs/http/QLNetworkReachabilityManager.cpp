/*
 * Translates the platform's reachability flags into a four-value status and passes each report on
 * to a block and to the notification centre. A manager wraps one target, fixed at construction;
 * startMonitoring() ties the target to the main run loop, and every report, from the target's
 * callback or from the first query, goes through statusForFlags() and then statusChanged().
 * Reports are not compared with the previous status, so the same status can be announced twice in
 * a row.
 */
#include "AFLib/libs/http/QLNetworkReachabilityManager.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ReachabilityTarget.h"

#include <netinet/in.h>

#include <cstring>

std::shared_ptr<QLNetworkReachabilityManager> QLNetworkReachabilityManager::sharedManager()
{
    static const std::shared_ptr<QLNetworkReachabilityManager> shared = [] {
        // Value-initialisation zeroes the address and port, so only the family has to be filled
        // in.
        sockaddr_in any {};
        any.sin_family = AF_INET;
        std::uint8_t bytes[sizeof any];
        std::memcpy(bytes, &any, sizeof any);
        return managerForAddress(bytes);
    }();
    return shared;
}

std::shared_ptr<QLNetworkReachabilityManager> QLNetworkReachabilityManager::managerForDomain(std::string_view domain)
{
    return initWithReachability(net::ReachabilityTarget::withName(domain), AssociationForName);
}

std::shared_ptr<QLNetworkReachabilityManager> QLNetworkReachabilityManager::managerForAddress(std::span<const std::uint8_t> address)
{
    return initWithReachability(net::ReachabilityTarget::withAddress(address), AssociationForAddress);
}

std::shared_ptr<QLNetworkReachabilityManager> QLNetworkReachabilityManager::initWithReachability(
    std::shared_ptr<net::ReachabilityTarget> reachability, Association association)
{
    return std::shared_ptr<QLNetworkReachabilityManager>(new QLNetworkReachabilityManager(std::move(reachability), association));
}

QLNetworkReachabilityManager::QLNetworkReachabilityManager(std::shared_ptr<net::ReachabilityTarget> reachability,
                                                           Association association)
    : m_networkReachability(std::move(reachability))
    , m_networkReachabilityAssociation(association)
{
}

QLNetworkReachabilityManager::~QLNetworkReachabilityManager()
{
    // The target is shared and may outlive the manager, so it is taken off the main run loop here,
    // while the member still holds it.
    stopMonitoring();
}

QLNetworkReachabilityManager::Status QLNetworkReachabilityManager::statusForFlags(net::ReachabilityFlags flags)
{
    using Flag = net::ReachabilityFlag;
    const bool reachable = flags & Flag::Reachable;
    const bool needsConnection = flags & Flag::ConnectionRequired;
    const bool canConnectAutomatically = flags & (Flag::ConnectionOnDemand | Flag::ConnectionOnTraffic);
    // The intervention bit counts only when a connection is required. Reachable with
    // ConnectionRequired and ConnectionOnDemand gives Wi-Fi; adding InterventionRequired makes
    // that not reachable, while Reachable with InterventionRequired alone is still Wi-Fi.
    const bool canConnectWithoutUser = canConnectAutomatically && !(flags & Flag::InterventionRequired);
    if (!reachable || (needsConnection && !canConnectWithoutUser))
        return StatusNotReachable;
    return (flags & Flag::IsWWAN) ? StatusReachableViaWWAN : StatusReachableViaWiFi;
}

void QLNetworkReachabilityManager::startMonitoring()
{
    // Makes a repeated start a restart, so the target is not scheduled on the run loop twice.
    stopMonitoring();
    if (!m_networkReachability)
        return;
    // The target's callback holds the manager weakly: a manager that has
    // gone simply stops reporting.
    std::weak_ptr<QLNetworkReachabilityManager> weak = weak_from_this();
    m_networkReachability->setCallback([weak](net::ReachabilityFlags flags) {
        if (auto manager = weak.lock())
            manager->statusChanged(statusForFlags(flags));
    });
    m_networkReachability->scheduleWithRunLoop(ns::RunLoop::main());
    if (m_networkReachabilityAssociation != AssociationForName) {
        // The first status is fetched on a background queue so that the caller does not wait for
        // the query. The block holds the target strongly, which keeps it alive for the query even
        // if the manager goes away meanwhile.
        gcd::Queue::global(gcd::Priority::Background)->async([weak, target = m_networkReachability] {
            auto flags = target->flags();
            // Without flags nothing is reported, and the status stays what it was.
            if (!flags)
                return;
            // Back on the main thread, where the target's callback also arrives, so the two
            // sources of reports do not run statusChanged() at the same time.
            gcd::Queue::main()->async([weak, status = statusForFlags(*flags)] {
                if (auto manager = weak.lock())
                    manager->statusChanged(status);
            });
        });
    }
}

void QLNetworkReachabilityManager::stopMonitoring()
{
    if (m_networkReachability)
        m_networkReachability->unscheduleFromRunLoop(ns::RunLoop::main());
}

void QLNetworkReachabilityManager::setReachabilityStatusChangeBlock(StatusBlock block)
{
    m_networkReachabilityStatusBlock.set(std::move(block));
}

void QLNetworkReachabilityManager::statusChanged(Status status)
{
    // Stored before the block runs, so a block that asks isReachable() gets the new answer.
    m_status = status;
    // The block is called through a local copy, so it can replace or clear the stored one while it
    // runs.
    StatusBlock block = m_networkReachabilityStatusBlock.get();
    if (block)
        block(status);
    // The status is captured by value: a later change does not alter what this notification
    // carries.
    gcd::Queue::main()->async([status] {
        ns::NotificationCenter::defaultCenter().post(kDidChangeNotification, nullptr,
                                                     { { kNotificationStatusItem, static_cast<long>(status) } });
    });
}

std::string QLNetworkReachabilityManager::localizedNetworkReachabilityStatusString() const
{
    const char* text = "Unknown";
    switch (m_status) {
    case StatusNotReachable: text = "Not Reachable"; break;
    case StatusReachableViaWWAN: text = "Reachable via WWAN"; break;
    case StatusReachableViaWiFi: text = "Reachable via WiFi"; break;
    case StatusUnknown: break;
    }
    return ns::Bundle::main().localizedString(text, {}, "Quillane");
}
