/*
 * Answers reachability queries by asking the kernel for routes over a short-lived netlink socket,
 * and watches for changes over a second, long-lived one. A host name is resolved into socket
 * addresses, and each goes the way of a direct address query: parse the bytes, find a route, then
 * look in sysfs whether its interface is cellular. Queries touch no mutable member, so they can
 * run side by side. The watching side does not interpret its messages; it only tells observers to
 * ask again. The base class starts and stops it with the first and last observer.
 */
#include "platform/net/ReachabilityNetlinkSource.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Source.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace net {

namespace {

// Replies come within microseconds; the bound only keeps a broken kernel
// interface from hanging a caller.
constexpr int kReplyTimeoutMs = 1000;
constexpr int kMaxReplyMessages = 4096;
constexpr int kMaxDrainPerEvent = 64;
constexpr std::size_t kMaxUeventBytes = 4096;

// A destination in the form a route request carries: raw network-order bytes, 4 for AF_INET and 16
// for AF_INET6. Port and scope of the socket address are dropped.
struct Address {
    int family { AF_UNSPEC };
    std::array<std::uint8_t, 16> bytes {};
    std::size_t length { 0 };

    bool isAny() const
    {
        // Bytes past `length` are not looked at. A true result makes flagsForAddress look for a
        // default route instead of a route to this address.
        for (std::size_t i = 0; i < length; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }
};

std::optional<Address> parseAddress(std::span<const std::uint8_t> data)
{
    Address address;
    // The size picks the layout and the family inside must agree with it: 16 bytes that say
    // AF_INET6 are refused, not read as IPv4.
    if (data.size() == sizeof(sockaddr_in)) {
        sockaddr_in in {};
        // Copied out because the span is plain bytes and promises no alignment for a sockaddr.
        std::memcpy(&in, data.data(), sizeof in);
        if (in.sin_family != AF_INET)
            return std::nullopt;
        address.family = AF_INET;
        address.length = 4;
        std::memcpy(address.bytes.data(), &in.sin_addr, 4);
        return address;
    }
    if (data.size() == sizeof(sockaddr_in6)) {
        sockaddr_in6 in6 {};
        std::memcpy(&in6, data.data(), sizeof in6);
        if (in6.sin6_family != AF_INET6)
            return std::nullopt;
        address.family = AF_INET6;
        address.length = 16;
        std::memcpy(address.bytes.data(), &in6.sin6_addr, 16);
        return address;
    }
    return std::nullopt;
}

// One request/reply exchange with the kernel's routing socket.
class RouteSocket {
public:
    RouteSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        if (m_fd < 0)
            return;
        timeval timeout { 0, kReplyTimeoutMs * 1000 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RouteSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns its descriptor; a copy would close the same number a second time.
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Sends the request and calls `onRoute` for every route message of the
    // reply. False when the kernel answered with an error or not at all.
    template <typename OnRoute>
    bool exchange(nlmsghdr& request, OnRoute onRoute)
    {
        // A zero nl_pid addresses the kernel itself.
        sockaddr_nl kernel {};
        kernel.nl_family = AF_NETLINK;
        // The kernel echoes this number in its replies, which lets the loop below skip messages
        // that belong to another request.
        request.nlmsg_seq = ++m_sequence;
        if (::sendto(m_fd, &request, request.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
            return false;
        // A dump is answered by many messages, possibly over several datagrams, and ends with
        // NLMSG_DONE. A plain request is complete after its first matching message.
        const bool dump = request.nlmsg_flags & NLM_F_DUMP;
        std::vector<char> buffer(32 * 1024);
        // The count advances in the inner loop, so the limit covers the whole exchange and not one
        // datagram. It is tested between datagrams.
        for (int messages = 0; messages < kMaxReplyMessages;) {
            ssize_t received = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (received <= 0)
                return false;
            int length = static_cast<int>(received);
            // NLMSG_OK, without its comparison of the header's unsigned
            // length with the signed rest.
            auto whole = [&](const nlmsghdr* h) {
                // The signed test comes first because NLMSG_NEXT can take `length` below zero: a
                // last message of 30 bytes is stepped over as 32, leaving -2. Only after that test
                // is the cast to unsigned meaningful.
                return length >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr)
                    && h->nlmsg_len <= static_cast<unsigned>(length);
            };
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); whole(h);
                 h = NLMSG_NEXT(h, length), ++messages) {
                if (h->nlmsg_seq != m_sequence)
                    continue;
                // Ends the exchange with success even if no route was passed on; an empty dump is
                // not an error.
                if (h->nlmsg_type == NLMSG_DONE)
                    return true;
                // An error code of 0 is an acknowledgement. A destination without a route also
                // arrives here, with a nonzero code, so `onRoute` is not called for it.
                if (h->nlmsg_type == NLMSG_ERROR)
                    return reinterpret_cast<nlmsgerr*>(NLMSG_DATA(h))->error == 0;
                if (h->nlmsg_type == RTM_NEWROUTE)
                    onRoute(*h);
                if (!dump)
                    return true;
            }
        }
        return false;
    }

private:
    int m_fd { -1 };
    std::uint32_t m_sequence { 0 };
};

// Laid out as the kernel reads it: header (16 bytes), rtmsg (12), then attributes from offset 28.
// The one attribute used here, an IPv6 destination, takes 20 of the 64 bytes.
struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    std::array<char, 64> attributes;
};

// Returns the first attribute of the type, or nullptr. The pointer leads into the receive buffer
// of exchange(), so it must not be kept beyond the `onRoute` call.
const rtattr* findAttribute(const nlmsghdr& message, unsigned short type)
{
    const auto* route = reinterpret_cast<const rtmsg*>(NLMSG_DATA(&message));
    int length = static_cast<int>(RTM_PAYLOAD(&message));
    // RTA_NEXT subtracts each attribute's aligned size from `length`, and RTA_OK stops at one that
    // does not fit in the rest.
    for (const rtattr* a = RTM_RTA(route); RTA_OK(a, length); a = RTA_NEXT(a, length))
        if (a->rta_type == type)
            return a;
    return nullptr;
}

// The flags of a way and the interface it leaves through (0 when unknown).
struct Route {
    ReachabilityFlags flags { 0 };
    int interfaceIndex { 0 };
};

int outputInterface(const nlmsghdr& message)
{
    const rtattr* oif = findAttribute(message, RTA_OIF);
    // A missing or too short attribute gives 0, which isCellular() takes as not cellular.
    if (!oif || RTA_PAYLOAD(oif) < sizeof(int))
        return 0;
    int index = 0;
    std::memcpy(&index, RTA_DATA(oif), sizeof index);
    return index;
}

// The kernel's answer for one destination, as "ip route get" asks it.
Route routeTo(RouteSocket& socket, const Address& address)
{
    RouteRequest request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.route.rtm_family = static_cast<unsigned char>(address.family);
    // The prefix length is in bits and covers the full address: 32 for IPv4, 128 for IPv6.
    request.route.rtm_dst_len = static_cast<unsigned char>(address.length * 8);
    // The attribute goes right behind the rtmsg, so its place is computed from the message length
    // before that length grows.
    auto* destination = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    destination->rta_type = RTA_DST;
    destination->rta_len = static_cast<unsigned short>(RTA_LENGTH(address.length));
    std::memcpy(RTA_DATA(destination), address.bytes.data(), address.length);
    // Must count the attribute, since exchange() sends exactly nlmsg_len bytes: 28 + 8 = 36 for
    // IPv4, 28 + 20 = 48 for IPv6.
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(destination->rta_len);

    Route found;
    // The result is not needed: on an error or no answer the lambda has not run, and `found` keeps
    // zero flags, which means not reachable. Route types other than local and unicast, such as
    // blackhole, leave it at zero too.
    socket.exchange(request.header, [&](const nlmsghdr& message) {
        const auto* route = reinterpret_cast<const rtmsg*>(NLMSG_DATA(&message));
        if (route->rtm_type == RTN_LOCAL)
            found.flags = ReachabilityFlag::Reachable | ReachabilityFlag::IsLocalAddress | ReachabilityFlag::IsDirect;
        else if (route->rtm_type == RTN_UNICAST)
            found.flags = ReachabilityFlag::Reachable
                | (findAttribute(message, RTA_GATEWAY) ? ReachabilityFlags(0)
                                                       : ReachabilityFlags(ReachabilityFlag::IsDirect));
        else
            return;
        found.interfaceIndex = outputInterface(message);
    });
    return found;
}

// A usable default route of the family in the main table.
Route defaultRoute(RouteSocket& socket, int family)
{
    // No destination is given, because the dump lists routes and the lambda picks among them.
    RouteRequest request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.route.rtm_family = static_cast<unsigned char>(family);

    Route found;
    socket.exchange(request.header, [&](const nlmsghdr& message) {
        const auto* route = reinterpret_cast<const rtmsg*>(NLMSG_DATA(&message));
        // The first match is kept, and the zero test makes later ones fall through while
        // exchange() reads on to the end of the dump. A destination length of 0 is what makes a
        // route a default one; routes on a link that is down do not count.
        if (found.flags == 0 && route->rtm_dst_len == 0 && route->rtm_type == RTN_UNICAST
            && route->rtm_table == RT_TABLE_MAIN && !(route->rtm_flags & RTNH_F_LINKDOWN))
            found = { ReachabilityFlag::Reachable, outputInterface(message) };
    });
    return found;
}

}  // namespace

