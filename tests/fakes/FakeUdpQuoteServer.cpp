/*
 * Plays a UDP push peer: it hears text commands on one socket, keeps the list of subscribers they
 * imply and sends datagrams back to them. A background thread waits on the socket and passes each
 * datagram to heard(), which records it and updates the list. The push methods run on the caller's
 * thread and send to a copy of the live list. One mutex guards the commands and subscribers that
 * both sides share. An eventfd wakes the thread so that stop() can join it before the descriptors
 * close.
 */
#include "tests/fakes/FakeUdpQuoteServer.h"

#include "platform/foundation/Value.h"
#include "tests/fakes/FakeHttpServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace fakes {

namespace {

// Larger than the biggest UDP payload over IPv4 (65507 bytes), so recvfrom() cannot cut a command
// short.
constexpr std::size_t kMaxDatagram = 65536;

double now() { return ns::Clock::current().monotonic(); }

sockaddr_in loopback(const char* address, std::uint16_t port)
{
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, address, &in.sin_addr);
    return in;
}

// A datagram socket bound to the address and port; -1 when that fails.
int boundSocket(const sockaddr_in& address)
{
    // Non-blocking, because serve() reads until recvfrom() fails; a blocking socket would hang
    // there and miss the wake-up.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd != -1 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

bool sendTo(int fd, std::string_view bytes, const ns::Data& to)
{
    // An empty datagram counts as sent: sendto() answers 0, which equals the size 0.
    return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(to.data()),
                    static_cast<socklen_t>(to.size()))
        == static_cast<ssize_t>(bytes.size());
}

std::string junkBytes(FakeUdpQuoteServer::Junk junk)
{
    using Junk = FakeUdpQuoteServer::Junk;
    switch (junk) {
    case Junk::Garbage: return FakeHttpServer::garbage(48);
    case Junk::Array: return R"([{"Code":"XAU","Last":"1.00"}])";
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    case Junk::InvalidUtf8: return "{\"Code\":\"XAU\",\"Last\":\"\xff\xfe\"}";
    case Junk::NoCode: return R"({"Last":"1.00","High":"1.00","Low":"1.00","QuoteTime":"1700000000"})";
    case Junk::Empty: return {};
    }
    return {};
}

}  // namespace

FakeUdpQuoteServer::FakeUdpQuoteServer(std::uint16_t port, double expiry, Subscribe subscribe,
                                       std::uint16_t defaultPort)
    : m_expiry(expiry)
    , m_subscribe(subscribe)
    , m_defaultPort(defaultPort)
{
    // On failure the constructor leaves m_fd at -1 and starts no thread, so isListening() is false
    // and port() stays 0.
    m_fd = boundSocket(loopback("127.0.0.1", port));
    if (m_fd == -1)
        return;
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    // Reads back the real port, which the kernel chose if the requested one was 0.
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &length);
    m_port = ntohs(bound.sin_port);
    m_wake = eventfd(0, EFD_CLOEXEC);
    // Started last, because serve() copies m_fd and m_wake into its poll set once, at its start.
    m_thread = std::thread([this] { serve(); });
}

FakeUdpQuoteServer::~FakeUdpQuoteServer() { stop(); }

