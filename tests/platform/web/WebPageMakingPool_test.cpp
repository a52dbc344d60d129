// The threads web pages are made on: they stay, so their fonts stay set up;
// one owner's work never waits behind another's, owners asking at once each
// get a thread, and a making given up does not hold its owner's next work
// behind it for long. What waits is proved by where the threads report it
// stands, never by time passing.
#include "platform/web/WebPageMakingPool.h"
#include "platform/web/WebPageMakingPoolTestAccess.h"

#include "tests/support/HeldMaking.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/MakingStandings.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testsupport::HeldMaking;
using testsupport::MakingStandings;
using ui::WebPageMakingPool;
using Standing = WebPageMakingPool::Standing;

namespace {

std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The calling thread's processor time.
double threadSeconds()
{
    timespec at {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
    return double(at.tv_sec) + double(at.tv_nsec) / 1e9;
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

TEST(WebPageMakingPool, OneOwnersWorkRunsInOrderOnThreadsOfTheirOwnThatStay)
{
    auto& making = WebPageMakingPool::shared();
    making.start();
    ASSERT_TRUE(testsupport::waitUntilIdle(30));
    const std::size_t started = ui::WebPageMakingPoolTestAccess::threadsStarted(making);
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
    EXPECT_EQ(ui::WebPageMakingPoolTestAccess::threadsStarted(making), started) << "a thread started while one was free";
}

// Owners asking in the same instant each get a thread at once, up to the
// threads' number: none waits for another's work to end. Past it, work
// waits for the first thread free, and takes it when that work ends.
TEST(WebPageMakingPool, OwnersAskingInTheSameInstantEachGetAThreadUpToTheirNumber)
{
    auto& making = WebPageMakingPool::shared();
    MakingStandings standings;
    for (const std::size_t owners : { std::size_t(2), WebPageMakingPool::kMostThreads }) {
        SCOPED_TRACE(std::to_string(owners) + " owners");
        std::vector<int> views(owners + 1);
        std::vector<std::unique_ptr<HeldMaking>> held;
        for (std::size_t n = 0; n < owners; ++n)
            held.push_back(std::make_unique<HeldMaking>(&views[n]));
        std::vector<std::thread::id> threads;
        for (auto& work : held) {
            ASSERT_TRUE(work->runsWithin(std::chrono::seconds(30))) << "it waits for another owner's work";
            threads.push_back(work->waitUntilRunning());
        }
        std::sort(threads.begin(), threads.end());
        EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end()) << "two on one thread";
        if (owners == WebPageMakingPool::kMostThreads) {
            HeldMaking past(&views[owners]);
            EXPECT_EQ(standings.of(past.stop()), Standing::NoThreadFree);
            EXPECT_EQ(ui::WebPageMakingPoolTestAccess::threadsStarted(making), WebPageMakingPool::kMostThreads);
            held.front()->release();
            ASSERT_TRUE(past.runsWithin(std::chrono::seconds(30))) << "not handed the thread its end freed";
        }
        held.clear();
        EXPECT_TRUE(testsupport::waitUntilIdle(30));
    }
}

// A view's slow making, given up or not, never holds another view's work:
// that runs on another thread at once. The view's own next work waits its
// turn behind a making nobody gave up.
TEST(WebPageMakingPool, OneOwnersMakingDoesNotHoldUpAnothers)
{
    MakingStandings standings;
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
            EXPECT_EQ(standings.of(next.stop()), Standing::AfterItsOwnersWork) << "run beside its own view's making";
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
TEST(WebPageMakingPool, AGivenUpMakingHoldsItsOwnersNextWorkOnlyUntilItsHandOver)
{
    auto& making = WebPageMakingPool::shared();
    MakingStandings standings;
    int view = 0;
    HeldMaking first(&view);
    first.waitUntilRunning();
    // Before the threads see it given up.
    const auto givenUp = std::chrono::steady_clock::now();
    first.giveUp();
    HeldMaking second(&view);
    ASSERT_TRUE(second.runsWithin(std::chrono::seconds(30))) << "it waits behind the making given up";
    EXPECT_GE(std::chrono::steady_clock::now() - givenUp, WebPageMakingPool::kHandOverAfter);
    second.giveUp();
    HeldMaking third(&view);
    // Its hand-over passed, it still waits.
    ASSERT_TRUE(standings.becomes(third.stop(), Standing::BesideGivenUpMakings));
    EXPECT_FALSE(third.hasRun()) << "beside two given-up makings that run on";
    EXPECT_EQ(ui::WebPageMakingPoolTestAccess::running(making), 2u);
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
TEST(WebPageMakingPool, TwoLargeMakingsNeverRunAtOnceAndOrdinaryWorkDoesNotWaitForThem)
{
    MakingStandings standings;
    int viewA = 0, viewB = 0;
    HeldMaking stuck(&viewA, true);
    stuck.waitUntilRunning();
    stuck.giveUp();
    HeldMaking second(&viewB, true);
    HeldMaking afterSecond(&viewB);
    HeldMaking ordinary(&viewA);
    ASSERT_TRUE(ordinary.runsWithin(std::chrono::seconds(30))) << "behind a large making";
    ordinary.release();
    EXPECT_EQ(standings.of(second.stop()), Standing::LargeGate) << "two large makings at once";
    EXPECT_EQ(standings.of(afterSecond.stop()), Standing::AfterItsOwnersWork) << "run before its owner's earlier work";
    // Given up, it runs at once: it would stop at its first allocation.
    second.giveUp();
    ASSERT_TRUE(second.runsWithin(std::chrono::seconds(30)));
    second.release();
    ASSERT_TRUE(afterSecond.runsWithin(std::chrono::seconds(30)));
    afterSecond.release();
    HeldMaking third(&viewB, true);
    // Once its owner's work before it has ended.
    ASSERT_TRUE(standings.becomes(third.stop(), Standing::LargeGate)) << "two large makings at once";
    stuck.release();
    ASSERT_TRUE(third.runsWithin(std::chrono::seconds(30)));
    third.release();
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
}

// A making's time is what its thread did: none while it waits its turn or
// blocks, whatever other threads compute meanwhile, and all that it
// computes.
TEST(WebPageMakingPool, AMakingsProcessorTimeIsWhatItsThreadDid)
{
    auto& making = WebPageMakingPool::shared();
    MakingStandings standings;
    int view = 0;
    HeldMaking blocked(&view);
    HeldMaking waiting(&view);
    blocked.waitUntilRunning();
    ASSERT_EQ(standings.of(waiting.stop()), Standing::AfterItsOwnersWork);
    // This thread computes 0.2 s while the making blocks: counted by the
    // wall or the process's clock, that would be the making's.
    const double start = threadSeconds();
    while (threadSeconds() - start < 0.2) { }
    EXPECT_LT(making.processorSeconds(blocked.stop()), 0.1);
    EXPECT_EQ(making.processorSeconds(waiting.stop()), 0);
    blocked.release();
    waiting.release();

    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto spent = std::make_shared<std::atomic<bool>>(false);
    making.async(
        [stop, spent] {
            const double start = threadSeconds();
            while (threadSeconds() - start < 0.2 && !stop->load()) { }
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
