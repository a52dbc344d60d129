/*
 * Converts between raw socket address buffers and their parts, and finds addresses by interface,
 * by numeric text or by name. Readers first ask family() whether the buffer is long enough, then
 * copy it into a typed structure and take the host text or port from that copy. The finders walk a
 * list from getifaddrs or getaddrinfo, whose ownership sits in a unique_ptr, and copy what matches
 * into new buffers, so no result points into a freed list. No state is kept between calls.
 */
#include "AFLib/libs/sockets/SocketAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// Lists from getaddrinfo and getifaddrs each have their own release function, hence a deleter for
// each.
struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
struct IfAddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;
using IfAddrsList = std::unique_ptr<ifaddrs, IfAddrsFree>;

IfAddrsList interfaces()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return nullptr;
    return IfAddrsList(list);
}

// getaddrinfo for UDP with the port as decimal text.
AddrInfoList lookUp(std::string_view host, std::uint16_t port, int flags, int* code)
{
    // getaddrinfo wants the hint fields that are not set to be zero. Naming the socket type and
    // protocol gives one entry per address instead of one for each kind of socket.
    addrinfo hints {};
    hints.ai_flags = flags;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* list = nullptr;
    *code = getaddrinfo(std::string(host).c_str(), std::to_string(port).c_str(), &hints, &list);
    // After a failure the list has no defined content, so it must not reach freeaddrinfo.
    return AddrInfoList(*code == 0 ? list : nullptr);
}

ns::Data loopback4(std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return SocketAddress::data(&address, sizeof address);
}

ns::Data loopback6(std::uint16_t port)
{
    // Zeroing the structure also clears the flow information and the scope, which are copied into
    // the buffer along with the rest.
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    return SocketAddress::data(&address, sizeof address);
}

bool isLoopbackName(std::string_view name) { return name == "localhost" || name == "loopback"; }

}  // namespace

int SocketAddress::family(const ns::Data& address)
{
    // The smaller structure's size is required before the family is read, so an empty or cut
    // buffer is never read past its end.
    if (address.size() < sizeof(sockaddr_in))
        return 0;
    sa_family_t family = 0;
    // The bytes are copied out because the buffer need not be aligned for a sockaddr. A 20-byte
    // buffer marked AF_INET passes, while the same length marked AF_INET6 falls short of 28 and
    // gives 0.
    std::memcpy(&family, address.data() + offsetof(sockaddr, sa_family), sizeof family);
    if (family == AF_INET)
        return AF_INET;
    if (family == AF_INET6 && address.size() >= sizeof(sockaddr_in6))
        return AF_INET6;
    return 0;
}

std::string SocketAddress::host(const ns::Data& address)
{
    switch (family(address)) {
    case AF_INET: return host4(ipv4(address));
    case AF_INET6: return host6(ipv6(address));
    default: return {};
    }
}

std::uint16_t SocketAddress::port(const ns::Data& address)
{
    switch (family(address)) {
    case AF_INET: return port4(ipv4(address));
    case AF_INET6: return port6(ipv6(address));
    default: return 0;
    }
}

std::string SocketAddress::host4(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] {};
    return inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? text : "";
}

std::string SocketAddress::host6(const sockaddr_in6& address)
{
    char text[INET6_ADDRSTRLEN] {};
    // The text carries no scope, so a link-local address reads as fe80::1 without an interface
    // suffix.
    return inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text) ? text : "";
}

sockaddr_in SocketAddress::ipv4(const ns::Data& address)
{
    sockaddr_in result {};
    // The copy is bounded on both sides: surplus bytes are ignored, and fields that a short buffer
    // does not reach stay zero.
    std::memcpy(&result, address.data(), std::min(address.size(), sizeof result));
    return result;
}

sockaddr_in6 SocketAddress::ipv6(const ns::Data& address)
{
    sockaddr_in6 result {};
    std::memcpy(&result, address.data(), std::min(address.size(), sizeof result));
    return result;
}

ns::Data SocketAddress::data(const void* address, std::size_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(address);
    return ns::Data(bytes, bytes + length);
}

bool SocketAddress::sameEndpoint(const ns::Data& a, const ns::Data& b)
{
    int familyA = family(a);
    // Two buffers without a family are not equal, not even to each other. An IPv4 address and its
    // IPv4-mapped IPv6 form differ in family and so do not match either.
    if (familyA == 0 || familyA != family(b))
        return false;
    if (familyA == AF_INET) {
        sockaddr_in x = ipv4(a), y = ipv4(b);
        return x.sin_addr.s_addr == y.sin_addr.s_addr && x.sin_port == y.sin_port;
    }
    sockaddr_in6 x = ipv6(a), y = ipv6(b);
    return std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0 && x.sin6_port == y.sin6_port;
}