ReachabilityNetlinkSource::ReachabilityNetlinkSource(std::filesystem::path sysfsRoot)
    : m_sysfsRoot(std::move(sysfsRoot))
{
}

bool ReachabilityNetlinkSource::ueventMarksCellular(std::string_view uevent)
{
    while (!uevent.empty()) {
        // Without a newline `end` is npos, so substr takes the whole rest and the loop ends after
        // this line. In "A=1\nDEVTYPE=wwan" the first pass finds 3 and removes 4 characters, and
        // the second matches.
        std::size_t end = uevent.find('\n');
        std::string_view line = uevent.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The whole line must match; "DEVTYPE=wwan0" or a match inside another value does not
        // count.
        if (line == "DEVTYPE=wwan")
            return true;
        if (end == std::string_view::npos)
            break;
        uevent.remove_prefix(end + 1);
    }
    return false;
}

bool ReachabilityNetlinkSource::isCellular(int interfaceIndex) const
{
    char name[IF_NAMESIZE] = {};
    // The lookup fails when the interface has gone since the route was read; the way then counts
    // as not cellular.
    if (interfaceIndex <= 0 || !::if_indextoname(static_cast<unsigned>(interfaceIndex), name))
        return false;
    // A uevent file is a few lines; more is not one.
    std::ifstream file(m_sysfsRoot / "class" / "net" / name / "uevent");
    // A file that cannot be opened reads 0 bytes, so the text shrinks to empty and the answer is
    // false.
    std::string text(kMaxUeventBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return ueventMarksCellular(text);
}

std::optional<ReachabilityFlags> ReachabilityNetlinkSource::flagsForAddress(std::span<const std::uint8_t> data)
{
    auto address = parseAddress(data);
    if (!address)
        return std::nullopt;
    // Opened for this query alone, so concurrent callers never receive each other's replies.
    RouteSocket socket;
    if (!socket.isOpen())
        return std::nullopt;
    Route route = address->isAny() ? defaultRoute(socket, address->family) : routeTo(socket, *address);
    // Only a reachable route has an interface worth looking up.
    if ((route.flags & ReachabilityFlag::Reachable) && isCellular(route.interfaceIndex))
        route.flags |= ReachabilityFlag::IsWWAN;
    return route.flags;
}

ReachabilityNetlinkSource::~ReachabilityNetlinkSource()
{
    // The descriptor is not closed here: the cancel handler set in startWatching() does that.
    if (m_watch)
        m_watch->cancel();
}

std::optional<ReachabilityFlags> ReachabilityNetlinkSource::flagsForName(const std::string& host)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // With one socket type, getaddrinfo does not list the same address again for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return ReachabilityFlags(0);
    // Any reachable address wins and ends the search. Otherwise one unreadable address makes the
    // answer nullopt, even if later ones read as unreachable: unreadable then unreachable gives
    // nullopt, unreadable then reachable gives the reachable flags.
    std::optional<ReachabilityFlags> result = ReachabilityFlags(0);
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        // ai_addrlen is 16 or 28 for the IP families, which is what parseAddress() expects.
        auto flags = flagsForAddress({ reinterpret_cast<const std::uint8_t*>(entry->ai_addr), entry->ai_addrlen });
        if (!flags)
            result = std::nullopt;
        else if (*flags & ReachabilityFlag::Reachable) {
            result = flags;
            break;
        }
    }
    ::freeaddrinfo(list);
    return result;
}

