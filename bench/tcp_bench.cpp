// Loopback read throughput of AsyncSocket, 100-byte lines read to a
// terminator and 64 KB exact-length reads, beside a plain epoll read loop
// that does the same framing on the same kind of connection.

#include "AFLib/libs/sockets/AsyncSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Counts the terminator: 99 letters and one LF.
constexpr std::size_t kLineLength = 100;
constexpr std::size_t kChunkLength = 64 * 1024;
// 4,194,304 bytes: exactly 64 chunks, but 41,943.04 lines, so a line run asks for 41,944 lines
// (4,194,400 bytes).
constexpr std::size_t kBytesPerIteration = 4 << 20;

// A loopback connection whose far end streams 100-byte lines until stopped.
class Feed {
public:
    // Binds to port 0, so the kernel picks a free port, which getsockname then reads back.
    // Listening already begins here, so a client can connect through the backlog before start()
    // accepts it.
    Feed()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    // The writer may be blocked in send on a full connection, where it can't see the flag. Both
    // benchmarks therefore close their reading end before the feed is destroyed, which makes that
    // send fail and lets the join return.
    ~Feed()
    {
        stop = true;
        if (writer.joinable())
            writer.join();
        ::close(listener);
    }
    // Blocks in accept until a client connects, so the caller must have begun its connection
    // first.
    void start()
    {
        int peer = ::accept(listener, nullptr, nullptr);
        writer = std::thread([this, peer] {
            std::string block;
            while (block.size() < kChunkLength)
                block += std::string(kLineLength - 1, 'q') + "\n";
            // With MSG_NOSIGNAL, a reader that has gone away ends this loop through a failed send
            // instead of killing the process with SIGPIPE.
            while (!stop && ::send(peer, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
            }
            ::close(peer);
        });
    }
    int listener { -1 };
    std::uint16_t port { 0 };
    std::atomic<bool> stop { false };
    std::thread writer;
};

// Reads until an iteration's bytes have arrived, keeping `window` reads
// queued: 1 asks for the next read from the callback of the last one, more
// queue reads ahead of the data.
class Reader : public AsyncSocketDelegate {
public:
    void socketDidConnectToHost(AsyncSocket&, const std::string&, std::uint16_t) override { signal(); }
    void socketDidReadData(AsyncSocket& sock, const ns::Data& data, long) override
    {
        // The terminator has to be part of the data for done to keep pace with requested. The
        // target is then crossed only by the last read asked for: 41,943 lines make 4,194,300
        // bytes, just short, and the next one signals.
        done += data.size();
        if (done >= kBytesPerIteration) {
            signal();
            return;
        }
        next(sock);
    }
    void start(AsyncSocket& sock)
    {
        done = 0;
        requested = 0;
        for (int i = 0; i < window; ++i)
            next(sock);
    }
    // Stops asking once enough bytes are requested, so no read is left queued to spill into the
    // next iteration. Callbacks that arrive after that point just let the window drain.
    void next(AsyncSocket& sock)
    {
        if (requested >= kBytesPerIteration)
            return;
        if (lines) {
            sock.readDataToData(AsyncSocket::LFData(), -1, 0);
            requested += kLineLength;
        } else {
            sock.readDataToLength(kChunkLength, -1, 0);
            requested += kChunkLength;
        }
    }
    // Setting the flag under the mutex means a signal sent before wait() is entered isn't lost;
    // wait() clears it again for the next use.
    void signal()
    {
        std::lock_guard lock(mutex);
        ready = true;
        condition.notify_one();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        condition.wait(lock, [&] { return ready; });
        ready = false;
    }
    bool lines { true };
    int window { 1 };
    std::size_t done { 0 };
    std::size_t requested { 0 };
    std::mutex mutex;
    std::condition_variable condition;
    bool ready { false };
};

// The feed is declared first and so destroyed last, after disconnect() has closed the reading end
// its writer may be blocked on.
void asyncSocketReads(benchmark::State& state, bool lines, int window)
{
    Feed feed;
    auto reader = std::make_shared<Reader>();
    reader->lines = lines;
    reader->window = window;
    auto sock = AsyncSocket::create(reader, gcd::Queue::serial("bench-delegate"));
    sock->connectToHost("127.0.0.1", feed.port, 5.0);
    feed.start();
    // Consumes the signal of the connection itself. Without this wait the first iteration would
    // take that signal for its own end.
    reader->wait();
    for (auto _ : state) {
        sock->performBlock([&] { reader->start(*sock); });
        reader->wait();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kBytesPerIteration);
    state.counters["readAheadBytes"] = double(sock->readAheadCapacity());
    sock->disconnect();
}

// The baseline: epoll for readiness, read() into a 64 KB buffer, and the
// same framing (a line per terminator, or a 64 KB chunk).
void epollReads(benchmark::State& state, bool lines)
{
    Feed feed;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(feed.port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The blocking connect above has already completed through the listen backlog, so accept
    // returns at once.
    feed.start();
    int epoll = ::epoll_create1(0);
    epoll_event event { EPOLLIN, {} };
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
    std::string buffer(kChunkLength, '\0');
    std::size_t framed = 0;
    for (auto _ : state) {
        std::size_t done = 0;
        while (done < kBytesPerIteration) {
            epoll_event ready;
            if (::epoll_wait(epoll, &ready, 1, -1) != 1)
                continue;
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            if (lines) {
                // Counts a line when its terminator arrives, so one split between two reads counts
                // once. Stepping past each LF moves the search on; when p reaches the end of the
                // bytes read, memchr gets length 0 and returns null.
                for (const char* p = buffer.data(); (p = static_cast<const char*>(
                                                          std::memchr(p, '\n', buffer.data() + n - p)));
                     ++p)
                    ++framed;
            }
            done += n;
        }
    }
    // Keeps the count in use, so that the compiler can't drop the scan for terminators.
    benchmark::DoNotOptimize(framed);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kBytesPerIteration);
    ::close(epoll);
    ::close(fd);
}

void BM_AsyncSocketLines(benchmark::State& state) { asyncSocketReads(state, true, 1); }
// 64 queued lines ask for 6,400 bytes ahead of the data; the 4 queued chunks below ask for 256 KB.
void BM_AsyncSocketLinesQueued(benchmark::State& state) { asyncSocketReads(state, true, 64); }
void BM_EpollLines(benchmark::State& state) { epollReads(state, true); }
void BM_AsyncSocketChunks(benchmark::State& state) { asyncSocketReads(state, false, 1); }
void BM_AsyncSocketChunksQueued(benchmark::State& state) { asyncSocketReads(state, false, 4); }
void BM_EpollChunks(benchmark::State& state) { epollReads(state, false); }

}  // namespace

// The socket's callbacks run on a queue of their own while the benchmark thread sleeps in wait(),
// so only real time covers the work.
BENCHMARK(BM_AsyncSocketLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsyncSocketLinesQueued)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpollLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsyncSocketChunks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsyncSocketChunksQueued)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpollChunks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
