#pragma once
// Socket address data: a byte buffer holding one platform socket address,
// a 16-byte sockaddr_in or a 28-byte sockaddr_in6, port in network byte
// order. These helpers read and make such buffers, turn interface
// descriptions and host names into them, and never trust a buffer's length:
// a buffer too short for its family has no family.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SocketAddress {
public:
    // Domain of resolver errors; the code is the resolver's own.
    static constexpr const char* kNetDBErrorDomain = "kCFStreamErrorDomainNetDB";

    // AF_INET, AF_INET6, or 0 for a buffer that holds neither.
    static int family(const ns::Data& address);
    // Address text and port in host byte order; "" and 0 without a family.
    static std::string host(const ns::Data& address);
    static std::uint16_t port(const ns::Data& address);

    static std::string host4(const sockaddr_in& address);
    static std::string host6(const sockaddr_in6& address);
    static std::uint16_t port4(const sockaddr_in& address) { return ntohs(address.sin_port); }
    static std::uint16_t port6(const sockaddr_in6& address) { return ntohs(address.sin6_port); }

    // The structure in a buffer whose family() is AF_INET / AF_INET6.
    static sockaddr_in ipv4(const ns::Data& address);
    static sockaddr_in6 ipv6(const ns::Data& address);
    static ns::Data data(const void* address, std::size_t length);

    // Same family, address and port (flow information and scope ignored).
    static bool sameEndpoint(const ns::Data& a, const ns::Data& b);

    // An interface description (none: any address; "localhost" or
    // "loopback"; an interface name or address text as getifaddrs lists it)
    // with a port, as an IPv4 and an IPv6 address; either may stay empty.
    static void fromInterface(std::string_view description, std::uint16_t port, ns::Data* address4,
                              ns::Data* address6);
    // A numeric host text with a port; either result may stay empty.
    static void fromNumericHost(std::string_view host, std::uint16_t port, ns::Data* address4, ns::Data* address6);
    // Blocking resolution of a host name for UDP: IPv4 and IPv6 addresses in
    // the resolver's order ("localhost" and "loopback": 127.0.0.1 then ::1).
    // A failure, or an answer with no address, gives a resolver error.
    static std::vector<ns::Data> resolve(std::string_view host, std::uint16_t port, std::optional<ns::Error>* error);
    // The index of the interface that carries this address, or 0.
    static unsigned interfaceIndex(const ns::Data& address);

    static ns::Error gaiError(int code);
};
