#pragma once
// The market push server. A client subscribes with "1001," and its codes,
// keeps the subscription with "2001" every few seconds and ends it with
// "3001"; the server pushes one JSON quote per datagram to every subscriber.
// A subscriber that sends nothing for `expiry` seconds (of ns::Clock) is
// dropped, as the real server does, because an end command can get lost.
//
// It listens on 127.0.0.1, records every command it hears, and can push
// what no client should accept: garbage, arrays, invalid UTF-8, quotes
// without "Code", empty datagrams, and quotes from a foreign address or port.

#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fakes {

class FakeUdpQuoteServer {
public:
    static constexpr std::uint16_t kDefaultPort = 26001;
    static constexpr double kDefaultExpiry = 30;

    struct Command {
        std::string text;
        ns::Data from;  // the sender's socket address
    };
    struct Subscriber {
        ns::Data address;
        std::string codes;  // what followed "1001,"
        double lastHeard { 0 };
    };
    enum class Junk { Garbage, Array, InvalidUtf8, NoCode, Empty };
    // A second socket: 127.0.0.1 at another port, or 127.0.0.2 at this port.
    enum class Foreign { Port, Address };

    // How a client subscribes: "1001," and its codes (the quote feed), or a
    // bare "1001" (the live news flash); anything else is only recorded.
    enum class Subscribe { WithCodes, Bare };

    // Port 0 takes a free one. When the port is taken nothing listens.
    explicit FakeUdpQuoteServer(std::uint16_t port = kDefaultPort, double expiry = kDefaultExpiry,
                                Subscribe subscribe = Subscribe::WithCodes, std::uint16_t defaultPort = kDefaultPort);
    ~FakeUdpQuoteServer();
    FakeUdpQuoteServer(const FakeUdpQuoteServer&) = delete;
    FakeUdpQuoteServer& operator=(const FakeUdpQuoteServer&) = delete;

    bool isListening() const { return m_fd != -1; }
    std::uint16_t port() const { return m_port; }
    // The "net.connectTo" entry that sends a client's `host` and default
    // port (26001 unless given) here.
    std::string connectTo(std::string_view host) const;

    std::vector<Command> commands() const;
    std::vector<std::string> commandTexts() const;
    void clearCommands();
    // The live subscribers, oldest first.
    std::vector<Subscriber> subscribers() const;

    // Each sends to every live subscriber and answers how many it reached.
    std::size_t push(const ns::Value& quote);
    std::size_t pushRaw(std::string_view bytes);
    std::size_t pushJunk(Junk junk);
    std::size_t pushForeign(const ns::Value& quote, Foreign from);
    // One subscriber only.
    bool pushTo(const ns::Data& address, const ns::Value& quote);

    // Idempotent; the destructor stops too.
    void stop();

private:
    void serve();
    void heard(std::string text, const ns::Data& from);
    void expireLocked() const;
    std::size_t sendToAll(int fd, std::string_view bytes) const;

    int m_fd { -1 };
    int m_wake { -1 };  // eventfd that ends serve()
    std::uint16_t m_port { 0 };
    double m_expiry;
    Subscribe m_subscribe;
    std::uint16_t m_defaultPort;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Command> m_commands;
    mutable std::vector<Subscriber> m_subscribers;
};

}  // namespace fakes
