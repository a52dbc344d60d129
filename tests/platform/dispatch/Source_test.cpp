#include "platform/dispatch/Source.h"

#include "platform/dispatch/Reactor.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class SourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0); }

    void TearDown() override
    {
        close(fds[0]);
        close(fds[1]);
        loop.reset();
    }

    void send(const std::string& bytes) { ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    void drain()
    {
        char buffer[256];
        while (read(fds[0], buffer, sizeof buffer) > 0) { }
    }

    // Returns once the reactor has looked at every fd and the queue has run
    // every block queued before: an event that was due has been handled.
    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            gcd::Semaphore done;
            gcd::Reactor::loop().post([&] { queue->async([&] { done.signal(); }); });
            ASSERT_TRUE(done.wait(10));
        }
    }

    int fds[2] { -1, -1 };
    ns::RunLoop& loop = ns::RunLoop::main();
    gcd::QueuePtr queue = gcd::Queue::serial("test.source");
};

TEST_F(SourceTest, ReadSourceReportsBytesWaitingAndFiresAgainWhileUnread)
{
    auto source = gcd::Source::read(fds[0], queue);
    ASSERT_TRUE(source);
    std::vector<unsigned long> seen;  // touched on the queue only
    std::atomic<int> fires { 0 };
    source->setEventHandler([&] {
        seen.push_back(source->data());
        if (seen.size() == 2)
            drain();
        if (source->data() == 0)
            source->cancel();
        ++fires;
    });
    send("hello");
    settle();
    EXPECT_EQ(fires, 0) << "sources start suspended";

    source->resume();
    ASSERT_TRUE(loop.runUntil([&] { return fires == 2; }));
    settle();
    EXPECT_EQ(fires, 2) << "nothing more once the bytes were read";

    shutdown(fds[1], SHUT_WR);  // end of stream reads as 0 bytes
    ASSERT_TRUE(loop.runUntil([&] { return fires == 3; }));
    queue->sync([] { });
    EXPECT_EQ(seen, (std::vector<unsigned long> { 5, 5, 0 }));
}

// Watched by the main loop and handled while its queue is idle, a read
// event runs its handler on the main thread, as the queue's work.
TEST_F(SourceTest, ReadSourceOnTheMainLoopHandlesEventsInPlaceWhileItsQueueIsIdle)
{
    auto source = gcd::Source::read(fds[0], queue, loop);
    ASSERT_TRUE(source);
    source->setHandlesEventsWhenIdle(true);
    std::pair<bool, bool> seen[2];  // on the main thread, on the queue; written before the count
    std::atomic<int> count { 0 };
    source->setEventHandler([&] {
        seen[std::min(count.load(), 1)] = { ns::RunLoop::isMainThread(), queue->isCurrent() };
        ++count;
        drain();
    });
    source->resume();
    send("a");
    ASSERT_TRUE(loop.runUntil([&] { return count == 1; }));
    EXPECT_EQ(seen[0], std::pair(true, true));

    // A busy queue takes the event in turn, on its own thread.
    gcd::Semaphore release, busy;
    queue->async([&] {
        busy.signal();
        release.wait(10);
    });
    ASSERT_TRUE(busy.wait(10));
    send("b");
    // Handed to the queue, or (wrongly) handled in place on this thread.
    ASSERT_TRUE(loop.runUntil([&] { return source->isEventPending() || count > 1; }));
    EXPECT_EQ(count, 1) << "the handler waits for the queue";
    release.signal();
    ASSERT_TRUE(loop.runUntil([&] { return count == 2; }));
    EXPECT_EQ(seen[1], std::pair(false, true));
    source->cancel();
}

TEST_F(SourceTest, SuspendStopsDeliveryUntilResume)
{
    auto source = gcd::Source::read(fds[0], queue);
    std::atomic<int> fires { 0 };
    std::atomic<unsigned long> last { 0 };
    source->setEventHandler([&] {
        last = source->data();
        drain();
        ++fires;
    });
    source->resume();
    send("a");
    ASSERT_TRUE(loop.runUntil([&] { return fires == 1; }));

    source->suspend();
    send("bc");
    settle();
    EXPECT_EQ(fires, 1);

    source->resume();
    ASSERT_TRUE(loop.runUntil([&] { return fires == 2; }));
    EXPECT_EQ(last, 2u);
    source->cancel();
}

