/*
 * Exercises AsyncUdpSocket over real loopback traffic and checks return values, error codes and
 * texts, delegate callbacks and the bytes that arrive. Plain RawPeer sockets or a second
 * AsyncUdpSocket stand at the far end, and a RecordingDelegate collects what the socket reports.
 * Callbacks come asynchronously, mostly on the main queue, so a test starts an operation, lets
 * waitFor poll until the expected result shows, and often drains the main queue afterwards to
 * prove that nothing extra follows. Many tests send datagrams before they start receiving, which
 * makes the order and batching of the reads predictable. Work that needs a descriptor or a stream
 * goes through performBlock, because the socket hands these out on its own queue only.
 */
#include "AFLib/libs/sockets/AsyncUdpSocket.h"

#include "tests/AFLib/libs/sockets/UdpTestSupport.h"

#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <atomic>

using namespace udptest;

namespace {

// Expected by both the bind and the multicast cases below, so the two paths must keep the same
// wording.
constexpr const char* kUnknownInterface =
    "Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address.";
// An empty host string counts as no host; connecting and sending must both answer this text.
constexpr const char* kNilHost = "The host param is nil. Should be domain name or IP address string.";
// Shared by binding to and sending to bytes that form no usable address.
constexpr const char* kInvalidAddress = "A valid IPv4 or IPv6 address was not given";

// Gives a test one unbound socket with a recording delegate. Tests that need another delegate,
// queue or configuration replace `sock` or create their own.
class AsyncUdpSocketTest : public testsupport::MainLoopTest {
protected:
    void TearDown() override
    {
        // Callbacks may still be queued when a test body ends. They run here, while the fixture's
        // delegate and socket exist, and before the base class takes its main loop support down.
        drainMainQueue();
        MainLoopTest::TearDown();
    }

    // A socket bound to port 0 on `interface`, receiving continuously.
    static std::shared_ptr<AsyncUdpSocket> receiving(const std::shared_ptr<RecordingDelegate>& d,
                                                     std::string_view interface = {})
    {
        auto sock = AsyncUdpSocket::create(d);
        ns::Error error;
        // EXPECT rather than ASSERT: an ASSERT expands to a plain return, which does not compile
        // in a function that returns a value. A failed bind therefore still hands a socket back.
        EXPECT_TRUE(sock->bindToPort(0, interface, &error)) << error.localizedDescription();
        EXPECT_TRUE(sock->beginReceiving(&error)) << error.localizedDescription();
        return sock;
    }

    // Whether a datagram waits unread in the IPv4 socket.
    static bool datagramWaiting(AsyncUdpSocket& sock)
    {
        // Stays 0 if the ioctl fails, so a closed socket reads as having nothing waiting. An empty
        // datagram would also count as 0 bytes, so this helper suits only datagrams with content.
        int waiting = 0;
        // The descriptor is answered on the socket queue only; performBlock runs the block to its
        // end before returning, so `waiting` is filled by the next line.
        sock.performBlock([&] { ioctl(sock.socket4FD(), FIONREAD, &waiting); });
        return waiting > 0;
    }

