#pragma once
// The server a UDP client speaks to, and the check that a datagram came
// from it. The host and port are the configured ones, mapped by a
// "net.connectTo" entry ("HOST:PORT:TO-HOST:TO-PORT") so tests can run the
// server on a free port. A numeric host is known at once; a host name is
// resolved off the main thread, and until it is, nothing counts as coming
// from the server. Main thread only.

#include "platform/foundation/Data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UdpServerEndpoint {
public:
    struct Endpoint {
        std::string host;
        std::uint16_t port { 0 };
        bool operator==(const Endpoint&) const = default;
    };

    // The host and port after the "net.connectTo" mapping.
    static Endpoint configured(const std::string& host, std::uint16_t port);

    UdpServerEndpoint();
    ~UdpServerEndpoint();

    // Sends go to this endpoint from now on; its addresses are worked out
    // again only when it changed (or none is known yet).
    void use(Endpoint endpoint);
    const Endpoint& endpoint() const { return m_state->endpoint; }
    bool isFrom(const ns::Data& address) const;

private:
    struct State {
        Endpoint endpoint;
        std::vector<ns::Data> addresses;  // where datagrams may come from
    };
    std::shared_ptr<State> m_state;
};
