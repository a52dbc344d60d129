/*
 * Exercises AsyncSocket over plain TCP on the loopback: set-up errors, accepting and connecting,
 * the kinds of read, writes, time-outs, closing and progress. Most tests use a ConnectedPair,
 * whose peer is a raw descriptor, so the test controls exactly which bytes arrive and when.
 * Delegates record their callbacks on the main queue, and tests wait for the records with waitFor
 * before checking them. Where the peer has to move more than the kernel's buffers hold, it runs on
 * its own thread, which must be joined before a failed assertion can leave the test.
 */
#include "TcpTestSupport.h"

#include "platform/dispatch/Source.h"
#include "platform/foundation/Clock.h"

#include <netinet/tcp.h>
#include <sys/ioctl.h>

#include <cmath>
#include <random>
#include <thread>
#include <tuple>

using namespace tcptest;

namespace {

// A missing error gives 0, so it cannot be mistaken for one of the nonzero codes the tests expect.
long errorCode(const std::optional<ns::Error>& error) { return error ? error->code() : 0; }

// Binding is tried as well as opening a socket, because a system can support the IPv6 family and
// still have no loopback address for it. Port 0 avoids a clash with a port in use.
bool hasIPv6Loopback()
{
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd == -1)
        return false;
    ns::Data address4, address6;
    SocketAddress::fromInterface("loopback", 0, &address4, &address6);
    bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(address6.data()), address6.size()) == 0;
    ::close(fd);
    return bound;
}

// Bytes the peer sent that the socket has not taken off its descriptor yet.
int bytesWaiting(AsyncSocket& sock)
{
    // Starts at -1, so a failed ioctl is not taken for an empty descriptor, which gives 0.
    int waiting = -1;
    // The descriptor can only be had on the socket's queue; elsewhere socketFD returns -1.
    sock.performBlock([&] { ::ioctl(sock.socketFD(), FIONREAD, &waiting); });
    return waiting;
}

// The listener's accept queue is over its backlog: further SYNs are dropped.
bool acceptQueueFull(int listenerFD)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    // For a listening socket Linux reports the length of the accept queue in tcpi_unacked and its
    // limit in tcpi_sacked. The comparison is strict because the kernel lets the queue go one past
    // the limit: with a backlog of 0 it is full at one connection, 1 > 0.
    return ::getsockopt(listenerFD, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_unacked > info.tcpi_sacked;
}

}  // namespace

// Each call must return false, fill in the error and leave the socket disconnected. Besides bad
// arguments it covers two configurations that cannot work: accepting without a delegate and
// connecting with both address families off.
TEST(AsyncSocket, RefusesBadSetUpWithoutStarting)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    struct Case {
        const char* name;
        std::function<bool(AsyncSocket&, ns::Error*)> call;
        long code;
    } cases[] = {
        { "empty host", [](AsyncSocket& s, ns::Error* e) { return s.connectToHost("", 80, e); }, 2 },
        { "short address", [](AsyncSocket& s, ns::Error* e) { return s.connectToAddress(ns::Data(8), e); }, 2 },
        { "unknown interface",
          [](AsyncSocket& s, ns::Error* e) { return s.connectToHost("localhost", 80, "no-such-if0", -1, e); }, 2 },
    };
    for (const Case& c : cases) {
        // A new socket for each case, so one refusal cannot influence the next.
        auto sock = AsyncSocket::create(delegate, gcd::Queue::main());
        ns::Error error;
        EXPECT_FALSE(c.call(*sock, &error)) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_TRUE(sock->isDisconnected()) << c.name;
    }
    auto noDelegate = AsyncSocket::create();
    ns::Error error;
    EXPECT_FALSE(noDelegate->acceptOnPort(0, &error));
    EXPECT_EQ(error.code(), AsyncSocket::kBadConfigError);

    auto bothOff = AsyncSocket::create(delegate, gcd::Queue::main());
    bothOff->setIPv4Enabled(false);
    bothOff->setIPv6Enabled(false);
    EXPECT_FALSE(bothOff->connectToHost("localhost", 80, &error));
    EXPECT_EQ(error.code(), AsyncSocket::kBadConfigError);
    // Never started: no disconnect reaches the delegate.
    bothOff->disconnect();
    // A wrongly sent disconnect would be waiting on the main queue, so the list of disconnects
    // means something only after the queue is drained.
    drainMainQueue();
    EXPECT_TRUE(delegate->disconnects.empty());
}

