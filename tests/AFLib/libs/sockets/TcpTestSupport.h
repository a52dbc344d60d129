/*
 * Lets a test drive an AsyncSocket from both ends of one loopback connection. ConnectedPair starts
 * an asynchronous connect to its listener's port, takes the far end with a blocking accept, then
 * runs waitFor until the delegate has counted the connect. From then on send and receive use the
 * raw peer descriptor, while what the socket reports collects in the RecordingDelegate's public
 * fields. Those fields have no lock; the pair gives its socket the main queue.
 */
#pragma once
// Helpers of the TCP socket tests: a delegate that records what it hears and
// a plain loopback peer on the far end of an AsyncSocket.

#include "AFLib/libs/sockets/AsyncSocket.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tcptest {

inline ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }
inline std::string text(const ns::Data& data) { return std::string(data.begin(), data.end()); }

using testsupport::drainMainQueue;
using testsupport::waitFor;

class RecordingDelegate : public AsyncSocketDelegate {
public:
    void socketDidAcceptNewSocket(AsyncSocket&, std::shared_ptr<AsyncSocket> newSocket) override
    {
        // The list holds a shared pointer, so an accepted socket lives at least as long as its
        // entry here.
        accepted.push_back(std::move(newSocket));
    }
    void socketDidConnectToHost(AsyncSocket&, const std::string& host, std::uint16_t port) override
    {
        connectedHost = host;
        connectedPort = port;
        ++connects;
    }
    void socketDidDisconnect(AsyncSocket& sock, const std::optional<ns::Error>& error) override
    {
        // Only the address is kept, for identity checks. It keeps no socket alive, so don't
        // dereference it once the socket may be gone. Both lists grow in the same call, so equal
        // indexes describe the same disconnect.
        disconnected.push_back(&sock);
        disconnects.push_back(error);
    }
    void socketDidReadData(AsyncSocket&, const ns::Data& data, long tag) override
    {
        reads.push_back(text(data));
        readTags.push_back(tag);
    }
    void socketDidReadPartialDataOfLength(AsyncSocket&, std::size_t length, long) override
    {
        partialReadBytes += length;
    }
    // Each direction answers its time-outs with the next extension queued for
    // it (0 when none is left) and records the elapsed times it was asked for.
    struct TimeoutAnswers {
        std::vector<double> extensions;
        std::vector<double> elapsed;
        std::vector<std::size_t> bytesDone;
        // With extensions { 0.5, 0.2 } three time-outs get 0.5, 0.2 and 0, and elapsed and
        // bytesDone then hold three entries each.
        double answer(double seconds, std::size_t done)
        {
            elapsed.push_back(seconds);
            bytesDone.push_back(done);
            if (extensions.empty())
                return 0;
            double extension = extensions.front();
            extensions.erase(extensions.begin());
            return extension;
        }
    };
    double socketShouldTimeoutReadWithTag(AsyncSocket&, long, double elapsed, std::size_t done) override
    {
        return readTimeouts.answer(elapsed, done);
    }
    double socketShouldTimeoutWriteWithTag(AsyncSocket&, long, double elapsed, std::size_t done) override
    {
        return writeTimeouts.answer(elapsed, done);
    }
    void socketDidWriteDataWithTag(AsyncSocket&, long tag) override { writes.push_back(tag); }
    void socketDidWritePartialDataOfLength(AsyncSocket&, std::size_t length, long) override
    {
        partialWriteBytes += length;
    }
    void socketDidCloseReadStream(AsyncSocket&) override { ++readStreamClosed; }
    void socketDidSecure(AsyncSocket&) override { ++secured; }

    std::vector<std::shared_ptr<AsyncSocket>> accepted;
    std::string connectedHost;
    std::uint16_t connectedPort { 0 };
    int connects { 0 };
    std::vector<std::optional<ns::Error>> disconnects;
    std::vector<AsyncSocket*> disconnected;
    std::vector<std::string> reads;
    std::vector<long> readTags;
    // A running sum over all reads whatever their tag, not the progress of the latest one.
    std::size_t partialReadBytes { 0 };
    TimeoutAnswers readTimeouts;
    TimeoutAnswers writeTimeouts;
    std::vector<long> writes;
    std::size_t partialWriteBytes { 0 };
    int readStreamClosed { 0 };
    int secured { 0 };
};

// A blocking IPv4 loopback listener standing in for the remote peer.
class PlainListener {
public:
    explicit PlainListener(int backlog = 16)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing leaves sin_port at 0, which makes the kernel pick a free port at bind.
        // getsockname below then reports the one it chose.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, backlog);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~PlainListener() { ::close(fd); }
    // Blocks until a connection is waiting. The caller owns the returned descriptor and must close
    // it.
    int accept() { return ::accept(fd, nullptr, nullptr); }

    int fd { -1 };
    std::uint16_t port { 0 };
};

// An AsyncSocket connected to a plain peer descriptor.
struct ConnectedPair {
    ConnectedPair()
    {
        delegate = std::make_shared<RecordingDelegate>();
        sock = AsyncSocket::create(delegate, gcd::Queue::main());
    }
    ~ConnectedPair()
    {
        // Drops this reference while the peer is still open, so the peer's close comes after it.
        // The delegate is declared before sock and outlives it here.
        sock.reset();
        if (peer != -1)
            ::close(peer);
    }
    // Call it once per pair: the final wait wants exactly one connect, so a second would count 2
    // and never match. A failed ASSERT returns from this function only, and the calling test
    // carries on.
    void connect()
    {
        ns::Error error;
        ASSERT_TRUE(sock->connectToHost("127.0.0.1", listener.port, 5.0, &error)) << error.localizedDescription();
        // This blocks the thread without driving the main queue, so the connection has to be made
        // without it. Only the callback needs waitFor.
        peer = listener.accept();
        ASSERT_NE(peer, -1);
        ASSERT_TRUE(waitFor([&] { return delegate->connects == 1; }));
    }
    void send(std::string_view data)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a
        // SIGPIPE that would kill the test process.
        ASSERT_EQ(::send(peer, data.data(), data.size(), MSG_NOSIGNAL), ssize_t(data.size()));
    }
    std::string receive(std::size_t length)
    {
        std::string result(length, '\0');
        std::size_t done = 0;
        // A stream may deliver fewer bytes than asked for, hence the loop. Asking for 10 when 4
        // and then 3 arrive before the far end closes returns those 7 bytes.
        while (done < length) {
            ssize_t n = ::recv(peer, result.data() + done, length - done, 0);
            if (n <= 0)
                break;
            done += n;
        }
        result.resize(done);
        return result;
    }

    PlainListener listener;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<AsyncSocket> sock;
    int peer { -1 };
};

}  // namespace tcptest
