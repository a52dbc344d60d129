/*
 * Exercises the dispatch queues: order and exclusion on serial queues, inline sync, targets,
 * suspension, barriers, delayed blocks and submission from many threads. The tests queue blocks
 * that write to locals captured by reference, then wait with an empty sync, a group, a semaphore
 * or the main run loop before reading them. That wait keeps the locals alive for the blocks and
 * lets plain, non-atomic ones be read. The main run loop is shared between tests, so the fixture
 * resets it after each.
 */
#include "platform/dispatch/Queue.h"

#include "platform/dispatch/Group.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class QueueTest : public ::testing::Test {
protected:
    void TearDown() override { loop.reset(); }

    ns::RunLoop& loop = ns::RunLoop::main();
};

TEST_F(QueueTest, SerialQueueRunsOneBlockAtATimeInOrder)
{
    auto queue = gcd::Queue::serial("test.serial");
    // Has no lock: it relies on the exclusion under test, which the atomic counter checks
    // separately.
    std::vector<int> order;
    std::atomic<int> active { 0 };
    std::atomic<bool> overlapped { false };
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            if (++active > 1)
                overlapped = true;
            order.push_back(i);
            --active;
        });
    }
    // The queue is serial, so this empty block runs after the 200 above, and they have finished
    // once sync returns.
    queue->sync([] { });
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
}

TEST_F(QueueTest, SyncRunsInlineOnTheQueueAndOnQueuesTargetingIt)
{
    // The addresses of these two are the keys. Both hold 0, so a lookup that compared values would
    // mix them up.
    static const int socketKey = 0;
    static const int ownerKey = 0;
    int socketMarker = 1;
    int ownerValue = 2;
    auto socketQueue = gcd::Queue::serial("test.socket");
    auto ownerQueue = gcd::Queue::serial("test.owner");
    // Blocks of ownerQueue now run through socketQueue, so a block on the first counts as being on
    // both and finds the markers of both.
    ownerQueue->setTarget(socketQueue);
    socketQueue->setSpecific(&socketKey, &socketMarker);
    ownerQueue->setSpecific(&ownerKey, &ownerValue);

    bool ranInline = false;
    void* seenSocket = nullptr;
    void* seenOwner = nullptr;
    bool onBoth = false;
    ownerQueue->sync([&] {
        // Either sync would deadlock if it queued behind the running block.
        socketQueue->sync([&] { ownerQueue->sync([&] { ranInline = true; }); });
        seenSocket = gcd::Queue::currentSpecific(&socketKey);
        seenOwner = gcd::Queue::currentSpecific(&ownerKey);
        onBoth = socketQueue->isCurrent() && ownerQueue->isCurrent() && gcd::Queue::current() == ownerQueue;
    });
    EXPECT_TRUE(ranInline);
    EXPECT_EQ(seenSocket, &socketMarker);
    EXPECT_EQ(seenOwner, &ownerValue);
    EXPECT_TRUE(onBoth);

    // The main thread is on the main queue: marking it counts, sync is inline.
    EXPECT_FALSE(socketQueue->isCurrent());
    EXPECT_EQ(gcd::Queue::currentSpecific(&socketKey), nullptr);
    gcd::Queue::main()->setSpecific(&socketKey, &socketMarker);
    EXPECT_EQ(gcd::Queue::currentSpecific(&socketKey), &socketMarker);
    // A null value removes the marker. The main queue outlives this test, so a marker left on it
    // would point to a local that is gone.
    gcd::Queue::main()->setSpecific(&socketKey, nullptr);
    EXPECT_EQ(gcd::Queue::currentSpecific(&socketKey), nullptr);
    bool ranOnMain = false;
    gcd::Queue::main()->sync([&] { ranOnMain = true; });
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(gcd::Queue::current(), gcd::Queue::main());
}

TEST_F(QueueTest, ABlockIsInFlightFromItsQueueingUntilItHasRun)
{
    // An earlier test's queue may still be letting go of its last block's
    // count: start from a settled count, or it would move under the checks.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([] { return ns::InFlight::count() == 0; }, 10));
    const std::size_t before = ns::InFlight::count();
    for (auto queue : { gcd::Queue::serial("inflight.serial"), gcd::Queue::concurrent("inflight.concurrent") }) {
        SCOPED_TRACE(queue->label());
        // While suspended the queue cannot start the block, so the count taken after queueing is
        // sure to include it.
        queue->suspend();
        std::atomic<std::size_t> whileRunning { 0 };
        queue->async([&] { whileRunning = ns::InFlight::count(); });
        EXPECT_EQ(ns::InFlight::count(), before + 1) << "queued";
        queue->resume();
        // The count may drop a little after the block has returned, so the test waits for it to
        // settle instead of reading it once.
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return ns::InFlight::count() == before; }, 10));
        EXPECT_GT(whileRunning.load(), before) << "running";
    }
}

