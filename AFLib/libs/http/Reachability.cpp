/*
 * Watches whether a host or address can be reached and reports it in two ways: on demand, by
 * reading the target's current flags, and by notification between startNotifier and stopNotifier.
 * A change arrives on a private serial queue, where the matching block is called, and a
 * notification is then posted on the main queue. While notifying, the object holds a reference to
 * itself, so it lives until stopNotifier is called even if every outside pointer is dropped.
 */
#include "AFLib/libs/http/Reachability.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/ReachabilityTarget.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

namespace {

using Flag = net::ReachabilityFlag;

std::shared_ptr<Reachability> reachabilityForIPv4(std::uint32_t hostOrderAddress)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Socket addresses hold the IPv4 address in network byte order, hence the conversion:
    // 0xA9FE0000 is stored as the bytes 169, 254, 0, 0.
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    std::uint8_t bytes[sizeof address];
    std::memcpy(bytes, &address, sizeof address);
    return Reachability::reachabilityWithAddress(bytes);
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityWithHostname(std::string_view hostname)
{
    // A target that cannot be made gives nullptr, so callers must check before use.
    auto target = net::ReachabilityTarget::withName(hostname);
    return target ? initWithReachabilityRef(std::move(target)) : nullptr;
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(std::string_view hostname)
{
    return reachabilityWithHostname(hostname);
}

std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(std::span<const std::uint8_t> address)
{
    auto target = net::ReachabilityTarget::withAddress(address);
    return target ? initWithReachabilityRef(std::move(target)) : nullptr;
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    return reachabilityForIPv4(INADDR_ANY);
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi()
{
    return reachabilityForIPv4(0xA9FE0000);  // 169.254.0.0
}

std::shared_ptr<Reachability> Reachability::initWithReachabilityRef(std::shared_ptr<net::ReachabilityTarget> reachabilityRef)
{
    return std::shared_ptr<Reachability>(new Reachability(std::move(reachabilityRef)));
}

Reachability::Reachability(std::shared_ptr<net::ReachabilityTarget> reachabilityRef)
    : m_reachabilityRef(std::move(reachabilityRef))
{
}

Reachability::~Reachability()
{
    // An object destroyed here holds no self-reference any more; the call still detaches the
    // callback and the queue from the target, which others may share.
    stopNotifier();
}

void Reachability::setReachableBlock(Block block) { m_reachableBlock.set(std::move(block)); }

void Reachability::setUnreachableBlock(Block block) { m_unreachableBlock.set(std::move(block)); }

// ---- notifying ----------------------------------------------------------------------

bool Reachability::startNotifier()
{
    std::lock_guard lock(m_mutex);
    if (!m_reachabilityRef)
        return false;
    // Keeps the object alive while it notifies; stopNotifier must be called to break this cycle.
    // shared_from_this needs the object to be owned by a shared_ptr already.
    m_reachabilityObject = shared_from_this();
    m_reachabilitySerialQueue = gcd::Queue::serial("com.velmarsh.reachability");
    // The callback holds a weak pointer, leaving m_reachabilityObject as the only self-reference
    // to release.
    std::weak_ptr<Reachability> weak = weak_from_this();
    m_reachabilityRef->setCallback([weak](net::ReachabilityFlags flags) {
        if (auto reachability = weak.lock())
            reachability->reachabilityChanged(flags);
    });
    // The queue is set after the callback, so that one is in place by the time the target has
    // somewhere to deliver.
    m_reachabilityRef->setDispatchQueue(m_reachabilitySerialQueue);
    return true;
}

void Reachability::stopNotifier()
{
    // Declared before the lock's scope so that it is destroyed after the unlock. If it is the last
    // reference, the destructor calls stopNotifier again and locks the same mutex, which would
    // deadlock if it were still held.
    std::shared_ptr<Reachability> self;
    {
        std::lock_guard lock(m_mutex);
        if (m_reachabilityRef) {
            m_reachabilityRef->setCallback(nullptr);
            m_reachabilityRef->setDispatchQueue(nullptr);
        }
        m_reachabilitySerialQueue.reset();
        // Released outside the lock: it may be the last reference.
        self = std::move(m_reachabilityObject);
    }
}

void Reachability::reachabilityChanged(net::ReachabilityFlags flags)
{
    // The blocks run on the serial queue, not the main one, so a block that touches the interface
    // must switch queues itself.
    Block block = isReachableWithFlags(flags) ? m_reachableBlock.get() : m_unreachableBlock.get();
    if (block)
        block(*this);
    // The captured pointer keeps the object alive until the main queue has posted.
    gcd::Queue::main()->async([self = shared_from_this()] {
        ns::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, self.get());
    });
}

// ---- flags --------------------------------------------------------------------------

bool Reachability::isReachableWithFlags(net::ReachabilityFlags flags) const
{
    if (!(flags & Flag::Reachable))
        return false;
    // Both bits must be set to refuse: a connection that is required but not yet made, on a
    // transient link. ConnectionRequired alone still counts as reachable.
    const net::ReachabilityFlags transientRequired = Flag::ConnectionRequired | Flag::TransientConnection;
    if ((flags & transientRequired) == transientRequired)
        return false;
    // A cellular route counts only while m_reachableOnWWAN is set; other routes pass regardless.
    return !(flags & Flag::IsWWAN) || m_reachableOnWWAN;
}

net::ReachabilityFlags Reachability::reachabilityFlags() const
{
    // Unknown flags become 0, so the queries built on this answer false when the target cannot
    // tell.
    return m_reachabilityRef ? m_reachabilityRef->flags().value_or(0) : 0;
}

bool Reachability::isReachable() const
{
    auto flags = m_reachabilityRef ? m_reachabilityRef->flags() : std::nullopt;
    return flags && isReachableWithFlags(*flags);
}

bool Reachability::isReachableViaWWAN() const
{
    // Looks at the raw route only: with m_reachableOnWWAN off this can be true while isReachable
    // is false.
    net::ReachabilityFlags flags = reachabilityFlags();
    return (flags & Flag::Reachable) && (flags & Flag::IsWWAN);
}

bool Reachability::isReachableViaWiFi() const
{
    net::ReachabilityFlags flags = reachabilityFlags();
    return (flags & Flag::Reachable) && !(flags & Flag::IsWWAN);
}

bool Reachability::isConnectionRequired() const
{
    return reachabilityFlags() & Flag::ConnectionRequired;
}

bool Reachability::isConnectionOnDemand() const
{
    net::ReachabilityFlags flags = reachabilityFlags();
    // Needs a connection, and one of the two automatic triggers can bring it up.
    return (flags & Flag::ConnectionRequired) && (flags & (Flag::ConnectionOnTraffic | Flag::ConnectionOnDemand));
}

bool Reachability::isInterventionRequired() const
{
    net::ReachabilityFlags flags = reachabilityFlags();
    return (flags & Flag::ConnectionRequired) && (flags & Flag::InterventionRequired);
}

Reachability::NetworkStatus Reachability::currentReachabilityStatus() const
{
    // Asked first because the WiFi and WWAN queries ignore the transient and m_reachableOnWWAN
    // rules.
    if (!isReachable())
        return NotReachable;
    return isReachableViaWiFi() ? ReachableViaWiFi : ReachableViaWWAN;
}

std::string Reachability::currentReachabilityString() const
{
    const char* text = "No Connection";
    switch (currentReachabilityStatus()) {
    case ReachableViaWWAN: text = "Cellular"; break;
    case ReachableViaWiFi: text = "WiFi"; break;
    case NotReachable: break;
    }
    // The English text doubles as the lookup key for the translation.
    return ns::Bundle::main().localizedString(text);
}

std::string Reachability::currentReachabilityFlags() const
{
    return flagsDescription(reachabilityFlags());
}

std::string Reachability::flagsDescription(net::ReachabilityFlags flags)
{
    // Each flag has a fixed position, with a dash when it is clear: Reachable and IsWWAN alone
    // give "WR -------".
    auto letter = [flags](net::ReachabilityFlags bit, char c) { return (flags & bit) ? c : '-'; };
    std::string text;
    text += letter(Flag::IsWWAN, 'W');
    text += letter(Flag::Reachable, 'R');
    text += ' ';
    text += letter(Flag::ConnectionRequired, 'c');
    text += letter(Flag::TransientConnection, 't');
    text += letter(Flag::InterventionRequired, 'i');
    text += letter(Flag::ConnectionOnTraffic, 'C');
    text += letter(Flag::ConnectionOnDemand, 'D');
    text += letter(Flag::IsLocalAddress, 'l');
    text += letter(Flag::IsDirect, 'd');
    return text;
}

std::string Reachability::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<Reachability: %#lx>", reinterpret_cast<unsigned long>(this));
    return text;
}