TEST_F(SourceTest, CancelRunsTheCancelHandlerOnceOnTheQueueAndLeavesTheFdOpen)
{
    auto source = gcd::Source::read(fds[0], queue);
    std::atomic<int> events { 0 };
    std::atomic<int> cancels { 0 };
    std::atomic<bool> onQueue { false };
    source->setEventHandler([&] {
        ++events;
        source->cancel();  // the bytes stay unread: no further event may come
    });
    source->setCancelHandler([&] {
        onQueue = queue->isCurrent();
        ++cancels;
    });
    send("x");
    source->resume();
    ASSERT_TRUE(loop.runUntil([&] { return cancels == 1; }));
    source->cancel();
    settle();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(onQueue);
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);

    // A suspended source runs its cancel handler only once resumed.
    auto idle = gcd::Source::write(fds[1], queue);
    std::atomic<int> idleCancels { 0 };
    idle->setCancelHandler([&] { ++idleCancels; });
    idle->cancel();
    settle();
    EXPECT_EQ(idleCancels, 0);
    idle->resume();
    ASSERT_TRUE(loop.runUntil([&] { return idleCancels == 1; }));
    idle->resume();
    settle();
    EXPECT_EQ(idleCancels, 1);
}

TEST_F(SourceTest, SocketKindsReportAtLeastOneWhenReady)
{
    // A listening socket with a connection waiting, a datagram socket holding
    // an empty datagram (no end of input), a writable and a readable socket.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);

    int datagrams[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, datagrams), 0);
    ASSERT_EQ(::send(datagrams[1], "", 0, 0), 0);

    send("z");
    // The last two share one fd, as a socket's read and write sources do.
    std::vector<gcd::SourcePtr> sources { gcd::Source::read(listener, queue), gcd::Source::read(datagrams[0], queue),
                                          gcd::Source::write(fds[0], queue), gcd::Source::read(fds[0], queue) };
    std::vector<unsigned long> seen(sources.size());  // touched on the queue only
    std::atomic<std::size_t> reported { 0 };
    for (std::size_t i = 0; i < sources.size(); ++i) {
        gcd::Source* source = sources[i].get();
        source->setEventHandler([&, source, i] {
            seen[i] = source->data();
            source->cancel();
            ++reported;
        });
        source->resume();
    }
    ASSERT_TRUE(loop.runUntil([&] { return reported == sources.size(); }));
    queue->sync([] { });
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_GE(seen[i], 1u) << "source " << i;
    close(listener);
    close(client);
    close(datagrams[0]);
    close(datagrams[1]);
}

TEST_F(SourceTest, UnpollableDescriptorsAreRefused)
{
    EXPECT_FALSE(gcd::Source::read(-1, queue));
    FILE* file = std::tmpfile();  // epoll does not take regular files
    ASSERT_TRUE(file);
    EXPECT_FALSE(gcd::Source::read(fileno(file), queue));
    std::fclose(file);
}

TEST_F(SourceTest, TimerSourceFollowsTheVirtualClock)
{
    ns::ScopedVirtualClock clock;
    auto oneShot = gcd::Source::timer(queue);
    auto repeating = gcd::Source::timer(queue);
    std::atomic<unsigned long> oneShotFires { 0 };
    std::atomic<unsigned long> repeatingFires { 0 };
    oneShot->setEventHandler([&] { oneShotFires += oneShot->data(); });
    repeating->setEventHandler([&] { repeatingFires += repeating->data(); });
    oneShot->setTimer(gcd::timeFromNow(2'000'000'000), 0);
    repeating->setTimer(gcd::timeFromNow(1'000'000'000), 1'000'000'000);
    oneShot->resume();
    repeating->resume();

    loop.advance(1.9);
    queue->sync([] { });
    EXPECT_EQ(oneShotFires, 0u);
    EXPECT_EQ(repeatingFires, 1u);

    loop.advance(1.2);  // now at 3.1 s
    ASSERT_TRUE(loop.runUntil([&] { return oneShotFires == 1 && repeatingFires == 3; }));
    loop.advance(10);
    repeating->cancel();
    queue->sync([] { });
    EXPECT_EQ(oneShotFires, 1u);
    oneShot->cancel();
}

// The leeway lets a fire wait for another wake-up of the reactor, never
// past its own delay: a leeway of "forever" still fires.
TEST_F(SourceTest, TimerSourceWithAHugeLeewayStillFires)
{
    auto timer = gcd::Source::timer(queue);
    gcd::Semaphore fired;
    timer->setEventHandler([&] { fired.signal(); });
    timer->setTimer(gcd::timeFromNow(10'000'000), 0, gcd::kTimeForever);
    timer->resume();
    EXPECT_TRUE(fired.wait(10));
    timer->cancel();
}

}  // namespace