// The port is read from the IPv4 descriptor and then used for the IPv6 connections too, which
// proves that the listener put both families on the same port.
TEST(AsyncSocket, AcceptsOnBothFamiliesOnOnePortAndConnectsByNameAndAddress)
{
    auto server = std::make_shared<RecordingDelegate>();
    auto listener = AsyncSocket::create(server, gcd::Queue::main());
    ns::Error error;
    ASSERT_TRUE(listener->acceptOnInterface("loopback", 0, &error)) << error.localizedDescription();
    std::uint16_t port = 0;
    int v4 = -1, v6 = -1;
    // Both descriptors are taken in one block on the listener's queue, since they are not handed
    // out elsewhere.
    listener->performBlock([&] {
        v4 = listener->socket4FD();
        v6 = listener->socket6FD();
    });
    EXPECT_EQ(listener->socketFD(), -1);  // off the socket queue
    ASSERT_NE(v4, -1);
    // Asks the kernel which port was chosen, because the listener was started with port 0.
    port = SocketAddress::port([&] {
        sockaddr_storage s {};
        socklen_t l = sizeof s;
        getsockname(v4, reinterpret_cast<sockaddr*>(&s), &l);
        return SocketAddress::data(&s, l);
    }());
    ASSERT_NE(port, 0);

    auto clientDelegate = std::make_shared<RecordingDelegate>();
    auto byName = AsyncSocket::create(clientDelegate, gcd::Queue::main());
    ASSERT_TRUE(byName->connectToHost("localhost", port, 5.0, &error));
    ASSERT_TRUE(waitFor([&] { return clientDelegate->connects == 1 && server->accepted.size() == 1; }));
    // The name may resolve to both families; with the default preference the IPv4 address is used.
    EXPECT_EQ(clientDelegate->connectedHost, "127.0.0.1");
    EXPECT_TRUE(byName->isIPv4());

    // Skipped on machines without an IPv6 loopback, where the listener has no IPv6 descriptor to
    // connect to.
    if (hasIPv6Loopback()) {
        ASSERT_NE(v6, -1);
        ns::Data address4, address6;
        SocketAddress::fromInterface("loopback", port, &address4, &address6);
        auto byAddress = AsyncSocket::create(clientDelegate, gcd::Queue::main());
        ASSERT_TRUE(byAddress->connectToAddress(address6, 5.0, &error));
        ASSERT_TRUE(waitFor([&] { return clientDelegate->connects == 2 && server->accepted.size() == 2; }));
        EXPECT_EQ(clientDelegate->connectedHost, "::1");
        EXPECT_TRUE(server->accepted[1]->isIPv6());

        auto preferring6 = AsyncSocket::create(clientDelegate, gcd::Queue::main());
        // With the preference turned round the same name must lead to the IPv6 address.
        preferring6->setPreferIPv4OverIPv6(false);
        ASSERT_TRUE(preferring6->connectToHost("localhost", port, 5.0, &error));
        ASSERT_TRUE(waitFor([&] { return clientDelegate->connects == 3; }));
        EXPECT_EQ(clientDelegate->connectedHost, "::1");
    }

    // The accepted child talks back to the client.
    server->accepted[0]->writeData(bytes("hello\n"), -1, 7);
    byName->readDataToData(AsyncSocket::LFData(), -1, 1);
    ASSERT_TRUE(waitFor([&] { return clientDelegate->reads.size() == 1 && server->writes.size() == 1; }));
    EXPECT_EQ(clientDelegate->reads[0], "hello\n");

    ASSERT_FALSE(listener->acceptOnPort(0, &error));  // already listening
    listener->disconnect();
    EXPECT_TRUE(listener->isDisconnected());
    // Children share the listener's delegate and report their own closes too.
    auto listenerClosed = [&] {
        // The delegate's two lists run in parallel: the position of the listener in disconnected
        // is also that of its error in disconnects. The result is -1 until its close has been
        // recorded.
        for (std::size_t k = 0; k < server->disconnected.size(); ++k)
            if (server->disconnected[k] == listener.get())
                return int(k);
        return -1;
    };
    ASSERT_TRUE(waitFor([&] { return listenerClosed() != -1; }));
    // A close the program asked for itself carries no error.
    EXPECT_FALSE(server->disconnects[listenerClosed()].has_value());
}