    // Must stay declared before `sock`, whose initialiser uses it: members are initialised in
    // declaration order.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<AsyncUdpSocket> sock = AsyncUdpSocket::create(delegate);
};

// Runs a table of misuses and checks the exact error of the refusal. Where a case chains calls
// with &&, the earlier ones have to succeed: if the first bind of "bind twice" failed, the chain
// would stop there and its text would not match the expected one.
TEST_F(AsyncUdpSocketTest, RefusedCallsAnswerCodeAndText)
{
    const ns::Data peer = loopback(AF_INET, 9);
    using Call = std::function<bool(AsyncUdpSocket&, ns::Error*)>;
    using Make = std::function<std::shared_ptr<AsyncUdpSocket>(const std::shared_ptr<RecordingDelegate>&)>;
    // One refusal: the calls that provoke it, the expected code and text, and a way to make the
    // socket. `make` comes last with a default so that only the two cases about a missing delegate
    // or queue need to spell it out.
    struct Case {
        const char* name;
        Call call;
        long code;
        std::string text;
        Make make = [](const std::shared_ptr<RecordingDelegate>& d) { return AsyncUdpSocket::create(d); };
    };
    const Case cases[] = {
        { "no delegate", [](AsyncUdpSocket& s, ns::Error* e) { return s.bindToPort(0, e); }, 1,
          "Attempting to use socket without a delegate. Set a delegate first.",
          [](const auto&) { return AsyncUdpSocket::create(); } },
        { "no delegate queue", [](AsyncUdpSocket& s, ns::Error* e) { return s.bindToPort(0, e); }, 1,
          "Attempting to use socket without a delegate queue. Set a delegate queue first.",
          [](const auto& d) { return AsyncUdpSocket::create(d, nullptr); } },
        { "bind twice", [](AsyncUdpSocket& s, ns::Error* e) { return s.bindToPort(0, e) && s.bindToPort(0, e); }, 1,
          "Cannot bind a socket more than once." },
        { "bind while connecting",
          [](AsyncUdpSocket& s, ns::Error* e) {
              // On the socket queue the resolution cannot answer in between.
              bool answer = true;
              // Both calls share one block, so the bind finds the connect still pending. The
              // chained result is false because of the bind, whose error is then the one compared.
              s.performBlock([&] { answer = s.connectToHost("localhost", 9, e) && s.bindToPort(0, e); });
              return answer;
          },
          1, "Cannot bind after connecting. If needed, bind first, then connect." },
        { "both families disabled",
          [](AsyncUdpSocket& s, ns::Error* e) {
              s.setIPv4Enabled(false);
              s.setIPv6Enabled(false);
              return s.bindToPort(0, e);
          },
          1, "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first." },
        { "unknown interface", [](AsyncUdpSocket& s, ns::Error* e) { return s.bindToPort(0, "no-such-if0", e); }, 2,
          kUnknownInterface },
        { "IPv4 disabled, interface without IPv6",
          [](AsyncUdpSocket& s, ns::Error* e) {
              s.setIPv4Enabled(false);
              return s.bindToPort(0, "127.0.0.1", e);
          },
          2, "IPv4 has been disabled and specified interface doesn't support IPv6." },
        { "address of no family (truncated)",
          [](AsyncUdpSocket& s, ns::Error* e) { return s.bindToAddress(ns::Data { 2, 0, 1 }, e); }, 2,
          kInvalidAddress },
        { "IPv4 address, IPv4 disabled",
          [](AsyncUdpSocket& s, ns::Error* e) {
              s.setIPv4Enabled(false);
              return s.bindToAddress(loopback(AF_INET, 0), e);
          },
          2, "IPv4 has been disabled and an IPv4 address was passed." },
        { "connect twice",
          [&](AsyncUdpSocket& s, ns::Error* e) { return s.connectToAddress(peer, e) && s.connectToHost("localhost", 9, e); },
          1, "Cannot connect a socket more than once." },
        { "connect to no host", [](AsyncUdpSocket& s, ns::Error* e) { return s.connectToHost("", 9, e); }, 2, kNilHost },
        { "receive before bind", [](AsyncUdpSocket& s, ns::Error* e) { return s.receiveOnce(e); }, 1,
          "Must bind socket before you can receive data. You can do this explicitly via bind, or implicitly via "
          "connect or by sending data." },
        { "multicast unbound", [](AsyncUdpSocket& s, ns::Error* e) { return s.joinMulticastGroup("239.255.0.1", e); },
          1, "Must bind a socket before joining a multicast group." },
        { "multicast connected",
          [&](AsyncUdpSocket& s, ns::Error* e) {
              // The order matters: bind and connect both succeed first, so the join is refused for
              // being connected and not for being unbound.
              return s.bindToPort(0, e) && s.connectToAddress(peer, e) && s.joinMulticastGroup("239.255.0.1", e);
          },
          1, "Cannot join a multicast group if connected." },
        { "multicast group not numeric",
          [](AsyncUdpSocket& s, ns::Error* e) { return s.bindToPort(0, e) && s.joinMulticastGroup("a-group", e); }, 2,
          "Unknown group. Specify valid group IP address." },
        { "multicast unknown interface",
          [](AsyncUdpSocket& s, ns::Error* e) {
              return s.bindToPort(0, e) && s.joinMulticastGroup("239.255.0.1", "no-such-if0", e);
          },
          2, kUnknownInterface },
        { "multicast families differ",
          [](AsyncUdpSocket& s, ns::Error* e) {
              // The group is IPv6 and the interface address IPv4, so no single family fits both.
              // Leaving is used here where the other cases join, which covers the argument checks
              // of both calls.
              return s.bindToPort(0, e) && s.leaveMulticastGroup("ff02::1", "127.0.0.1", e);
          },
          2, "Socket, group, and interface do not have matching IP versions" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new delegate and socket for each case, since cases leave sockets bound, connecting or
        // with families switched off, and this would change the answer of the next one.
        auto d = std::make_shared<RecordingDelegate>();
        auto s = c.make(d);
        ns::Error error;
        EXPECT_FALSE(c.call(*s, &error));
        // The domain is checked too, so that a system error which happens to carry code 1 or 2
        // does not pass.
        EXPECT_EQ(error.domain(), AsyncUdpSocket::kErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.text);
    }
}

// Checks which sockets a bind creates for a given interface. No interface gives the wildcard
// address of both families, "loopback" gives both loopback addresses, and an IPv4 address gives an
// IPv4 socket alone.
TEST_F(AsyncUdpSocketTest, BindOpensTheFamiliesTheInterfaceHas)
{
    struct Case {
        std::string_view interface;
        std::string host4;
        std::string host6;  // empty: no IPv6 socket
    };
    const Case cases[] = { { "", "0.0.0.0", "::" }, { "loopback", "127.0.0.1", "::1" }, { "127.0.0.1", "127.0.0.1", "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interface));
        // Only the "loopback" case needs a configured ::1. The wildcard case runs even without it,
        // as it expects "::" and not a loopback address.
        if (c.host6 == "::1" && !hasIPv6Loopback())
            continue;
        auto s = AsyncUdpSocket::create(delegate);
        EXPECT_TRUE(s->isClosed());
        ns::Error error;
        ASSERT_TRUE(s->bindToPort(0, c.interface, &error)) << error.localizedDescription();
        EXPECT_FALSE(s->isClosed());
        EXPECT_EQ(s->localHost_IPv4(), c.host4);
        EXPECT_NE(s->localPort_IPv4(), 0);
        // Port 0 lets the system choose, and the two families may get different ports. With both
        // sockets open, localPort() answers the IPv4 one.
        EXPECT_EQ(s->localPort(), s->localPort_IPv4());
        EXPECT_EQ(s->localHost_IPv6(), c.host6);
        EXPECT_EQ(s->isIPv6(), !c.host6.empty());
        EXPECT_EQ(s->socketFD(), -1) << "descriptors are answered on the socket queue only";
        s->performBlock([&] {
            EXPECT_NE(s->socket4FD(), -1);
            EXPECT_EQ(s->socket6FD() != -1, !c.host6.empty());
        });
    }
}

TEST_F(AsyncUdpSocketTest, CloseTellsTheDelegateOnceAndOnlyWhenSocketsExisted)
{
    sock->close();
    // An unwanted callback would be sitting in the main queue, so the queue has to run before the
    // empty list means anything.
    drainMainQueue();
    EXPECT_TRUE(delegate->closes.empty());

    ASSERT_TRUE(sock->bindToPort(0));
    sock->close();
    // Closes an already closed socket; this must add no second callback.
    sock->close();
    ASSERT_TRUE(waitFor([&] { return !delegate->closes.empty(); }));
    // waitFor stops at the first close report, so a second one could still be queued. Draining
    // brings it out before the count is checked.
    drainMainQueue();
    ASSERT_EQ(delegate->closes.size(), 1u);
    // An empty optional tells the delegate that the close was asked for and not caused by an
    // error.
    EXPECT_FALSE(delegate->closes[0].has_value());
    EXPECT_TRUE(sock->isClosed());
    EXPECT_EQ(sock->localPort(), 0);
    EXPECT_TRUE(sock->bindToPort(0)) << "a closed socket can be bound again";
}

// Checks which address family a host name leads to and that the receiver sees the matching source
// address. One receiver serves all the cases, with a fresh sender for each.
TEST_F(AsyncUdpSocketTest, SendsToLocalhostByFamilyAndReportsTags)
{
    auto receiverDelegate = std::make_shared<RecordingDelegate>();
    auto receiver = receiving(receiverDelegate);
    struct Case {
        const char* name;
        std::function<void(AsyncUdpSocket&)> configure;
        int family;
    };
    const Case cases[] = {
        { "neutral: IPv4 is listed first", [](AsyncUdpSocket&) {}, AF_INET },
        { "IPv6 preferred", [](AsyncUdpSocket& s) { s.setPreferIPv6(); }, AF_INET6 },
        // Only a family the socket can use is chosen, whatever the order.
        { "IPv4 disabled", [](AsyncUdpSocket& s) { s.setIPv4Enabled(false); }, AF_INET6 },
    };
    long tag = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.family == AF_INET6 && !hasIPv6Loopback())
            continue;
        auto d = std::make_shared<RecordingDelegate>();
        auto sender = AsyncUdpSocket::create(d);
        c.configure(*sender);
        // The receiver was bound to port 0, so its IPv4 and IPv6 ports may differ. The datagram
        // must go to the port of the family the case expects, or it would arrive nowhere.
        std::uint16_t port = c.family == AF_INET ? receiver->localPort_IPv4() : receiver->localPort_IPv6();
        // The receiver's list grows from case to case, so arrival is judged by growth: after one
        // earlier datagram, `before` is 1 and the wait needs 2.
        std::size_t before = receiverDelegate->received.size();
        sender->sendData(bytes(c.name), "localhost", port, -1, ++tag);
        // Sender and receiver report independently, so both are awaited before either list is
        // read.
        ASSERT_TRUE(waitFor([&] { return receiverDelegate->received.size() > before && !d->sent.empty(); }));
        EXPECT_EQ(d->sent, std::vector<long> { tag });
        const Datagram& got = receiverDelegate->received.back();
        EXPECT_EQ(got.text, c.name);
        EXPECT_EQ(AsyncUdpSocket::familyFromAddress(got.address), c.family);
        // These are the sizes of sockaddr_in (16 bytes) and sockaddr_in6 (28 bytes); the address
        // must come without padding from a larger storage buffer.
        EXPECT_EQ(got.address.size(), c.family == AF_INET ? 16u : 28u);
        // The sender never bound itself; sending did that. The source port the receiver saw must
        // be the local port the sender now reports for that family.
        EXPECT_EQ(AsyncUdpSocket::portFromAddress(got.address),
                  c.family == AF_INET ? sender->localPort_IPv4() : sender->localPort_IPv6());
        EXPECT_TRUE(d->closes.empty());
    }
}

// Each refused datagram gets its own did-not-send; the socket stays open and
// the next datagram goes out. Empty data is ignored without a callback.
TEST_F(AsyncUdpSocketTest, RefusedDatagramFailsAloneAndTheSocketStaysOpen)
{
    // `prepare` puts the socket in the state that causes the refusal, and `send` makes the refused
    // call with the given data and tag, so the loop can try it once with empty data and once with
    // real data.
    struct Case {
        const char* name;
        std::function<void(AsyncUdpSocket&)> prepare;
        std::function<void(AsyncUdpSocket&, ns::Data, long)> send;
        long code;
        std::string text;
    };
    const Case cases[] = {
        { "no destination", [](AsyncUdpSocket&) {}, [](AsyncUdpSocket& s, ns::Data d, long t) { s.sendData(d, -1.0, t); },
          1, "You must specify destination of packet for a non-connected socket" },
        { "no host", [](AsyncUdpSocket&) {},
          [](AsyncUdpSocket& s, ns::Data d, long t) { s.sendData(d, "", 9, -1, t); }, 2, kNilHost },
        { "address of no family", [](AsyncUdpSocket&) {},
          [](AsyncUdpSocket& s, ns::Data d, long t) { s.sendData(d, ns::Data(16, 0xff), -1, t); }, 2,
          kInvalidAddress },
        { "IPv6 address, IPv6 disabled", [](AsyncUdpSocket& s) { s.setIPv6Enabled(false); },
          [](AsyncUdpSocket& s, ns::Data d, long t) { s.sendData(d, loopback(AF_INET6, 9), -1, t); }, 5,
          "IPv6 has been disabled and DNS lookup found no IPv4 address(es)." },
        { "IPv6 address, bound to IPv4", [](AsyncUdpSocket& s) { s.bindToAddress(loopback(AF_INET, 0)); },
          [](AsyncUdpSocket& s, ns::Data d, long t) { s.sendData(d, loopback(AF_INET6, 9), -1, t); }, 5,
          "IPv6 has been deactivated due to bind/connect, and DNS lookup found no IPv4 address(es)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        auto d = std::make_shared<RecordingDelegate>();
        auto s = AsyncUdpSocket::create(d);
        c.prepare(*s);
        // Three sends with different fates: tag 1 is empty and leaves no trace, tag 2 is refused,
        // and tag 3 goes to an IPv4 peer, which every prepared socket can still reach.
        c.send(*s, {}, 1);
        c.send(*s, bytes("refused"), 2);
        s->sendData(bytes("next"), peer.address(), -1, 3);
        ASSERT_TRUE(waitFor([&] { return !d->sent.empty() && !peer.receive().empty(); }));
        // Exactly one failure shows that tag 1 was not reported either; the next line pins it to
        // tag 2.
        ASSERT_EQ(d->notSent.size(), 1u);
        EXPECT_EQ(d->notSent[0].first, 2);
        EXPECT_EQ(d->notSent[0].second.code(), c.code);
        EXPECT_EQ(d->notSent[0].second.localizedDescription(), c.text);
        EXPECT_EQ(d->sent, std::vector<long> { 3 });
        // The peer was already asked in the wait above, so this relies on receive() returning what
        // it has gathered so far and not only what is new.
        EXPECT_EQ(peer.receive(), std::vector<std::string> { "next" });
        EXPECT_TRUE(d->closes.empty());
    }
}

// A datagram the send filter turns down is still reported as sent, so a caller cannot tell from
// the callback that it never left.
TEST_F(AsyncUdpSocketTest, SendFilterRefusalCountsAsSentButWritesNothing)
{
    RawPeer peer;
    sock->setSendFilter([](const ns::Data& data, const ns::Data&, long) { return text(data) != "secret"; },
                        gcd::Queue::serial("send filter"));
    sock->sendData(bytes("secret"), peer.address(), -1, 1);
    sock->sendData(bytes("public"), peer.address(), -1, 2);
    // The allowed datagram is sent second. Once it has arrived, a "secret" that had been written
    // would be in the peer's list ahead of it.
    ASSERT_TRUE(waitFor([&] { return delegate->sent.size() == 2 && !peer.receive().empty(); }));
    EXPECT_EQ(delegate->sent, (std::vector<long> { 1, 2 }));
    EXPECT_EQ(peer.receive(), std::vector<std::string> { "public" });
}

// The owner lets go of the socket at once; the queued datagrams still go,
// each reported, and only then does the socket close.
TEST_F(AsyncUdpSocketTest, CloseAfterSendingSendsEverythingQueuedThenCloses)
{
    RawPeer peer;
    for (long tag = 1; tag <= 3; ++tag)
        sock->sendData(bytes("datagram " + std::to_string(tag)), "localhost", peer.port(), -1, tag);
    // Must come after the sends: the close waits for what is queued by now.
    sock->closeAfterSending();
    // Drops the fixture's own reference while datagrams may still be pending, so the socket has to
    // keep itself alive until the close is reported.
    sock.reset();
    ASSERT_TRUE(waitFor([&] { return !delegate->closes.empty() && peer.receive().size() == 3; }));
    // The log holds sends and the close in one sequence, which separate lists could not show.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "sent 1", "sent 2", "sent 3", "closed" }));
    EXPECT_EQ(peer.receive(), (std::vector<std::string> { "datagram 1", "datagram 2", "datagram 3" }));
}

TEST_F(AsyncUdpSocketTest, ReceiveOnceDeliversExactlyOneDatagram)
{
    ASSERT_TRUE(sock->bindToPort(0, "127.0.0.1"));
    RawPeer peer;
    ns::Data to = loopback(AF_INET, sock->localPort());
    // Both datagrams are sent before the socket is asked to receive, so there is a second one that
    // it could wrongly deliver.
    peer.sendTo(to, bytes("first"));
    peer.sendTo(to, bytes("second"));
    ASSERT_TRUE(sock->receiveOnce());
    ASSERT_TRUE(waitFor([&] { return !delegate->received.empty(); }));
    // Polled rather than checked once. The drain and count that follow then show that the waiting
    // datagram is not on its way to the delegate.
    EXPECT_TRUE(waitFor([&] { return datagramWaiting(*sock); })) << "the second datagram waits unread";
    drainMainQueue();
    ASSERT_EQ(delegate->received.size(), 1u);
    // Back in the foreground the read sources resume, yet what nobody asked
    // for stays unread.
    ns::NotificationCenter::defaultCenter().post(AsyncUdpSocket::kWillEnterForegroundNotification);
    // An empty block returns only after its turn on the socket queue, so work the notification
    // placed there earlier is done. The drain then runs whatever that work sent to the main queue.
    sock->performBlock([] {});
    drainMainQueue();
    EXPECT_EQ(delegate->received.size(), 1u);
    EXPECT_TRUE(datagramWaiting(*sock));

    // A new request takes the datagram that was left unread, so the single receive had consumed
    // neither more nor less than one.
    ASSERT_TRUE(sock->receiveOnce());
    ASSERT_TRUE(waitFor([&] { return delegate->received.size() == 2; }));
    EXPECT_EQ(delegate->received[0].text, "first");
    EXPECT_EQ(delegate->received[1].text, "second");
    EXPECT_EQ(delegate->received[0].address, peer.address());
    // No receive filter is set, so nothing fills the context and it must stay empty.
    EXPECT_FALSE(delegate->received[0].context.has_value());
}

// What one read pass takes reaches the delegate as one batch, in order.
TEST_F(AsyncUdpSocketTest, DatagramsReadTogetherArriveAsOneBatch)
{
    class BatchRecorder : public RecordingDelegate {
    public:
        // Notes the size of the batch, then hands it to the base class so that the datagrams are
        // recorded as usual. Without that call `received` would stay empty and the wait below
        // would run out.
        void udpSocketDidReceiveDatagrams(AsyncUdpSocket& sock, std::span<AsyncUdpDatagram> datagrams) override
        {
            log.push_back("batch of " + std::to_string(datagrams.size()));
            RecordingDelegate::udpSocketDidReceiveDatagrams(sock, datagrams);
        }
    };
    auto batches = std::make_shared<BatchRecorder>();
    sock = AsyncUdpSocket::create(batches);
    ASSERT_TRUE(sock->bindToPort(0, "127.0.0.1"));
    RawPeer peer;
    ns::Data to = loopback(AF_INET, sock->localPort());
    const std::vector<std::string> sent = { "one", "two", "three", "four", "five" };
    // The five datagrams are in the socket's buffer before receiving starts; sent afterwards, they
    // could be read in several passes and split into smaller batches.
    for (const std::string& text : sent)
        peer.sendTo(to, bytes(text));
    ASSERT_TRUE(sock->beginReceiving());
    ASSERT_TRUE(waitFor([&] { return batches->received.size() == sent.size(); }));
    // Comparing the whole log means that a split such as 2 and 3 fails, though it would deliver
    // the same datagrams.
    EXPECT_EQ(batches->log, std::vector<std::string> { "batch of 5" });
    std::vector<std::string> got;
    for (const Datagram& datagram : batches->received)
        got.push_back(datagram.text);
    EXPECT_EQ(got, sent);
}

// A burst is read several datagrams a call. A filter that pauses receiving
// part-way leaves the rest of what that call took for the next receive: none
// is lost, none comes early, and they keep their order.
TEST_F(AsyncUdpSocketTest, PauseInsideABurstKeepsTheRestForTheNextReceive)
{
    gcd::QueuePtr socketQueue = gcd::Queue::serial("socket");
    auto d = std::make_shared<RecordingDelegate>();
    auto s = AsyncUdpSocket::create(d, gcd::Queue::main(), socketQueue);
    ASSERT_TRUE(s->bindToPort(0, "127.0.0.1"));
    // A raw pointer, because the socket holds the filter: a shared_ptr captured there would form a
    // cycle and keep the socket alive. It stays valid since `s` lives until the end of the test.
    AsyncUdpSocket* self = s.get();
    s->setReceiveFilter(
        [self](const ns::Data& data, const ns::Data&, std::any&) {
            // The pause comes from within the filter, while a read is being worked through. The
            // filter still accepts "3", so exactly three datagrams are due before the pause takes
            // hold.
            if (text(data) == "3")
                self->pauseReceiving();
            return true;
        },
        socketQueue, false);
    RawPeer peer;
    ns::Data to = loopback(AF_INET, s->localPort());
    std::vector<std::string> sent;
    for (int i = 1; i <= 8; ++i) {
        sent.push_back(std::to_string(i));
        peer.sendTo(to, bytes(sent.back()));
    }
    ASSERT_TRUE(s->beginReceiving());
    ASSERT_TRUE(waitFor([&] { return d->received.size() == 3; }));
    // Lets pending socket queue work and then the main queue run, so that a fourth datagram
    // delivered despite the pause would be counted.
    s->performBlock([] {});
    drainMainQueue();
    EXPECT_EQ(d->received.size(), 3u) << "paused, yet more arrived";

    // Resumes with 4 to 8 outstanding. "3" has already been filtered, so the pause is not
    // triggered again and the total reaches 8.
    ASSERT_TRUE(s->beginReceiving());
    ASSERT_TRUE(waitFor([&] { return d->received.size() == sent.size(); })) << "got " << d->received.size();
    std::vector<std::string> got;
    for (const Datagram& datagram : d->received)
        got.push_back(datagram.text);
    EXPECT_EQ(got, sent);
    s->close();
}

// The main loop watches a socket whose delegate is on the main queue; once
// the delegate moves to another queue, datagrams arrive without the main
// loop running.
TEST_F(AsyncUdpSocketTest, DelegateMovedOffTheMainQueueHearsWithoutTheMainLoop)
{
    // Counts datagrams and signals for each. The count is atomic because the callback moves to
    // another queue halfway through while the test thread reads it.
    class Counter : public AsyncUdpSocketDelegate {
    public:
        void udpSocketDidReceiveDataFromAddressWithFilterContext(AsyncUdpSocket&, const ns::Data&, const ns::Data&,
                                                                 const std::any&) override
        {
            // Raised before the signal, so a thread released by the semaphore already sees the new
            // count.
            ++heard;
            arrived.signal();
        }
        std::atomic<int> heard { 0 };
        gcd::Semaphore arrived;
    };
    auto counter = std::make_shared<Counter>();
    sock = AsyncUdpSocket::create(counter);
    ASSERT_TRUE(sock->bindToPort(0, "127.0.0.1"));
    ASSERT_TRUE(sock->beginReceiving());
    RawPeer peer;
    ns::Data to = loopback(AF_INET, sock->localPort());
    peer.sendTo(to, bytes("on main"));
    ASSERT_TRUE(waitFor([&] { return counter->heard == 1; }));
    // Uses up the signal of the first datagram. Left in place, it would satisfy the wait further
    // down before the second datagram had come.
    ASSERT_TRUE(counter->arrived.wait(1));

    // The synchronous form returns once the queue is changed, so the datagram sent next is handled
    // under the new queue.
    sock->synchronouslySetDelegateQueue(gcd::Queue::serial("test.delegate"));
    peer.sendTo(to, bytes("elsewhere"));
    // Blocks the test thread on the semaphore instead of calling waitFor, so the main loop stands
    // still and the delivery cannot depend on it.
    EXPECT_TRUE(counter->arrived.wait(10)) << "heard without the main loop";
    EXPECT_EQ(counter->heard, 2);
    sock->close();
}

// The read is sized by the next datagram alone, so a cut datagram leaves no
// stale count behind that would cut the one after it.
TEST_F(AsyncUdpSocketTest, LongDatagramArrivesCutAndTheNextOneWhole)
{
    sock = receiving(delegate, "127.0.0.1");
    RawPeer peer;
    // The content repeats the alphabet by position (index 0 is 'a', 26 is 'a' again, 27 is 'b'),
    // so a piece taken from the wrong offset would generally not match.
    std::string longOne(10000, ' ');
    for (std::size_t i = 0; i < longOne.size(); ++i)
        longOne[i] = static_cast<char>('a' + i % 26);
    std::string next(5000, 'z');
    ns::Data to = loopback(AF_INET, sock->localPort());
    peer.sendTo(to, bytes(longOne));
    peer.sendTo(to, bytes(next));
    ASSERT_TRUE(waitFor([&] { return delegate->received.size() == 2; }));
    // Of the 10000 bytes the first 9216 arrive and the other 784 are dropped; they must not turn
    // up as a datagram of their own. The second, at 5000 bytes, fits whole.
    EXPECT_EQ(delegate->received[0].text, longOne.substr(0, 9216));
    EXPECT_EQ(delegate->received[1].text, next);
}

TEST_F(AsyncUdpSocketTest, DatagramsWaitingOnBothFamiliesAreTakenInTurns)
{
    if (!hasIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    ns::Error error;
    ASSERT_TRUE(sock->bindToPort(0, "loopback", &error)) << error.localizedDescription();
    RawPeer peer4(AF_INET), peer6(AF_INET6);
    // Three datagrams wait on each socket before receiving begins, so neither family runs dry
    // early and the turns can be seen.
    for (int i = 1; i <= 3; ++i) {
        peer4.sendTo(loopback(AF_INET, sock->localPort_IPv4()), bytes("v4 " + std::to_string(i)));
        peer6.sendTo(loopback(AF_INET6, sock->localPort_IPv6()), bytes("v6 " + std::to_string(i)));
    }
    ASSERT_TRUE(sock->beginReceiving(&error)) << error.localizedDescription();
    ASSERT_TRUE(waitFor([&] { return delegate->received.size() == 6; }));
    std::vector<std::string> order;
    for (const Datagram& d : delegate->received)
        order.push_back(d.text);
    // The exact order is part of the check: IPv6 goes first, then the families alternate. Reading
    // one socket empty before the other would give three of one family in a row.
    EXPECT_EQ(order, (std::vector<std::string> { "v6 1", "v4 1", "v6 2", "v4 2", "v6 3", "v4 3" }));
}

TEST_F(AsyncUdpSocketTest, StreamsOverTheSocketNeverCloseIt)
{
    std::shared_ptr<net::InputStream> input;
    std::shared_ptr<net::OutputStream> output;
    // Runs on the right queue but before any socket exists, while the next call is made off the
    // queue. The two conditions for getting a stream are thus tested apart.
    sock->performBlock([&] { input = sock->readStream(); });
    EXPECT_EQ(input, nullptr) << "no socket yet";
    EXPECT_EQ(sock->readStream(), nullptr) << "only on the socket queue";

    RawPeer peer;
    ns::Error error;
    ASSERT_TRUE(sock->connectToAddress(peer.address(), &error)) << error.localizedDescription();
    int fd = -1;
    sock->performBlock([&] {
        input = sock->readStream();
        output = sock->writeStream();
        // Remembered so that the descriptor can be examined directly later, independently of what
        // the socket object says about itself.
        fd = sock->socket4FD();
        EXPECT_EQ(sock->readStream(), input);  // made once
        EXPECT_FALSE(sock->enableBackgroundingOnSockets());
    });
    ASSERT_TRUE(input && output);

    const std::string hello = "hello";
    EXPECT_EQ(output->write(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()), 5);
    EXPECT_TRUE(waitFor([&] { return !peer.receive().empty(); }));
    EXPECT_EQ(peer.receive().front(), "hello");
    peer.sendTo(loopback(AF_INET, sock->localPort()), bytes("back"));
    // Waits for data first, so the read below finds the datagram already there.
    ASSERT_TRUE(waitFor([&] { return input->hasBytesAvailable(); }));
    std::uint8_t buffer[16];
    // The buffer has room for 16 bytes, yet the read returns the 4 of "back": one datagram's
    // length, not a full buffer.
    ASSERT_EQ(input->read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "back");

    // Closing or dropping the streams leaves the socket as it was.
    input->close();
    output->close();
    input.reset();
    output.reset();
    // F_GETFD fails with -1 on a closed descriptor, so this shows that closing and releasing the
    // streams did not close the socket underneath.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the descriptor is still open";
    // Needs no destination because the socket is connected, and proves that it can still write
    // after its streams are gone.
    sock->sendData(bytes("still"), 5.0, 7);
    ASSERT_TRUE(waitFor([&] { return delegate->sent == std::vector<long> { 7 }; }));

    // Closing the socket closes streams a caller kept.
    sock->performBlock([&] { input = sock->readStream(); });
    ASSERT_NE(input, nullptr);
    sock->close();
    // The test still holds the stream, but the socket's close ended it: reads fail with EBADF
    // instead of touching a descriptor number the system may have given to something else.
    EXPECT_EQ(input->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(input->streamError()->code(), EBADF);
}

// The filter runs on the queue it was given, its own or the socket's (where
// a main-queue delegate has the main loop read and filter in place).
TEST_F(AsyncUdpSocketTest, ReceiveFilterDropsWhatItRejectsAndPassesItsContext)
{
    // Counts through the eight combinations of three yes-or-no choices, one per bit. Mode 5 is
    // binary 101: a single receive, synchronous, on the socket queue.
    for (int mode = 0; mode < 8; ++mode) {
        bool once = mode & 1, async = mode & 2, onSocketQueue = mode & 4;
        SCOPED_TRACE(std::string(once ? "once" : "continuous") + (async ? ", asynchronous" : ", synchronous")
                     + (onSocketQueue ? ", on the socket queue" : ", on its own queue"));
        auto d = std::make_shared<RecordingDelegate>();
        gcd::QueuePtr socketQueue = gcd::Queue::serial("socket");
        auto s = AsyncUdpSocket::create(d, gcd::Queue::main(), socketQueue);
        ASSERT_TRUE(s->bindToPort(0, "127.0.0.1"));
        gcd::QueuePtr filterQueue = onSocketQueue ? socketQueue : gcd::Queue::serial("receive filter");
        // Shared with the filter, which runs on another queue; the shared_ptr keeps the counter
        // alive for as long as a copy of the filter exists.
        auto ranElsewhere = std::make_shared<std::atomic<int>>(0);
        s->setReceiveFilter(
            [filterQueue, ranElsewhere](const ns::Data& data, const ns::Data&, std::any& context) {
                // Counts runs on the wrong queue instead of failing on the spot, so the test
                // thread can check the total after delivery.
                if (!filterQueue->isCurrent())
                    ++*ranElsewhere;
                if (text(data).starts_with("x"))
                    return false;
                // Set only for accepted datagrams; the delegate must receive this same value with
                // the datagram.
                context = std::string("checked");
                return true;
            },
            filterQueue, async);
        RawPeer peer;
        ns::Data to = loopback(AF_INET, s->localPort());
        peer.sendTo(to, bytes("x-rejected"));
        peer.sendTo(to, bytes("accepted"));
        // The rejected datagram comes first. In the single-receive modes "accepted" must still
        // arrive, so a rejection does not use up the request.
        ASSERT_TRUE(once ? s->receiveOnce() : s->beginReceiving());
        ASSERT_TRUE(waitFor([&] { return !d->received.empty(); }));
        drainMainQueue();
        ASSERT_EQ(d->received.size(), 1u);
        EXPECT_EQ(d->received[0].text, "accepted");
        ASSERT_TRUE(d->received[0].context.has_value());
        EXPECT_EQ(std::any_cast<std::string>(d->received[0].context), "checked");
        EXPECT_EQ(*ranElsewhere, 0);
        s->close();
    }
}

// UDP has no end of input: an empty datagram is read and dropped, and the
// socket goes on receiving.
TEST_F(AsyncUdpSocketTest, EmptyDatagramIsDroppedAndTheSocketKeepsReceiving)
{
    // Tries both ways of receiving. With a single receive, the empty datagram must not count as
    // the one asked for, or "after" would never be delivered.
    for (bool once : { false, true }) {
        SCOPED_TRACE(once ? "once" : "continuous");
        auto d = std::make_shared<RecordingDelegate>();
        auto s = AsyncUdpSocket::create(d);
        ASSERT_TRUE(s->bindToPort(0, "127.0.0.1"));
        RawPeer peer;
        ns::Data to = loopback(AF_INET, s->localPort());
        peer.sendTo(to, {});
        peer.sendTo(to, bytes("after"));
        ASSERT_TRUE(once ? s->receiveOnce() : s->beginReceiving());
        ASSERT_TRUE(waitFor([&] { return !d->received.empty(); }));
        drainMainQueue();
        // One delivery, not two: the empty datagram must not reach the delegate as a datagram
        // without bytes.
        ASSERT_EQ(d->received.size(), 1u);
        EXPECT_EQ(d->received[0].text, "after");
        EXPECT_TRUE(d->closes.empty());
        EXPECT_FALSE(s->isClosed());
    }
}

TEST_F(AsyncUdpSocketTest, ConnectedSocketTalksOnlyToItsPeer)
{
    ASSERT_TRUE(sock->bindToPort(0, "127.0.0.1"));
    RawPeer peer;
    RawPeer intruder;
    ns::Data to = loopback(AF_INET, sock->localPort());
    // Queued before the connect, so the system does not filter it out.
    intruder.sendTo(to, bytes("intruder"));
    // Connecting before the datagram is in the buffer would let the system discard it, and the
    // socket's own check of the sender would go untested.
    ASSERT_TRUE(waitFor([&] { return datagramWaiting(*sock); }));

    ns::Error error;
    ASSERT_TRUE(sock->connectToHost("localhost", peer.port(), &error)) << error.localizedDescription();
    // A true answer from connectToHost only means that the attempt has begun; the name is resolved
    // afterwards, and the delegate hears when the connection stands.
    ASSERT_TRUE(waitFor([&] { return !delegate->connected.empty(); }));
    EXPECT_EQ(delegate->connected[0], peer.address());
    EXPECT_TRUE(sock->isConnected());
    EXPECT_EQ(sock->connectedHost(), "127.0.0.1");
    EXPECT_EQ(sock->connectedPort(), peer.port());

    // Sent after the stray datagram, so the socket meets the stray one first and has to pass over
    // it to reach this one.
    peer.sendTo(to, bytes("peer"));
    ASSERT_TRUE(sock->beginReceiving());
    ASSERT_TRUE(waitFor([&] { return !delegate->received.empty(); }));

    sock->sendData(bytes("reply"), -1.0, 1);
    // Naming a destination on a connected socket is refused for this datagram alone; the reply
    // queued before it still goes out.
    sock->sendData(bytes("elsewhere"), "localhost", intruder.port(), -1, 2);
    ASSERT_TRUE(waitFor([&] { return !delegate->notSent.empty() && !peer.receive().empty(); }));
    // Brings out a late delivery of the stray datagram before the count is taken.
    drainMainQueue();
    ASSERT_EQ(delegate->received.size(), 1u);
    EXPECT_EQ(delegate->received[0].text, "peer");
    EXPECT_EQ(peer.receive(), std::vector<std::string> { "reply" });
    EXPECT_EQ(delegate->notSent[0].second.localizedDescription(),
              "Cannot specify destination of packet for connected socket");
    EXPECT_TRUE(intruder.receive().empty());
}

TEST_F(AsyncUdpSocketTest, BroadcastNeedsAnIPv4Socket)
{
    // With IPv4 off, the call can only answer false. It leaves the error unset, so callers cannot
    // rely on the error to learn why.
    sock->setIPv4Enabled(false);
    ns::Error error;
    EXPECT_FALSE(sock->enableBroadcast(true, &error));
    EXPECT_TRUE(error.domain().empty()) << "no IPv4 socket is no error";
}

// Uses no fixture because it calls only static address functions, which need neither a socket nor
// a main loop.
TEST(AsyncUdpSocketAddressTest, ReadsOnlyWellFormedAddresses)
{
    struct Case {
        const char* name;
        ns::Data address;
        std::string host;
        std::uint16_t port;
        int family;
    };
    // Cuts a 28-byte IPv6 address to 20 bytes: enough for an IPv4 address, too short for its own
    // family. A check against the smaller size alone would accept it and read past the end.
    ns::Data shortIPv6 = loopback(AF_INET6, 80);
    shortIPv6.resize(20);
    const Case cases[] = {
        { "IPv4", loopback(AF_INET, 8080), "127.0.0.1", 8080, AF_INET },
        { "IPv6", loopback(AF_INET6, 443), "::1", 443, AF_INET6 },
        { "empty", {}, "", 0, 0 },
        { "IPv6 family in 20 bytes", shortIPv6, "", 0, 0 },
        { "unknown family", ns::Data(28, 0x7f), "", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from values no case expects, so the comparisons below also prove that a refused
        // address resets the outputs to "", 0 and 0 instead of leaving them as they were.
        std::string host = "unset";
        std::uint16_t port = 1;
        int family = -1;
        // Family 0 marks the malformed cases, so the function has to answer true for the two real
        // addresses and false for the rest.
        EXPECT_EQ(AsyncUdpSocket::getHost(&host, &port, &family, c.address), c.family != 0);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(family, c.family);
        EXPECT_EQ(AsyncUdpSocket::isIPv4Address(c.address), c.family == AF_INET);
        EXPECT_EQ(AsyncUdpSocket::isIPv6Address(c.address), c.family == AF_INET6);
    }
}

}  // namespace
