// UDP socket behaviour that needs a network of its own: multicast and
// broadcast on a loopback link, and a throttled link that makes writes wait.
// Each test runs in a child process inside a fresh network namespace, so no
// datagram can leave the machine; without root or unshare they are skipped.

#include "AFLib/libs/sockets/AsyncUdpSocket.h"

#include "tests/AFLib/libs/sockets/UdpTestSupport.h"

#include <gtest/gtest.h>

using namespace udptest;

namespace {

constexpr const char* kMulticastLink =
    "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo";
// One 1000-byte datagram per second: a queued write waits far longer than
// the time-outs below.
constexpr const char* kSlowLink = "ip link set lo up && tc qdisc add dev lo root tbf rate 8kbit burst 1600 latency 100s";
// About twelve 1000-byte datagrams per second.
constexpr const char* kThrottledLink =
    "ip link set lo up && tc qdisc add dev lo root tbf rate 100kbit burst 1600 latency 10s";

// A send buffer this small fills after a few datagrams held by the link.
void shrinkSendBuffer(AsyncUdpSocket& sock)
{
    sock.performBlock([&] {
        int size = 1;
        ASSERT_EQ(setsockopt(sock.socket4FD(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
    });
}

TEST(AsyncUdpSocketNamespaceTest, JoiningAnIPv4GroupKeepsOnlyTheIPv4Socket)
{
    RUN_IN_OWN_NETWORK_NAMESPACE(kMulticastLink);
    auto receiverDelegate = std::make_shared<RecordingDelegate>();
    auto receiver = AsyncUdpSocket::create(receiverDelegate);
    ns::Error error;
    ASSERT_TRUE(receiver->bindToPort(0, &error)) << error.localizedDescription();
    ASSERT_TRUE(receiver->joinMulticastGroup("239.255.0.1", "lo", &error)) << error.localizedDescription();
    EXPECT_TRUE(receiver->isIPv4());
    EXPECT_FALSE(receiver->isIPv6());
    ASSERT_TRUE(receiver->beginReceiving());

    auto d = std::make_shared<RecordingDelegate>();
    auto sender = AsyncUdpSocket::create(d);
    sender->sendData(bytes("to the group"), "239.255.0.1", receiver->localPort(), -1, 1);
    ASSERT_TRUE(waitFor([&] { return !receiverDelegate->received.empty(); }));
    EXPECT_EQ(receiverDelegate->received[0].text, "to the group");
    EXPECT_TRUE(receiver->leaveMulticastGroup("239.255.0.1", "lo", &error)) << error.localizedDescription();
}

TEST(AsyncUdpSocketNamespaceTest, BroadcastReachesTheLinkOnceEnabled)
{
    RUN_IN_OWN_NETWORK_NAMESPACE(NetworkNamespace::kLoopbackUp);
    auto receiverDelegate = std::make_shared<RecordingDelegate>();
    auto receiver = AsyncUdpSocket::create(receiverDelegate);
    ASSERT_TRUE(receiver->bindToPort(0));
    ASSERT_TRUE(receiver->beginReceiving());

    auto d = std::make_shared<RecordingDelegate>();
    auto sender = AsyncUdpSocket::create(d);
    ns::Error error;
    ASSERT_TRUE(sender->enableBroadcast(true, &error)) << error.localizedDescription();
    sender->sendData(bytes("to everyone"), "127.255.255.255", receiver->localPort_IPv4(), -1, 1);
    // The two sockets report on their own: the datagram may arrive before the sender hears it went.
    ASSERT_TRUE(waitFor([&] { return !receiverDelegate->received.empty() && !d->sent.empty(); }));
    EXPECT_EQ(receiverDelegate->received[0].text, "to everyone");
    EXPECT_EQ(d->sent, std::vector<long> { 1 });
}

TEST(AsyncUdpSocketNamespaceTest, WriteThatWaitsTooLongTimesOut)
{
    RUN_IN_OWN_NETWORK_NAMESPACE(kSlowLink);
    RawPeer peer;
    auto d = std::make_shared<RecordingDelegate>();
    auto sock = AsyncUdpSocket::create(d);
    ASSERT_TRUE(sock->bindToPort(0, "127.0.0.1"));
    shrinkSendBuffer(*sock);
    constexpr long kCount = 8;
    for (long tag = 1; tag <= kCount; ++tag)
        sock->sendData(ns::Data(1000, 'q'), peer.address(), 0.05, tag);
    ASSERT_TRUE(waitFor([&] { return long(d->sent.size() + d->notSent.size()) == kCount; }));
    ASSERT_FALSE(d->notSent.empty());
    for (const auto& [tag, error] : d->notSent) {
        EXPECT_EQ(error.domain(), AsyncUdpSocket::kErrorDomain);
        EXPECT_EQ(error.code(), AsyncUdpSocket::kSendTimeoutError);
        EXPECT_EQ(error.localizedDescription(), "Send operation timed out");
    }
    EXPECT_TRUE(d->closes.empty());
}

// While the link holds the datagrams back, nothing but the pending close
// keeps the socket alive once its owner has let go.
TEST(AsyncUdpSocketNamespaceTest, CloseAfterSendingOutlivesItsOwnerOnAFullLink)
{
    RUN_IN_OWN_NETWORK_NAMESPACE(kThrottledLink);
    RawPeer peer;
    auto d = std::make_shared<RecordingDelegate>();
    auto sock = AsyncUdpSocket::create(d);
    ASSERT_TRUE(sock->bindToPort(0, "127.0.0.1"));
    shrinkSendBuffer(*sock);
    constexpr long kCount = 6;
    for (long tag = 1; tag <= kCount; ++tag)
        sock->sendData(ns::Data(1000, 'q'), peer.address(), -1, tag);
    sock->closeAfterSending();
    sock.reset();
    ASSERT_TRUE(waitFor([&] { return !d->closes.empty() && peer.receive().size() == kCount; }, 20));
    EXPECT_EQ(d->sent, (std::vector<long> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_FALSE(d->closes[0].has_value());
}

}  // namespace