TEST(AsyncSocket, ConnectTimesOutOnAFullBacklogExactlyOnce)
{
    // A listener that never accepts, its queue filled: further SYNs are dropped.
    PlainListener full(0);
    std::vector<int> fillers;
    // The connects are non-blocking, as a blocking one would hang here once the queue is full.
    // Four are more than a queue with a backlog of 0 takes.
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(full.port);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // The handshakes finish in the background, so the socket under test must not connect before
    // the queue is really full, or it might succeed.
    ASSERT_TRUE(waitFor([&] { return acceptQueueFull(full.fd); }));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto sock = AsyncSocket::create(delegate, gcd::Queue::main());
    ASSERT_TRUE(sock->connectToHost("127.0.0.1", full.port, 0.3));
    ASSERT_TRUE(waitFor([&] { return !delegate->disconnects.empty(); }));
    // Leaves time for a second disconnect or a late connect to show up before they are counted.
    ASSERT_TRUE(testsupport::waitUntilIdle());
    ASSERT_EQ(delegate->disconnects.size(), 1u);
    EXPECT_EQ(errorCode(delegate->disconnects[0]), AsyncSocket::kConnectTimeoutError);
    EXPECT_EQ(delegate->connects, 0);
    EXPECT_TRUE(sock->isDisconnected());
    for (int fd : fillers)
        ::close(fd);
}

// Four reads are queued before any data arrives, so a single packet has to be divided among them
// in order. Their tags show that the read of length 0 was dropped without taking a place in the
// queue.
TEST(AsyncSocket, ServesTheThreeReadKindsInOrderAcrossPackets)
{
    ConnectedPair pair;
    pair.connect();
    auto& d = *pair.delegate;
    pair.sock->readDataToLength(0, -1, 99);  // ignored
    pair.sock->readDataToData(AsyncSocket::CRLFData(), -1, 1);
    pair.sock->readDataToLength(4, -1, 2);
    pair.sock->readDataToData(AsyncSocket::CRLFData(), -1, 3);
    pair.sock->readData(-1, 4);
    // The packet ends in the middle of the two-byte terminator, so the search must carry on across
    // packets.
    pair.send("line one\r");
    ASSERT_TRUE(waitFor([&] { return bytesWaiting(*pair.sock) == 0; }));  // a packet of its own
    // The first newline completes "line one", the next 4 bytes are the exact read, "second" runs
    // to its own CRLF, and the remaining "rest" goes to the read of whatever is available.
    pair.send("\nABCDsecond\r\nrest");
    ASSERT_TRUE(waitFor([&] { return d.reads.size() == 4; }));
    EXPECT_EQ(d.reads, (std::vector<std::string> { "line one\r\n", "ABCD", "second\r\n", "rest" }));
    EXPECT_EQ(d.readTags, (std::vector<long> { 1, 2, 3, 4 }));

    // Bytes beyond a terminator satisfy the next read without new data; a
    // caller's buffer keeps what precedes the offset.
    pair.send("a;b;");
    pair.sock->readDataToData(bytes(";"), -1, 5);
    ASSERT_TRUE(waitFor([&] { return d.reads.size() == 5; }));
    auto buffer = std::make_shared<ns::Data>(bytes("xy"));
    // The bytes go into the caller's buffer from offset 2. The buffer ends up as "xyb;", while the
    // delegate is given only the "b;" that this read added.
    pair.sock->readDataToData(bytes(";"), -1, buffer, 2, 0, 6);
    ASSERT_TRUE(waitFor([&] { return d.reads.size() == 6; }));
    EXPECT_EQ(d.reads[4], "a;");
    EXPECT_EQ(d.reads[5], "b;");
    EXPECT_EQ(text(*buffer), "xyb;");
}

