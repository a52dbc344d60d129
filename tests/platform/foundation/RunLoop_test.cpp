#include "platform/foundation/RunLoop.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/WaitReadiness.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void TearDown() override { loop.reset(); }

    double elapsed() const { return ns::Clock::current().monotonic() - start; }

    ns::ScopedVirtualClock clock;
    ns::RunLoop& loop = ns::RunLoop::main();
    double start = ns::Clock::current().monotonic();
    std::vector<std::string> order;
};

TEST_F(RunLoopTest, TimersFireInTimeOrderWithPostedTasksBetween)
{
    loop.addTimer(start + 3, 0, [&] { order.push_back("t3"); });
    loop.addTimer(start + 1, 0, [&] {
        order.push_back("t1");
        loop.post([&] { order.push_back("posted by t1"); });
    });
    loop.addTimer(start + 2, 0, [&] { order.push_back("t2 first"); });
    loop.addTimer(start + 2, 0, [&] { order.push_back("t2 second"); });
    auto moved = loop.addTimer(start + 8, 0, [&] { order.push_back("moved to 2.5"); });
    auto cancelled = loop.addTimer(start + 1.5, 0, [&] { order.push_back("cancelled"); });
    loop.addTimer(start + 9, 0, [&] { order.push_back("t9"); });
    loop.rescheduleTimer(moved, start + 2.5);
    loop.cancelTimer(cancelled);

    loop.advance(5);

    std::vector<std::string> expected { "t1", "posted by t1", "t2 first", "t2 second", "moved to 2.5", "t3" };
    EXPECT_EQ(order, expected);
    EXPECT_DOUBLE_EQ(elapsed(), 5);
    EXPECT_DOUBLE_EQ(loop.nextTimerFireTime(), start + 9);
}

TEST_F(RunLoopTest, RepeatingTimerKeepsItsPeriodAndCancelsItselfFromItsCallback)
{
    std::vector<double> fired;
    ns::RunLoop::TimerId id = 0;
    id = loop.addTimer(start + 20, 20, [&] {
        fired.push_back(elapsed());
        if (fired.size() == 3)
            loop.cancelTimer(id);
    });
    loop.advance(200);
    EXPECT_EQ(fired, (std::vector<double> { 20, 40, 60 }));
    EXPECT_LT(loop.nextTimerFireTime(), 0);
}

TEST_F(RunLoopTest, NestedPassesKeepTaskOrderAndNeverRerunATask)
{
    loop.post([&] {
        order.push_back("a");
        loop.post([&] { order.push_back("c"); });
        loop.runOnce();  // reentrant: runs what is waiting, not "a" again
        order.push_back("a done");
    });
    loop.post([&] { order.push_back("b"); });
    EXPECT_TRUE(loop.runOnce());
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "c", "a done" }));
    EXPECT_FALSE(loop.runOnce());

    // Tasks posted by a task wait for the next pass.
    order.clear();
    loop.post([&] {
        order.push_back("first");
        loop.post([&] { order.push_back("second"); });
    });
    loop.runOnce();
    EXPECT_EQ(order, (std::vector<std::string> { "first" }));
    loop.runOnce();
    EXPECT_EQ(order, (std::vector<std::string> { "first", "second" }));
}

TEST_F(RunLoopTest, PerformAfterDelayRunsOnTheMainLoop)
{
    bool ran = false;
    ns::performAfterDelay(0.17, [&] { ran = true; });
    loop.advance(0.1);
    EXPECT_FALSE(ran);
    loop.advance(0.1);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, PostFromAnotherThreadWakesAWaitingLoop)
{
    // Under the virtual clock runUntil still waits in real time, on the
    // loop's wake-up, for work from other threads.
    std::atomic<bool> done { false };
    std::thread poster([&] { loop.post([&] { done = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return done.load(); }));
    poster.join();
    EXPECT_TRUE(loop.isCurrent());
}

// A pipe that never blocks, closed at the end of the test.
struct NonBlockingPipe {
    int fds[2] { -1, -1 };
    NonBlockingPipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0); }
    ~NonBlockingPipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
    int readEnd() const { return fds[0]; }
    void put() const { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    void take() const
    {
        char c;
        [[maybe_unused]] ssize_t n = read(fds[0], &c, 1);
    }
};