TEST_F(QueueTest, AfterUnderTheVirtualClockWaitsForTheMainLoopToAdvance)
{
    ns::ScopedVirtualClock clock;
    double start = clock.clock().monotonic();
    auto queue = gcd::Queue::serial("test.after");
    std::vector<std::string> order;
    std::atomic<bool> ranOnQueue { false };
    loop.addTimer(start + 1, 0, [&] { order.push_back("timer 1"); });
    loop.addTimer(start + 3, 0, [&] { order.push_back("timer 3"); });
    gcd::Queue::main()->after(2, [&] { order.push_back("after 2"); });
    queue->after(2, [&] { ranOnQueue = true; });

    // At 1.9 s only the first timer is due. The empty sync would bring out the queue's delayed
    // block if it had been queued too early.
    loop.advance(1.9);
    queue->sync([] { });
    EXPECT_EQ(order, (std::vector<std::string> { "timer 1" }));
    EXPECT_FALSE(ranOnQueue);

    // Goes from 1.9 s to 4.9 s in one step. The block due at 2 must still come before the timer
    // due at 3, although it was added after it.
    loop.advance(3);
    EXPECT_EQ(order, (std::vector<std::string> { "timer 1", "after 2", "timer 3" }));
    // The block runs on the queue's own thread, so it may not have finished when advance returns.
    EXPECT_TRUE(loop.runUntil([&] { return ranOnQueue.load(); }));
}

TEST_F(QueueTest, AfterOnTheRealClockFiresWithoutTheMainLoop)
{
    gcd::Semaphore fired;
    // The main thread blocks in the wait below and does not turn its loop, so the delay has to
    // fire without it. The test also keeps no handle to the queue.
    gcd::Queue::serial("test.after.real")->after(0.01, [&] { fired.signal(); });
    EXPECT_TRUE(fired.wait(10));
}

// An idle serial queue runs the block right here, as itself; blocks queued
// meanwhile run after it. Anything else refuses and runs nothing.
TEST_F(QueueTest, RunNowIfIdleRunsOnTheCallerOnlyWhenTheQueueIsIdle)
{
    auto queue = gcd::Queue::serial("test.now");
    std::vector<std::string> order;
    bool onQueue = false;
    ASSERT_TRUE(queue->runNowIfIdle([&] {
        onQueue = queue->isCurrent();
        queue->async([&] { order.push_back("queued meanwhile"); });
        // Refused even from the queue's own block, where sync would run inline.
        EXPECT_FALSE(queue->runNowIfIdle([&] { order.push_back("nested"); })) << "the queue is busy";
        order.push_back("now");
    }));
    EXPECT_TRUE(onQueue);
    queue->sync([] { });
    EXPECT_EQ(order, (std::vector<std::string> { "now", "queued meanwhile" }));

    // True when the call returns false and its block has not run either; ran is read after the
    // call, as && goes from left to right.
    auto refuses = [](const gcd::QueuePtr& q) {
        bool ran = false;
        return !q->runNowIfIdle([&] { ran = true; }) && !ran;
    };
    auto targeted = gcd::Queue::serial("test.targeted");
    targeted->setTarget(gcd::Queue::serial("test.target"));
    queue->suspend();
    EXPECT_TRUE(refuses(queue)) << "suspended";
    queue->resume();
    EXPECT_TRUE(refuses(targeted)) << "with a target of its own";
    EXPECT_TRUE(refuses(gcd::Queue::main()));
    EXPECT_TRUE(refuses(gcd::Queue::global()));
    EXPECT_TRUE(refuses(gcd::Queue::concurrent("test.concurrent")));
}

TEST_F(QueueTest, SuspendedQueuesHoldTheirBlocksUntilResumed)
{
    auto target = gcd::Queue::serial("test.target");
    auto queue = gcd::Queue::serial("test.suspended");
    queue->setTarget(target);
    std::atomic<bool> ran { false };
    queue->suspend();
    queue->async([&] { ran = true; });
    target->sync([] { });  // a running queue would have drained through its target by now
    EXPECT_FALSE(ran);
    queue->resume();
    queue->resume();  // unmatched: ignored
    queue->sync([] { });
    EXPECT_TRUE(ran);

    bool ranOnMain = false;
    bool marker = false;
    gcd::Queue::main()->suspend();
    gcd::Queue::main()->async([&] { ranOnMain = true; });
    // Posted to the run loop directly, not through the suspended queue. Once it has run, the block
    // queued before it would have had its turn too.
    loop.post([&] { marker = true; });
    ASSERT_TRUE(loop.runUntil([&] { return marker; }));
    EXPECT_FALSE(ranOnMain);
    gcd::Queue::main()->resume();
    EXPECT_TRUE(loop.runUntil([&] { return ranOnMain; }));
}