void FakeUdpQuoteServer::stop()
{
    if (m_thread.joinable()) {
        // An eventfd takes exactly an 8-byte integer; the write makes m_wake readable and ends a
        // poll() that has no time-out. The join comes before the closes, so serve() does not use a
        // closed descriptor.
        std::uint64_t one = 1;
        (void)::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    // Resetting both to -1 lets a second call pass through without closing anything twice.
    for (int* fd : { &m_fd, &m_wake }) {
        if (*fd != -1)
            ::close(*fd);
        *fd = -1;
    }
}

std::string FakeUdpQuoteServer::connectTo(std::string_view host) const
{
    return std::string(host) + ':' + std::to_string(m_defaultPort) + ":127.0.0.1:" + std::to_string(m_port);
}

void FakeUdpQuoteServer::serve()
{
    pollfd watched[2] = { { m_fd, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
    std::string buffer(kMaxDatagram, '\0');
    // A signal makes poll() fail with EINTR, which must not end the server.
    while (::poll(watched, 2, -1) >= 0 || errno == EINTR) {
        if (watched[1].revents)
            return;
        sockaddr_storage from {};
        socklen_t length = sizeof from;
        ssize_t got;
        auto* sender = reinterpret_cast<std::uint8_t*>(&from);
        // Drains all queued datagrams. Zero is a valid result here, an empty datagram, so only a
        // negative one ends the loop.
        while ((got = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length))
               >= 0) {
            heard(buffer.substr(0, static_cast<std::size_t>(got)), ns::Data(sender, sender + length));
            // recvfrom() shrinks length to the sender's address size, so it must be restored
            // before the next call.
            length = sizeof from;
        }
    }
}

void FakeUdpQuoteServer::heard(std::string text, const ns::Data& from)
{
    std::lock_guard lock(m_mutex);
    // Must precede the search, since erasing invalidates iterators. It also means that a "2001"
    // after the expiry revives nobody: it is recorded, but its sender has to subscribe again.
    expireLocked();
    m_commands.push_back({ text, from });
    auto subscriber = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                   [&](const Subscriber& s) { return s.address == from; });
    bool subscribes = m_subscribe == Subscribe::WithCodes ? ns::hasPrefix(text, "1001,") : text == "1001";
    if (subscribes) {
        if (subscriber == m_subscribers.end())
            subscriber = m_subscribers.insert(m_subscribers.end(), Subscriber { from, {}, 0 });
        // Skips the five characters of "1001,": "1001,XAU,XAG" leaves "XAU,XAG". A repeated
        // subscription replaces the codes in place, so an address is listed once.
        subscriber->codes = m_subscribe == Subscribe::WithCodes ? text.substr(5) : std::string();
        subscriber->lastHeard = now();
    } else if (text == "2001" && subscriber != m_subscribers.end()) {
        subscriber->lastHeard = now();
    } else if (text == "3001" && subscriber != m_subscribers.end()) {
        m_subscribers.erase(subscriber);
    }
}

// The caller holds m_mutex. With an expiry of 30, a subscriber last heard at 100 stays at time 130
// (100 < 100 is false) and goes just after. The list is mutable so that const readers can expire
// it too.
void FakeUdpQuoteServer::expireLocked() const
{
    double limit = now() - m_expiry;
    std::erase_if(m_subscribers, [&](const Subscriber& s) { return s.lastHeard < limit; });
}

std::vector<FakeUdpQuoteServer::Command> FakeUdpQuoteServer::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::string> FakeUdpQuoteServer::commandTexts() const
{
    std::vector<std::string> texts;
    for (const Command& command : commands())
        texts.push_back(command.text);
    return texts;
}

void FakeUdpQuoteServer::clearCommands()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
}

std::vector<FakeUdpQuoteServer::Subscriber> FakeUdpQuoteServer::subscribers() const
{
    std::lock_guard lock(m_mutex);
    expireLocked();
    return m_subscribers;
}

std::size_t FakeUdpQuoteServer::sendToAll(int fd, std::string_view bytes) const
{
    // subscribers() answers a copy and releases the lock, so commands can still be heard while
    // this sends.
    std::size_t reached = 0;
    for (const Subscriber& subscriber : subscribers())
        reached += sendTo(fd, bytes, subscriber.address);
    return reached;
}

std::size_t FakeUdpQuoteServer::push(const ns::Value& quote) { return pushRaw(quote.dump()); }

std::size_t FakeUdpQuoteServer::pushRaw(std::string_view bytes) { return sendToAll(m_fd, bytes); }

std::size_t FakeUdpQuoteServer::pushJunk(Junk junk) { return pushRaw(junkBytes(junk)); }

std::size_t FakeUdpQuoteServer::pushForeign(const ns::Value& quote, Foreign from)
{
    int fd = boundSocket(from == Foreign::Port ? loopback("127.0.0.1", 0) : loopback("127.0.0.2", m_port));
    if (fd == -1)
        return 0;
    std::size_t reached = sendToAll(fd, quote.dump());
    ::close(fd);
    return reached;
}

// The address is not looked up among the subscribers, so this also reaches a client that has
// unsubscribed or expired.
bool FakeUdpQuoteServer::pushTo(const ns::Data& address, const ns::Value& quote)
{
    return sendTo(m_fd, quote.dump(), address);
}

}  // namespace fakes
