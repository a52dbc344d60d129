#pragma once
// The live news-flash server: the push server's protocol with a bare "1001"
// to subscribe, on port 26008, pushing one JSON item per datagram.

#include "tests/fakes/FakeUdpQuoteServer.h"

namespace fakes {

class FakeLiveFlashServer : public FakeUdpQuoteServer {
public:
    static constexpr std::uint16_t kDefaultPort = 26008;

    explicit FakeLiveFlashServer(std::uint16_t port = kDefaultPort, double expiry = kDefaultExpiry)
        : FakeUdpQuoteServer(port, expiry, Subscribe::Bare, kDefaultPort)
    {
    }

    // A live-flash item with the fields every item carries.
    static ns::Value item(const std::string& newsId, const std::string& title, const std::string& level = "3",
                          const std::string& type = "0");
};

}  // namespace fakes
