// The threads web pages are made on: they stay, so their fonts stay set up;
// one owner's work never waits behind another's, and a making given up
// does not hold its owner's next work behind it for long.
#include "platform/uikit/WebPageMakingThread.h"

#include "tests/support/HeldMaking.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testsupport::HeldMaking;
using ui::WebPageMakingThread;

namespace {

std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Whether `condition` holds within `seconds`, looked at every millisecond.
template <typename Condition>
bool becomes(Condition condition, int seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(WebPageMakingThread, OneOwnersWorkRunsInOrderOnThreadsOfTheirOwnThatStay)
{
    auto& making = WebPageMakingThread::shared();
    making.start();
    ASSERT_TRUE(testsupport::waitUntilIdle(30));
    const std::size_t started = making.threadsStarted();
    std::promise<void> last;
    std::string name;
    std::vector<int> order;
    making.async([&] {
        name = threadName();
        order.push_back(1);
    });
    making.async([&] { order.push_back(2); });
    making.async([&] {
        order.push_back(3);
        last.set_value();
    });
    last.get_future().wait();
    EXPECT_EQ(name, "web page making");
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(making.threadsStarted(), started) << "a thread started while one was free";
}

// A view's slow making, given up or not, never holds another view's work:
// that runs on another thread at once. The view's own next work waits its
// turn behind a making nobody gave up.
TEST(WebPageMakingThread, OneOwnersMakingDoesNotHoldUpAnothers)
{
    int viewA = 0, viewB = 0;
    for (const bool givenUp : { false, true }) {
        SCOPED_TRACE(givenUp ? "given up" : "running");
        HeldMaking slow(&viewA);
        const auto thread = slow.waitUntilRunning();
        if (givenUp)
            slow.giveUp();
        HeldMaking other(&viewB);
        ASSERT_TRUE(other.runsWithin(std::chrono::seconds(30))) << "it waits behind the other view's making";
        EXPECT_NE(other.waitUntilRunning(), thread);
        other.release();
        if (!givenUp) {
            HeldMaking next(&viewA);
            std::this_thread::sleep_for(WebPageMakingThread::kHandOverAfter * 2);
            EXPECT_FALSE(next.hasRun()) << "run beside its own view's making";
            slow.release();
            EXPECT_TRUE(next.runsWithin(std::chrono::seconds(30)));
        }
    }
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
}

// Given up, a making that ends soon is waited for by its owner's next work
// (what it holds goes back first); one that runs on is not, past
// kHandOverAfter. Given-up makings that run on are never more than one
// beside what runs: a third waits until one ends.
TEST(WebPageMakingThread, AGivenUpMakingHoldsItsOwnersNextWorkOnlyUntilItsHandOver)
{
    auto& making = WebPageMakingThread::shared();
    int view = 0;
    HeldMaking first(&view);
    first.waitUntilRunning();
    first.giveUp();
    const auto givenUp = std::chrono::steady_clock::now();
    HeldMaking second(&view);
    ASSERT_TRUE(second.runsWithin(std::chrono::seconds(30))) << "it waits behind the making given up";
    EXPECT_GE(std::chrono::steady_clock::now() - givenUp, WebPageMakingThread::kHandOverAfter);
    second.giveUp();
    HeldMaking third(&view);
    std::this_thread::sleep_for(WebPageMakingThread::kHandOverAfter * 4);
    EXPECT_FALSE(third.hasRun()) << "beside two given-up makings that run on";
    EXPECT_EQ(making.running(), 2u);
    first.release();
    ASSERT_TRUE(third.runsWithin(std::chrono::seconds(30)));
    second.release();
    third.release();
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
}

// Two large makings never run at once, whoever asked for them: one waits,
// without starting, while another runs, given up or not, until that ends or
// it is given up itself. What its owner asks for after it waits with it;
// another owner's ordinary work does not.
TEST(WebPageMakingThread, TwoLargeMakingsNeverRunAtOnceAndOrdinaryWorkDoesNotWaitForThem)
{
    int viewA = 0, viewB = 0;
    HeldMaking stuck(&viewA, true);
    stuck.waitUntilRunning();
    stuck.giveUp();
    HeldMaking second(&viewB, true);
    HeldMaking afterSecond(&viewB);
    HeldMaking ordinary(&viewA);
    ASSERT_TRUE(ordinary.runsWithin(std::chrono::seconds(30))) << "behind a large making";
    ordinary.release();
    std::this_thread::sleep_for(WebPageMakingThread::kHandOverAfter * 2);
    EXPECT_FALSE(second.hasRun()) << "two large makings at once";
    EXPECT_FALSE(afterSecond.hasRun()) << "run before its owner's earlier work";
    // Given up, it runs at once: it would stop at its first allocation.
    second.giveUp();
    ASSERT_TRUE(second.runsWithin(std::chrono::seconds(30)));
    second.release();
    ASSERT_TRUE(afterSecond.runsWithin(std::chrono::seconds(30)));
    afterSecond.release();
    HeldMaking third(&viewB, true);
    std::this_thread::sleep_for(WebPageMakingThread::kHandOverAfter * 2);
    EXPECT_FALSE(third.hasRun()) << "two large makings at once";
    stuck.release();
    ASSERT_TRUE(third.runsWithin(std::chrono::seconds(30)));
    third.release();
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
}

// A making's time is what its thread did: none while it waits its turn or
// blocks, all that it computes.
TEST(WebPageMakingThread, AMakingsProcessorTimeIsWhatItsThreadDid)
{
    auto& making = WebPageMakingThread::shared();
    int view = 0;
    HeldMaking blocked(&view);
    HeldMaking waiting(&view);
    blocked.waitUntilRunning();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(making.processorSeconds(blocked.stop()), 0.1);
    EXPECT_EQ(making.processorSeconds(waiting.stop()), 0);
    blocked.release();
    waiting.release();

    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto spent = std::make_shared<std::atomic<bool>>(false);
    making.async(
        [stop, spent] {
            auto seconds = [] {
                timespec at {};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
                return double(at.tv_sec) + double(at.tv_nsec) / 1e9;
            };
            const double start = seconds();
            while (seconds() - start < 0.2 && !stop->load()) { }
            spent->store(true);
            while (!stop->load())
                std::this_thread::yield();
        },
        stop, false, &view);
    ASSERT_TRUE(becomes([&] { return spent->load(); }));
    EXPECT_GE(making.processorSeconds(stop), 0.2);
    stop->store(true);
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
}