void SocketAddress::fromInterface(std::string_view description, std::uint16_t port, ns::Data* address4,
                                  ns::Data* address6)
{
    // Results are gathered in locals and stored at the end, so a caller's old value is replaced by
    // an empty buffer when nothing was found.
    ns::Data found4, found6;
    if (description.empty()) {
        sockaddr_in any4 {};
        any4.sin_family = AF_INET;
        any4.sin_port = htons(port);
        any4.sin_addr.s_addr = htonl(INADDR_ANY);
        sockaddr_in6 any6 {};
        any6.sin6_family = AF_INET6;
        any6.sin6_port = htons(port);
        any6.sin6_addr = in6addr_any;
        found4 = data(&any4, sizeof any4);
        found6 = data(&any6, sizeof any6);
    } else if (isLoopbackName(description)) {
        found4 = loopback4(port);
        found6 = loopback6(port);
    } else if (IfAddrsList list = interfaces()) {
        for (ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
            // getifaddrs may list an interface without an address.
            if (!entry->ifa_addr)
                continue;
            bool named = entry->ifa_name && description == entry->ifa_name;
            if (entry->ifa_addr->sa_family == AF_INET && found4.empty()) {
                sockaddr_in address;
                std::memcpy(&address, entry->ifa_addr, sizeof address);
                if (named || description == host4(address)) {
                    // The listed address serves no particular port, so the caller's is put in
                    // before the buffer is made.
                    address.sin_port = htons(port);
                    found4 = data(&address, sizeof address);
                }
            } else if (entry->ifa_addr->sa_family == AF_INET6 && found6.empty()) {
                sockaddr_in6 address;
                std::memcpy(&address, entry->ifa_addr, sizeof address);
                if (named || description == host6(address)) {
                    address.sin6_port = htons(port);
                    found6 = data(&address, sizeof address);
                }
            }
        }
    }
    if (address4)
        *address4 = std::move(found4);
    if (address6)
        *address6 = std::move(found6);
}

void SocketAddress::fromNumericHost(std::string_view host, std::uint16_t port, ns::Data* address4,
                                    ns::Data* address6)
{
    ns::Data found4, found6;
    int code = 0;
    // AI_NUMERICHOST forbids a name lookup, so this does not wait for the network: a host name
    // just fails and leaves both results empty.
    AddrInfoList list = host.empty() ? nullptr : lookUp(host, port, AI_NUMERICHOST, &code);
    for (addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && found4.empty())
            found4 = data(entry->ai_addr, entry->ai_addrlen);
        else if (entry->ai_family == AF_INET6 && found6.empty())
            found6 = data(entry->ai_addr, entry->ai_addrlen);
    }
    if (address4)
        *address4 = std::move(found4);
    if (address6)
        *address6 = std::move(found6);
}

std::vector<ns::Data> SocketAddress::resolve(std::string_view host, std::uint16_t port,
                                             std::optional<ns::Error>* error)
{
    // These two names are answered without the resolver and cannot fail.
    if (isLoopbackName(host))
        return { loopback4(port), loopback6(port) };
    int code = 0;
    AddrInfoList list = lookUp(host, port, 0, &code);
    std::vector<ns::Data> addresses;
    for (addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
            addresses.push_back(data(entry->ai_addr, entry->ai_addrlen));
    }
    // A lookup may succeed and still list no IPv4 or IPv6 address; the code is then 0, and
    // EAI_FAIL stands in for it. On success the error is left as the caller set it.
    if (addresses.empty() && error)
        *error = gaiError(code != 0 ? code : EAI_FAIL);
    return addresses;
}

unsigned SocketAddress::interfaceIndex(const ns::Data& address)
{
    int wanted = family(address);
    std::size_t length = wanted == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    // The size must match exactly here, stricter than family(), which lets a longer buffer pass.
    if (wanted == 0 || address.size() != length)
        return 0;
    IfAddrsList list = interfaces();
    for (ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != wanted)
            continue;
        ns::Data candidate = data(entry->ifa_addr, length);
        bool same = false;
        if (wanted == AF_INET) {
            same = ipv4(candidate).sin_addr.s_addr == ipv4(address).sin_addr.s_addr;
        } else {
            sockaddr_in6 x = ipv6(candidate), y = ipv6(address);
            // Port and scope play no part. If two interfaces carry the same address, the one
            // listed first gives the index.
            same = std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
        }
        if (same)
            return if_nametoindex(entry->ifa_name);
    }
    return 0;
}

ns::Error SocketAddress::gaiError(int code)
{
    return ns::Error::make(kNetDBErrorDomain, code, gai_strerror(code));
}