void ReachabilityNetlinkSource::startWatching()
{
    // Runs under the base class's mutex, so it must not call notifyChange() itself. If any step
    // fails, m_watch stays empty: queries still work, but no changes are announced.
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return;
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        ::close(fd);
        return;
    }
    m_watch = gcd::Source::read(fd, gcd::Queue::serial("net.reachability.netlink"));
    if (!m_watch) {
        ::close(fd);
        return;
    }
    // The handler is held by the watch and the watch by this object; a strong pointer would keep
    // both alive for good. weak_from_this() needs the object to be owned by a shared_ptr.
    std::weak_ptr<ReachabilityNetlinkSource> weak = weak_from_this();
    m_watch->setEventHandler([weak, fd] {
        // One notice for a burst of messages: observers read the state again
        // anyway.
        std::array<char, 8192> buffer;
        // Empties the socket until nothing is waiting, up to 64 reads, so that a steady stream of
        // messages cannot hold back the notice.
        for (int i = 0; i < kMaxDrainPerEvent && ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0; ++i) {
        }
        if (auto source = weak.lock())
            source->notifyChange();
    });
    // From here on the watch owns the descriptor. Closing it elsewhere could free the number for
    // reuse while the event handler still reads from it.
    m_watch->setCancelHandler([fd] { ::close(fd); });
    m_watch->resume();
}

void ReachabilityNetlinkSource::stopWatching()
{
    if (m_watch)
        m_watch->cancel();
    // An empty m_watch leaves the destructor nothing to cancel, and a later first observer gets a
    // new socket.
    m_watch.reset();
}

}  // namespace net