// A small read leaves bytes in the read-ahead, and a large exact read must take those first and
// the rest from the descriptor, without losing or repeating any at the seam.
TEST(AsyncSocket, LargeExactReadsFollowBufferedBytesIntact)
{
    ConnectedPair pair;
    pair.connect();
    std::string payload(300000, '\0');
    // The division shifts the pattern so that it does not repeat after 256 bytes: position 0 gives
    // 0, and position 256 gives 1793, whose low byte is 1. A piece moved by 256 bytes is therefore
    // noticed.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + i / 251);
    // The peer sends 300007 bytes, which can block until the socket reads, so this cannot run on
    // the test's own thread.
    std::thread sender([&] { pair.send("abc" + payload + "end\n"); });
    bool waiting = waitFor([&] { return bytesWaiting(*pair.sock) >= 4096; });
    // A thread that is still joinable ends the program when destroyed, so it is joined before the
    // assertion can return from the test.
    if (!waiting)
        sender.join();
    ASSERT_TRUE(waiting);
    // The small read takes a chunk into the read-ahead; the large one
    // continues from there into the caller's buffer after its prefix.
    auto buffer = std::make_shared<ns::Data>(bytes("xy"));
    pair.sock->readDataToLength(3, -1, 1);
    pair.sock->readDataToLength(payload.size(), -1, buffer, 2, 2);
    pair.sock->readDataToData(AsyncSocket::LFData(), -1, 3);
    bool allRead = waitFor([&] { return pair.delegate->reads.size() == 3; });
    sender.join();
    ASSERT_TRUE(allRead);
    EXPECT_EQ(pair.delegate->reads[0], "abc");
    // Compared inside EXPECT_TRUE, so a failure does not print 300000 bytes.
    EXPECT_TRUE(pair.delegate->reads[1] == payload);
    EXPECT_EQ(pair.delegate->reads[2], "end\n");
    EXPECT_TRUE(text(*buffer) == "xy" + payload);
}

TEST(AsyncSocket, ManyLinesComeInOrderThroughABoundedReadAhead)
{
    ConnectedPair pair;
    pair.connect();
    std::vector<std::string> expected;
    std::string stream;
    for (int i = 0; i < 20000; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        // Pads to 99 characters, and the newline makes 100. The 20000 lines thus come to 2000000
        // bytes, and the number in each line shows any change of order.
        line.resize(99, '.');
        expected.push_back(line + "\n");
        stream += expected.back();
    }
    std::thread sender([&] { pair.send(stream); });
    // Let the peer's bytes pile up on the descriptor before anyone reads.
    bool piled = waitFor([&] { return bytesWaiting(*pair.sock) >= 32 * 1024; });
    if (!piled)
        sender.join();
    ASSERT_TRUE(piled);
    // The reads are queued only after the data has piled up, so one read from the descriptor can
    // bring in many lines that later reads must find in the read-ahead.
    for (std::size_t i = 0; i < expected.size(); ++i)
        pair.sock->readDataToData(AsyncSocket::LFData(), -1, long(i));
    bool allRead = waitFor([&] { return pair.delegate->reads.size() == expected.size(); }, 20);
    sender.join();
    ASSERT_TRUE(allRead) << pair.delegate->reads.size();
    EXPECT_TRUE(pair.delegate->reads == expected);
    // The limit is 262144 bytes against a stream of 2000000, so the read-ahead must be reused as
    // lines are consumed and cannot grow with the stream.
    EXPECT_LE(pair.sock->readAheadCapacity(), 256u << 10);
}

// The first case sets a limit of 10 on the read itself. The second gives 0, which sets no such
// limit, and lowers the read-ahead limit to 64. The 200 bytes without a newline go past either
// one, and both must end in the same error.
TEST(AsyncSocket, TerminatorReadsFailPastTheirLimit)
{
    struct Case {
        std::size_t maxLength;
        std::size_t readAheadLimit;
    } cases[] = { { 10, AsyncSocket::kDefaultReadAheadLimit }, { 0, 64 } };
    for (const Case& c : cases) {
        ConnectedPair pair;
        pair.connect();
        pair.sock->setReadAheadLimit(c.readAheadLimit);
        pair.sock->readDataToData(AsyncSocket::LFData(), -1, c.maxLength, 1);
        pair.send(std::string(200, 'x'));
        ASSERT_TRUE(waitFor([&] { return !pair.delegate->disconnects.empty(); }));
        EXPECT_EQ(errorCode(pair.delegate->disconnects[0]), AsyncSocket::kReadMaxedOutError);
        EXPECT_TRUE(pair.delegate->reads.empty());
    }
}

