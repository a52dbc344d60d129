#pragma once
// Helpers of the UDP socket tests: a delegate that records what it hears, a
// plain socket as the far end, and a way to run one test inside a network
// namespace of its own.

#include "AFLib/libs/sockets/AsyncUdpSocket.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace udptest {

inline ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }
inline std::string text(const ns::Data& data) { return std::string(data.begin(), data.end()); }

inline ns::Data loopback(int family, std::uint16_t port)
{
    ns::Data address4, address6;
    SocketAddress::fromInterface("loopback", port, &address4, &address6);
    return family == AF_INET ? address4 : address6;
}

using testsupport::drainMainQueue;
using testsupport::waitFor;

inline bool hasIPv6Loopback()
{
    int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd == -1)
        return false;
    ns::Data address = loopback(AF_INET6, 0);
    bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(address.data()), address.size()) == 0;
    ::close(fd);
    return bound;
}

struct Datagram {
    std::string text;
    ns::Data address;
    std::any context;
};

// Callbacks arrive on the main queue, which the test thread drives.
class RecordingDelegate : public AsyncUdpSocketDelegate {
public:
    void udpSocketDidConnectToAddress(AsyncUdpSocket&, const ns::Data& address) override
    {
        connected.push_back(address);
    }
    void udpSocketDidNotConnect(AsyncUdpSocket&, const ns::Error& error) override { notConnected.push_back(error); }
    void udpSocketDidSendDataWithTag(AsyncUdpSocket&, long tag) override
    {
        sent.push_back(tag);
        log.push_back("sent " + std::to_string(tag));
    }
    void udpSocketDidNotSendDataWithTagDueToError(AsyncUdpSocket&, long tag, const ns::Error& error) override
    {
        notSent.push_back({ tag, error });
    }
    void udpSocketDidReceiveDataFromAddressWithFilterContext(AsyncUdpSocket&, const ns::Data& data,
                                                             const ns::Data& address,
                                                             const std::any& context) override
    {
        received.push_back({ text(data), address, context });
    }
    void udpSocketDidClose(AsyncUdpSocket&, const std::optional<ns::Error>& error) override
    {
        closes.push_back(error);
        log.push_back(error ? "closed with " + error->localizedDescription() : "closed");
    }

    std::vector<ns::Data> connected;
    std::vector<ns::Error> notConnected;
    std::vector<long> sent;
    std::vector<std::pair<long, ns::Error>> notSent;
    std::vector<Datagram> received;
    std::vector<std::optional<ns::Error>> closes;
    std::vector<std::string> log;
};

// A plain non-blocking datagram socket on the loopback address.
class RawPeer {
public:
    explicit RawPeer(int family = AF_INET)
        : m_fd(::socket(family, SOCK_DGRAM | SOCK_NONBLOCK, 0))
    {
        ns::Data any = loopback(family, 0);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(any.data()), any.size()), 0);
        sockaddr_storage bound {};
        socklen_t length = sizeof bound;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &length);
        m_address = SocketAddress::data(&bound, length);
    }
    ~RawPeer() { ::close(m_fd); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    const ns::Data& address() const { return m_address; }
    std::uint16_t port() const { return SocketAddress::port(m_address); }

    void sendTo(const ns::Data& to, const ns::Data& payload)
    {
        EXPECT_EQ(::sendto(m_fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(to.data()),
                           to.size()),
                  static_cast<ssize_t>(payload.size()));
    }
    // Takes every datagram waiting.
    std::vector<std::string>& receive()
    {
        char buffer[65536];
        ssize_t length;
        while ((length = ::recv(m_fd, buffer, sizeof buffer, 0)) >= 0)
            m_received.emplace_back(buffer, static_cast<std::size_t>(length));
        return m_received;
    }

private:
    int m_fd;
    ns::Data m_address;
    std::vector<std::string> m_received;
};

// A test that needs a network of its own (multicast, broadcast, a throttled
// link) runs again in a child process under `unshare -n`, limited to that
// one test, after `setup` has prepared the namespace's loopback link.
class NetworkNamespace {
public:
    static bool inside() { return std::getenv(kInsideVariable) != nullptr; }

    static std::optional<std::string> unavailable(const std::string& setup)
    {
        if (geteuid() != 0)
            return "making a network namespace needs root";
        std::string probe = "unshare -n sh -c '" + setup + "' >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0)
            return "cannot make a network namespace here (unshare -n with ip and tc): " + setup;
        return std::nullopt;
    }

    // The child's exit status: 0 when the test passed (or skipped) there.
    static int runCurrentTest(const std::string& setup)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string command = kInsideVariable;
        command.append("=1 unshare -n sh -c '").append(setup).append(" && exec \"$0\" \"$@\"' '").append(exe);
        command.append("' --gtest_filter=").append(info->test_suite_name()).append(".").append(info->name());
        return std::system(command.c_str());
    }

    static constexpr const char* kLoopbackUp = "ip link set lo up";

private:
    static constexpr const char* kInsideVariable = "BRENMOOR_TEST_IN_NETNS";
};

}  // namespace udptest

// Runs the rest of the test in its own network namespace, or skips it with
// the reason when none can be made here.
#define RUN_IN_OWN_NETWORK_NAMESPACE(setup)                                                           \
    if (!udptest::NetworkNamespace::inside()) {                                                       \
        if (auto reason = udptest::NetworkNamespace::unavailable(setup))                              \
            GTEST_SKIP() << *reason;                                                                  \
        ASSERT_EQ(udptest::NetworkNamespace::runCurrentTest(setup), 0) << "failed in its namespace"; \
        return;                                                                                       \
    }