TEST_F(RunLoopTest, AWaitTellsItsHandlersWhatElseItFoundReadable)
{
    NonBlockingPipe first, second, idle, unwatched;
    unwatched.put();
    first.put();
    second.put();
    std::vector<std::string> seen;
    auto look = [&](const char* who, const NonBlockingPipe& pipe) {
        std::optional<bool> readable = ns::WaitReadiness::readable(pipe.readEnd());
        seen.push_back(std::string(who) + (!readable ? " unknown" : *readable ? " ready" : " not ready"));
    };
    bool nested = false;
    auto onFirst = loop.addWatch(first.readEnd(), ns::RunLoop::kReadable, [&](unsigned) {
        look("first sees second", second);
        look("first sees idle", idle);
        look("first sees unwatched", unwatched);
        first.take();
        // A loop run inside a handler has its own wait; the outer one's
        // answers come back after it.
        nested = true;
        loop.runOnce(0);
        nested = false;
        look("first again sees first", first);
    });
    auto onSecond = loop.addWatch(second.readEnd(), ns::RunLoop::kReadable, [&](unsigned) {
        if (nested) {
            look("nested sees first", first);
            second.take();
        }
    });
    auto onIdle = loop.addWatch(idle.readEnd(), ns::RunLoop::kReadable, [](unsigned) {});
    look("outside", first);
    loop.runOnce(0);
    loop.removeWatch(onFirst);
    loop.removeWatch(onSecond);
    loop.removeWatch(onIdle);
    EXPECT_EQ(seen,
        (std::vector<std::string> { "outside unknown", "first sees second ready", "first sees idle not ready",
            "first sees unwatched unknown", "nested sees first not ready", "first again sees first ready" }));
}

// On the real clock, a loop of this thread's own that nothing else wakes.
TEST(RunLoopLeewayTest, ATimerWithLeewayFiresWithTheNextWakeUpOrAtItsEnd)
{
    ns::RunLoop loop;
    const double now = ns::Clock::current().monotonic();
    int pass = 0;
    std::vector<std::pair<std::string, int>> fired;  // timer, pass it fired in
    loop.addTimer(
        now + 0.5, 0, [&] { fired.emplace_back("lenient", pass); }, 60);
    loop.addTimer(now + 0.6, 0, [&] { fired.emplace_back("strict", pass); });
    for (; fired.size() < 2 && pass < 100; ++pass)
        loop.runOnce(60);
    // One wake-up, at the strict timer's time, fires both in time order.
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, int>> { { "lenient", 0 }, { "strict", 0 } }));

    // Alone, it wakes the loop itself once its leeway is over.
    bool alone = false;
    loop.addTimer(
        ns::Clock::current().monotonic() + 0.5, 0, [&] { alone = true; }, 0.1);
    for (pass = 0; !alone && pass < 100; ++pass)
        loop.runOnce(60);
    EXPECT_TRUE(alone);
    EXPECT_EQ(pass, 1);
}

TEST(RunLoopThreadTest, PostsFromManyThreadsAllWakeALoopThatWaitsForever)
{
    // run() waits on epoll with no timeout: a wake-up lost while another was
    // pending would leave tasks unrun, and the loop asleep for good (then
    // left behind, with what its tasks touch, so the test still ends).
    static constexpr int kThreads = 6;
    static constexpr int kPosts = 3000;
    struct Shared {
        std::atomic<int> ran { 0 };
        std::promise<void> allRan;
    };
    auto shared = std::make_shared<Shared>();
    std::promise<ns::RunLoop*> started;
    std::thread thread([&started] {
        ns::RunLoop& own = ns::RunLoop::current();
        started.set_value(&own);
        own.run();
    });
    ns::RunLoop* other = started.get_future().get();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([=] {
            for (int i = 0; i < kPosts; ++i) {
                other->post([shared] {
                    if (++shared->ran == kThreads * kPosts)
                        shared->allRan.set_value();
                });
                if ((i + t) % 128 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));  // let the loop fall asleep
            }
        });
    }
    for (auto& poster : posters)
        poster.join();
    bool finished = shared->allRan.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        thread.detach();
        FAIL() << shared->ran << " of " << kThreads * kPosts << " tasks ran";
    }
    other->stop();
    thread.join();
}

TEST(RunLoopThreadTest, AThreadRunsItsOwnLoopUntilStopped)
{
    std::promise<ns::RunLoop*> started;
    std::vector<std::string> order;  // written on the thread, read after join
    std::thread thread([&] {
        ns::RunLoop& own = ns::RunLoop::current();
        EXPECT_NE(&own, &ns::RunLoop::main());
        EXPECT_TRUE(own.isCurrent());
        started.set_value(&own);
        own.run();
    });
    ns::RunLoop* other = started.get_future().get();
    EXPECT_FALSE(other->isCurrent());
    other->post([&] { order.push_back("task"); });
    other->addTimer(ns::Clock::current().monotonic() + 0.01, 0, [&] {
        order.push_back("timer");
        other->stop();
    });
    thread.join();
    EXPECT_EQ(order, (std::vector<std::string> { "task", "timer" }));
}

TEST(RunLoopThreadTest, StopThenJoinIsSafeWhileTheLoopIsBusy)
{
    // The loop may see the stop and its thread end, freeing the loop, before
    // stop() has woken it; the sanitizers catch a wake-up of a freed loop.
    for (int round = 0; round < 50; ++round) {
        std::promise<ns::RunLoop*> started;
        std::atomic<bool> stopping { false };
        std::thread thread([&] {
            ns::RunLoop& own = ns::RunLoop::current();
            own.post([&] {
                while (!stopping)
                    std::this_thread::yield();
            });
            started.set_value(&own);
            own.run();
        });
        ns::RunLoop* other = started.get_future().get();
        stopping = true;
        other->stop();
        thread.join();
    }
}

}  // namespace