TEST(AsyncSocket, ReadAndWriteTimeoutsAreExtendedThenReportedOnce)
{
    // The peer neither sends nor reads: a read waits for bytes that never
    // come, a write larger than the kernel's buffers never finishes.
    struct Case {
        const char* name;
        bool write;
        long expectedError;
    } cases[] = {
        { "read", false, AsyncSocket::kReadTimeoutError },
        { "write", true, AsyncSocket::kWriteTimeoutError },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedPair pair;
        pair.connect();
        RecordingDelegate::TimeoutAnswers& asked =
            c.write ? pair.delegate->writeTimeouts : pair.delegate->readTimeouts;
        // A single extension is provided. The first question after 0.1 is answered with 0.1 more,
        // the second comes at 0.2 in total and ends the connection.
        asked.extensions = { 0.1 };
        // The write is 33554432 bytes, meant to be more than the kernel takes from a peer that
        // does not read; the read waits for 10 bytes that are never sent.
        if (c.write)
            pair.sock->writeData(ns::Data(32u << 20, 'x'), 0.1, 1);
        else
            pair.sock->readDataToLength(10, 0.1, 1);
        ASSERT_TRUE(waitFor([&] { return !pair.delegate->disconnects.empty(); }));
        ASSERT_TRUE(testsupport::waitUntilIdle());
        ASSERT_EQ(pair.delegate->disconnects.size(), 1u);
        EXPECT_EQ(errorCode(pair.delegate->disconnects[0]), c.expectedError);
        // Two questions belong to one extension: one that was granted and one that was not.
        ASSERT_EQ(asked.elapsed.size(), 2u);
        EXPECT_DOUBLE_EQ(asked.elapsed[0], 0.1);
        EXPECT_DOUBLE_EQ(asked.elapsed[1], 0.2);
        // The other direction was never asked.
        const RecordingDelegate::TimeoutAnswers& other =
            c.write ? pair.delegate->readTimeouts : pair.delegate->writeTimeouts;
        EXPECT_TRUE(other.elapsed.empty());
        if (c.write) {
            EXPECT_GT(asked.bytesDone[0], 0u);  // the kernel took part of it
            EXPECT_TRUE(pair.delegate->writes.empty());
        }
    }
}