TEST_F(QueueTest, BarrierRunsAloneBetweenTheBlocksAroundIt)
{
    auto queue = gcd::Queue::concurrent("test.concurrent");
    std::atomic<int> active { 0 };
    std::atomic<int> before { 0 };
    std::atomic<int> afterward { 0 };
    bool barrierAlone = false;
    // Makes a block that refers to the counter passed in, not to a copy. While such a block is
    // between its first and last step, active is above 0, which the barrier would notice.
    auto block = [&](std::atomic<int>& count) {
        return [&] {
            ++active;
            ++count;
            --active;
        };
    };
    for (int i = 0; i < 20; ++i)
        queue->async(block(before));
    queue->barrierAsync([&] { barrierAlone = active == 0 && before == 20 && afterward == 0; });
    for (int i = 0; i < 20; ++i)
        queue->async(block(afterward));
    gcd::Semaphore done;
    // Also a barrier, so its signal means that the 20 later blocks and the first barrier are done.
    queue->barrierAsync([&] { done.signal(); });
    ASSERT_TRUE(done.wait(10));
    EXPECT_TRUE(barrierAlone);
    EXPECT_EQ(afterward, 20);
}

TEST_F(QueueTest, GlobalQueueRunsBlocksConcurrently)
{
    // Each block waits for the other: only concurrent blocks can finish.
    gcd::Semaphore first;
    gcd::Semaphore second;
    auto group = gcd::Group::create();
    group->async(gcd::Queue::global(), [&] {
        first.signal();
        second.wait();
    });
    group->async(gcd::Queue::global(gcd::Priority::Background), [&] {
        second.signal();
        first.wait();
    });
    // Run one after the other, the first block would wait for good; the limit turns that into a
    // failed test.
    EXPECT_TRUE(group->wait(10));
}

TEST_F(QueueTest, BlocksSubmittedFromManyThreadsAllRunInQueueOrder)
{
    // Submitters race the workers going to sleep and waking: every block must
    // run (a lost wake-up shows as a timed-out wait), each serial queue in
    // its own order. Blocks also hop between two serial queues, the hand-off
    // a socket and its delegate queue make per read.
    constexpr int kThreads = 8;
    constexpr int kBlocks = 2000;
    auto group = gcd::Group::create();
    std::vector<gcd::QueuePtr> serials;
    // Each inner vector is written by one serial queue alone and needs no lock. The outer one gets
    // its full size here, so that it never moves while blocks write into it.
    std::vector<std::vector<int>> seen(kThreads);
    for (int t = 0; t < kThreads; ++t)
        serials.push_back(gcd::Queue::serial("test.stress." + std::to_string(t)));
    auto ping = gcd::Queue::serial("test.ping");
    auto pong = gcd::Queue::serial("test.pong");
    std::atomic<int> globalRuns { 0 };
    std::atomic<int> hops { 0 };
    // Hop 1 runs on ping and queues hop 2 on pong: an odd count goes to pong, an even one to ping,
    // until 2000 ends the chain. The next hop joins the group before the current one is finished,
    // so the group cannot look empty in between.
    std::function<void()> hop = [&] {
        int done = ++hops;  // one hop at a time: each queues the next
        if (done < kBlocks)
            group->async(done % 2 ? pong : ping, hop);
    };
    group->async(ping, hop);
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t) {
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i) {
                // t and i are copied, since the loop may have moved on before the block runs.
                group->async(serials[std::size_t(t)], [&, t, i] { seen[std::size_t(t)].push_back(i); });
                // The eight threads use the priority values 0 to 3, two threads to each.
                if (i % 4 == 0)
                    group->async(gcd::Queue::global(gcd::Priority(t % 4)), [&] { ++globalRuns; });
                if (i % 256 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));  // let workers fall asleep
            }
        });
    }
    // Joined before the wait: the group could be empty for a moment while a thread still has
    // blocks to submit.
    for (auto& submitter : submitters)
        submitter.join();
    ASSERT_TRUE(group->wait(20));
    // One block in four, i = 0, 4, up to 1996, makes 500 for each of the 8 threads, 4000 in all.
    EXPECT_EQ(globalRuns, kThreads * kBlocks / 4);
    EXPECT_EQ(hops, kBlocks);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[std::size_t(t)].size(), std::size_t(kBlocks));
        for (int i = 0; i < kBlocks; ++i)
            ASSERT_EQ(seen[std::size_t(t)][std::size_t(i)], i);
    }
}

TEST_F(QueueTest, OnceRunsItsBlockOnce)
{
    gcd::OnceToken token;
    std::atomic<int> runs { 0 };
    std::vector<std::thread> threads;
    // The threads race for one token, whichever comes first runs the block, and the count is read
    // after all have been joined.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { gcd::once(token, [&] { ++runs; }); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(runs, 1);
}

}  // namespace
