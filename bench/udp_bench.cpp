// Datagrams received on loopback and decoded, at a fixed offered rate:
// through AsyncUdpSocket to a delegate on the main queue, beside a bare
// epoll + recvfrom loop on the same thread. A sender thread stamps each
// datagram with its send time; the counters give the received rate and the
// p50/p99 latency from send to decode.
#include "AFLib/libs/sockets/AsyncUdpSocket.h"
#include "platform/foundation/RunLoop.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using benchsupport::Arrivals;
using benchsupport::Clock;
using benchsupport::nowNs;
constexpr double kSeconds = 1.0;
constexpr std::size_t kPayload = 64;

// The payload's first 8 bytes are the send time.
std::int64_t sentNs(const std::uint8_t* data, std::size_t size)
{
    // A payload shorter than 8 bytes gives 0 instead of a read past its end; memcpy is used
    // because the buffer need not be aligned for a 64-bit load.
    std::int64_t sent = 0;
    if (size >= sizeof sent)
        std::memcpy(&sent, data, sizeof sent);
    return sent;
}

// Sends `count` datagrams at `rate` per second, in small bursts so that the
// pacing does not rest on sub-100 µs sleeps.
std::thread startSender(std::uint16_t port, long rate, long count)
{
    // The arguments are captured by value because the thread goes on running after startSender has
    // returned. The caller must join it.
    return std::thread([port, rate, count] {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::uint8_t payload[kPayload] {};
        Clock::time_point start = Clock::now();
        for (long sent = 0; sent < count;) {
            double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // The number due comes from the total time elapsed, so a sleep that overruns is made
            // up by a larger burst. At 10000 a second, 0.5 ms in, 5 + 1 = 6 are due; the 1 sends
            // the first datagram at once, and the min stops at count.
            long due = std::min(count, static_cast<long>(elapsed * double(rate)) + 1);
            for (; sent < due; ++sent) {
                // Stamped per datagram, not per burst, so the time spent sending earlier ones of a
                // burst is not counted as latency.
                std::int64_t stamp = nowNs();
                std::memcpy(payload, &stamp, sizeof stamp);
                ::sendto(fd, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::close(fd);
    });
}

class DecodingDelegate : public AsyncUdpSocketDelegate {
public:
    void udpSocketDidReceiveDataFromAddressWithFilterContext(AsyncUdpSocket&, const ns::Data& data,
                                                             const ns::Data&, const std::any&) override
    {
        arrivals.add(sentNs(data.data(), data.size()));
    }
    Arrivals arrivals;
};

void BM_AsyncUdpSocket(benchmark::State& state)
{
    const long rate = state.range(0);
    const long count = static_cast<long>(double(rate) * kSeconds);
    for (auto _ : state) {
        auto delegate = std::make_shared<DecodingDelegate>();
        // Room for the full count up front keeps the vector from reallocating while datagrams are
        // being timed.
        delegate->arrivals.latencies.reserve(std::size_t(count));
        auto sock = AsyncUdpSocket::create(delegate);
        ns::Error error;
        // Port 0 lets the system pick a free port, which localPort() gives once bound. Receiving
        // starts only if the bind succeeded, and a failure returns before there is a sender thread
        // to join.
        if (!sock->bindToPort(0, "127.0.0.1", &error) || !sock->beginReceiving(&error)) {
            state.SkipWithError(error.localizedDescription().c_str());
            return;
        }
        Clock::time_point start = Clock::now();
        Clock::time_point senderEnd = benchsupport::endAfter(start, kSeconds);
        std::thread sender = startSender(sock->localPort(), rate, count);
        // The limit of 3 s, two beyond the sending time, ends the wait even if datagrams were
        // lost.
        ns::RunLoop::main().runUntil([&] { return delegate->arrivals.done(count, senderEnd); }, kSeconds + 2);
        sender.join();
        sock->close();
        // Runs what is still queued on the main loop, so that this iteration's work does not spill
        // into the report or the next iteration.
        while (ns::RunLoop::main().runOnce(0)) {
        }
        benchsupport::report(state, delegate->arrivals, count, start);
    }
}

void BM_EpollRecvfrom(benchmark::State& state)
{
    const long rate = state.range(0);
    const long count = static_cast<long>(double(rate) * kSeconds);
    for (auto _ : state) {
        // Non-blocking because the inner loop below reads until recvfrom fails; a blocking socket
        // would hang there once its queue was empty.
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // The port was left 0 for the bind, so the one chosen is read back here for the sender.
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        int poller = epoll_create1(0);
        epoll_event watch {};
        watch.events = EPOLLIN;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &watch);

        Arrivals arrivals;
        arrivals.latencies.reserve(std::size_t(count));
        Clock::time_point start = Clock::now();
        Clock::time_point senderEnd = benchsupport::endAfter(start, kSeconds);
        std::thread sender = startSender(ntohs(address.sin_port), rate, count);
        std::uint8_t buffer[9216];
        while (!arrivals.done(count, senderEnd)) {
            epoll_event ready;
            // A timeout or an error goes back to the loop's condition, so done() is asked again
            // about every 10 ms even when nothing arrives.
            if (epoll_wait(poller, &ready, 1, 10) <= 0)
                continue;
            ssize_t got;
            // Empties the socket at each wake-up, saving an epoll_wait per datagram. A result of 0
            // is an empty datagram, not an end of stream, hence >= 0.
            while ((got = ::recvfrom(fd, buffer, sizeof buffer, 0, nullptr, nullptr)) >= 0)
                arrivals.add(sentNs(buffer, std::size_t(got)));
        }
        sender.join();
        ::close(poller);
        ::close(fd);
        benchsupport::report(state, arrivals, count, start);
    }
}

// Offered datagrams a second.
BENCHMARK(BM_AsyncUdpSocket)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(30000)->Arg(100000)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EpollRecvfrom)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(30000)->Arg(100000)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