TEST(AsyncSocket, EndOfStreamServesBufferedBytesThenDisconnects)
{
    ConnectedPair pair;
    pair.connect();
    pair.sock->readDataToData(AsyncSocket::LFData(), -1, 1);
    pair.send("one\ntwo\n");
    ::close(pair.peer);
    // The number is cleared after the close, because the system may hand it out again for another
    // descriptor.
    pair.peer = -1;
    ASSERT_TRUE(waitFor([&] { return pair.delegate->reads.size() == 1; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());  // the end of the stream seen
    // The first of these reads is served from bytes already held, though the stream has ended. The
    // next finds nothing left, and only then does the socket disconnect with the closed error.
    pair.sock->readDataToData(AsyncSocket::LFData(), -1, 2);
    pair.sock->readDataToData(AsyncSocket::LFData(), -1, 3);
    ASSERT_TRUE(waitFor([&] { return !pair.delegate->disconnects.empty(); }));
    EXPECT_EQ(pair.delegate->reads, (std::vector<std::string> { "one\n", "two\n" }));
    ASSERT_EQ(pair.delegate->disconnects.size(), 1u);
    EXPECT_EQ(errorCode(pair.delegate->disconnects[0]), AsyncSocket::kClosedError);
}

// The peer ends its sending side only. With automatic disconnect switched off, the socket reports
// the closed read stream once and can still write.
TEST(AsyncSocket, HalfCloseKeepsTheWriteSideOpen)
{
    ConnectedPair pair;
    pair.connect();
    // Set before the peer shuts down, since the end of the stream is handled as soon as it is
    // seen.
    pair.sock->setAutoDisconnectOnClosedReadStream(false);
    pair.sock->readData(-1, 1);
    ::shutdown(pair.peer, SHUT_WR);
    ASSERT_TRUE(waitFor([&] { return pair.delegate->readStreamClosed == 1; }));
    pair.sock->writeData(bytes("still here"), -1, 2);
    EXPECT_EQ(pair.receive(10), "still here");
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(pair.delegate->readStreamClosed, 1);
    EXPECT_TRUE(pair.delegate->disconnects.empty());
}

// Two writes are queued before disconnectAfterWriting and must go out completely. The write and
// the read queued after it must be refused, and the close itself must carry no error.
TEST(AsyncSocket, LargeWritesGoOutInPartsAndDisconnectAfterWritingWaits)
{
    ConnectedPair pair;
    pair.connect();
    std::string payload(8 << 20, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 31);
    pair.sock->writeData(bytes(payload), -1, 1);
    pair.sock->writeData(bytes("tail"), -1, 2);
    pair.sock->disconnectAfterWriting();
    pair.sock->writeData(bytes("refused"), -1, 3);
    pair.sock->readData(-1, 4);
    std::string received;
    // Asks for 100 bytes more than the payload, so receiving ends at the close and not at a count.
    // Any bytes of the refused write would be collected and make the size wrong.
    std::thread reader([&] { received = pair.receive(payload.size() + 100); });
    bool closed = waitFor([&] { return !pair.delegate->disconnects.empty(); }, 20);
    if (!closed)
        ::shutdown(pair.peer, SHUT_RDWR);  // lets the reader thread end
    reader.join();
    ASSERT_TRUE(closed) << "received " << received.size();
    // The extra 4 bytes are the word "tail".
    EXPECT_EQ(received.size(), payload.size() + 4);
    EXPECT_TRUE(received == payload + "tail");
    EXPECT_EQ(pair.delegate->writes, (std::vector<long> { 1, 2 }));
    // A payload of 8388608 bytes goes out in several steps, so progress must have been reported
    // along the way.
    EXPECT_GT(pair.delegate->partialWriteBytes, 0u);
    EXPECT_FALSE(pair.delegate->disconnects[0].has_value());
    EXPECT_TRUE(pair.delegate->reads.empty());
}

TEST(AsyncSocket, TerminatorReaderSurvivesRandomFragmentation)
{
    // Fixed seeds make a failing run repeatable. Seed 2 uses a one-byte terminator, the others one
    // of four bytes that can be cut in several places.
    for (unsigned seed : { 1u, 2u, 3u }) {
        std::mt19937 random(seed);
        std::string terminator = seed == 2 ? "\n" : "\r\n\r\n";
        std::vector<std::string> expected;
        std::string stream;
        for (int i = 0; i < 150; ++i) {
            std::string line(random() % 40, 'a');
            // Roughly one character in five is lowered by 87, which turns the letters a, b and c
            // (97 to 99) into the control characters 10 to 12. The value 10 is the newline, a part
            // of both terminators.
            for (char& c : line)
                c = char('a' + random() % 3 + (random() % 5 == 0 ? -87 : 0));  // with stray '\n' and '\r'
            // A line that contains the terminator would be delivered as two reads and upset the
            // expected list, so it is emptied. An empty line remains a useful case: the read then
            // consists of the terminator alone.
            if (line.find(terminator) != std::string::npos)
                line.clear();
            // A line must not end with a prefix of the terminator's tail.
            while (!line.empty() && terminator.find(line.back()) != std::string::npos)
                line.pop_back();
            expected.push_back(line + terminator);
            stream += expected.back();
        }
        ConnectedPair pair;
        pair.connect();
        for (std::size_t i = 0; i < expected.size(); ++i)
            pair.sock->readDataToData(bytes(terminator), -1, long(i));
        for (std::size_t at = 0; at < stream.size();) {
            // Pieces of 1 to 7 bytes, cut short at the end of the stream, so the four-byte
            // terminator is often split between sends.
            std::size_t n = std::min<std::size_t>(1 + random() % 7, stream.size() - at);
            pair.send(std::string_view(stream).substr(at, n));
            at += n;
            // A short pause now and then lets the socket read a fragment by itself; otherwise the
            // kernel might join the pieces again.
            if (random() % 4 == 0)
                ::usleep(200);
        }
        ASSERT_TRUE(waitFor([&] { return pair.delegate->reads.size() == expected.size(); })) << "seed " << seed;
        EXPECT_EQ(pair.delegate->reads, expected) << "seed " << seed;
    }
}

TEST(AsyncSocket, ASuccessfulConnectEndsItsConnectTimeout)
{
    // Installed before the socket exists, so that its time-out is set on the virtual clock and the
    // test need not wait for real seconds.
    ns::ScopedVirtualClock clock;
    PlainListener listener;
    auto delegate = std::make_shared<RecordingDelegate>();
    // The socket gets a queue the test knows, so that the witness timer can run on the same one.
    auto queue = gcd::Queue::serial("socket");
    auto sock = AsyncSocket::create(delegate, gcd::Queue::main(), queue);
    ASSERT_TRUE(sock->connectToHost("127.0.0.1", listener.port, 5.0));
    int peer = listener.accept();
    ASSERT_TRUE(waitFor([&] { return delegate->connects == 1; }));
    // A timer on the socket's queue due after the time-out: when it has
    // reported, a time-out still pending would have too.
    bool witnessed = false;
    auto witness = gcd::Source::timer(queue);
    // The witness reports through the main queue, the way the socket's callbacks travel. A
    // disconnect queued before it would have been delivered by then.
    witness->setEventHandler([&] { gcd::Queue::main()->async([&] { witnessed = true; }); });
    // Due after 6 seconds, one later than the connect time-out of 5. The step of 10 below passes
    // both.
    witness->setTimer(gcd::timeFromNow(6'000'000'000), 0);
    witness->resume();
    ns::RunLoop::main().advance(10.0);
    ASSERT_TRUE(waitFor([&] { return witnessed; }));
    witness->cancel();
    EXPECT_TRUE(delegate->disconnects.empty());
    EXPECT_TRUE(sock->isConnected());
    sock->disconnect();
    ::close(peer);
}

TEST(AsyncSocket, ALookupThatFinishesAfterADisconnectIsIgnored)
{
    PlainListener listener;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto lookups = gcd::Queue::serial("lookups");
    auto sock = AsyncSocket::create(delegate, gcd::Queue::main());
    // With a lookup queue of its own the test can tell when the lookup has answered.
    sock->setLookupQueue(lookups);
    // Connect and disconnect in one block on the socket's queue: the lookup's
    // answer can only be taken after the disconnect.
    bool started = false;
    sock->performBlock([&] {
        started = sock->connectToHost("127.0.0.1", listener.port, -1);
        sock->disconnect();
    });
    ASSERT_TRUE(started);
    // The order of these two waits matters: the answer must have been handed over before an empty
    // block on the socket's queue can show that it was taken.
    lookups->sync([] {});  // the lookup has answered,
    sock->performBlock([] {});  // and the socket has taken the answer
    // A connection the late answer started would have its descriptor bound
    // by now, though it is connected only later.
    EXPECT_EQ(sock->localPort(), 0) << "the late lookup started a connection";
    EXPECT_TRUE(sock->isDisconnected());
    drainMainQueue();
    EXPECT_EQ(delegate->connects, 0);
    // Exactly one disconnect is reported, because the connect had been started. A socket that
    // refused to start reports none.
    EXPECT_EQ(delegate->disconnects.size(), 1u);
}

// The limit of 10 is tried on both paths the bytes can take. In each round 16 bytes are on offer,
// so the first read gets 10 and the second the remaining 6 without waiting for more.
TEST(AsyncSocket, AReadOfWhatIsAvailableTakesAtMostItsMaxLength)
{
    ConnectedPair pair;
    pair.connect();
    auto& d = *pair.delegate;
    // Straight from the descriptor into the read's buffer: the socket holds
    // the read before the bytes come.
    pair.sock->readData(-1, nullptr, 0, 10, 1);
    // An empty block on the socket's queue returns only after the work queued before it, so the
    // read is in place when the bytes are sent.
    pair.sock->performBlock([] {});
    pair.send("0123456789abcdef");
    ASSERT_TRUE(waitFor([&] { return d.reads.size() == 1; }));
    pair.sock->readData(-1, nullptr, 0, 10, 2);
    ASSERT_TRUE(waitFor([&] { return d.reads.size() == 2; }));
    // Out of the read-ahead: a line read took the bytes after the line along.
    pair.sock->readDataToData(AsyncSocket::LFData(), -1, 3);
    pair.sock->performBlock([] {});
    pair.send("line\n0123456789abcdef");
    ASSERT_TRUE(waitFor([&] { return d.reads.size() == 3; }));
    // The tag also serves as the number of reads expected so far: after the read with tag 4, four
    // have been recorded.
    for (long tag : { 4, 5 }) {
        pair.sock->readData(-1, nullptr, 0, 10, tag);
        ASSERT_TRUE(waitFor([&] { return d.reads.size() == std::size_t(tag); }));
    }
    EXPECT_EQ(d.reads, (std::vector<std::string> { "0123456789", "abcdef", "line\n", "0123456789", "abcdef" }));
    // Any bytes at all complete a read of what is available: nothing is partial.
    EXPECT_EQ(d.partialReadBytes, 0u);
}

TEST(AsyncSocket, ProgressAndPerFamilyAddressesOfAConnection)
{
    ConnectedPair pair;
    auto& sock = *pair.sock;
    long tag = -1;
    // Set to 9 so that the zeros expected below can only come from the call, which must clear its
    // outputs when there is no read.
    std::size_t done = 9, total = 9;
    EXPECT_TRUE(std::isnan(sock.progressOfReadReturningTag(&tag, &done, &total)));
    EXPECT_EQ(std::tuple(tag, done, total), std::tuple(0L, 0u, 0u)) << "no read";
    EXPECT_TRUE(std::isnan(sock.progressOfWriteReturningTag(nullptr, nullptr, nullptr)));
    pair.connect();

    // Only the IPv4 descriptor is connected.
    EXPECT_EQ(sock.connectedHost4(), "127.0.0.1");
    EXPECT_EQ(sock.connectedPort4(), pair.listener.port);
    EXPECT_EQ(sock.localHost4(), "127.0.0.1");
    EXPECT_EQ(sock.localPort4(), sock.localPort());
    EXPECT_NE(sock.localPort4(), 0);
    // The IPv6 getters return an empty host and port 0 when that family is not connected.
    EXPECT_EQ(std::tuple(sock.connectedHost6(), sock.connectedPort6(), sock.localHost6(), sock.localPort6()),
        std::tuple(std::string(), std::uint16_t(0), std::string(), std::uint16_t(0)));
    std::shared_ptr<AsyncSocketDelegate> delegate;
    gcd::QueuePtr queue;
    sock.getDelegate(&delegate, &queue);
    EXPECT_EQ(delegate, pair.delegate);
    EXPECT_EQ(queue, gcd::Queue::main());
    // Either output may be null; this call only has to return.
    sock.getDelegate(nullptr, nullptr);

    // A read of 10 bytes that has 4.
    sock.readDataToLength(10, -1, 7);
    pair.send("abcd");
    // Asks again until the 4 bytes have been counted, since they arrive on the socket's queue at a
    // moment the test cannot know.
    ASSERT_TRUE(waitFor([&] {
        sock.progressOfReadReturningTag(&tag, &done, &total);
        return done == 4;
    }));
    // 4 of 10 bytes give 0.4. The count already read is not needed, so null is passed in its
    // place.
    EXPECT_DOUBLE_EQ(sock.progressOfReadReturningTag(&tag, nullptr, &total), 0.4);
    EXPECT_EQ(std::tuple(tag, total), std::tuple(7L, 10u));
    ASSERT_TRUE(waitFor([&] { return pair.delegate->partialReadBytes == 4; }));
    pair.send("efghij");
    ASSERT_TRUE(waitFor([&] { return pair.delegate->reads.size() == 1; }));
    EXPECT_EQ(pair.delegate->partialReadBytes, 4u) << "the last bytes complete the read";
    EXPECT_TRUE(std::isnan(sock.progressOfReadReturningTag(&tag, &done, &total)));

    // A write larger than the peer takes while it does not read.
    sock.writeData(ns::Data(32 << 20, 'w'), -1, 9);
    ASSERT_TRUE(waitFor([&] {
        sock.progressOfWriteReturningTag(&tag, &done, &total);
        return done > 0;
    }));
    double share = sock.progressOfWriteReturningTag(&tag, &done, &total);
    EXPECT_EQ(std::tuple(tag, total), std::tuple(9L, std::size_t(32 << 20)));
    EXPECT_GT(share, 0.0);
    EXPECT_LT(share, 1.0);
    sock.disconnect();
}
