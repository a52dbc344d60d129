// The thread web pages are made on: one that stays, so its fonts stay set
// up, and that a making given up does not hold the next work behind.
#include "platform/uikit/WebPageMakingThread.h"

#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using ui::WebPageMakingThread;

namespace {

std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Work that waits until the test lets it go, whatever its stop flag says:
// a making stuck where the layout engine never looks at the flag.
class Gate {
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [&] { return m_open; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open { false };
};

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

TEST(WebPageMakingThread, WorkRunsInOrderOnOneThreadOfItsOwnThatStays)
{
    auto& making = WebPageMakingThread::shared();
    const std::size_t started = (making.start(), making.threadsStarted());
    std::promise<std::thread::id> first, second;
    std::string name;
    std::vector<int> order;
    making.async([&] {
        name = threadName();
        order.push_back(1);
        first.set_value(std::this_thread::get_id());
    });
    making.async([&] { order.push_back(2); });
    const auto firstThread = first.get_future().get();
    // Long enough for a pool's worker to go back to sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    making.async([&] {
        order.push_back(3);
        second.set_value(std::this_thread::get_id());
    });
    EXPECT_EQ(second.get_future().get(), firstThread);
    EXPECT_EQ(name, "web page making");
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(making.threadsStarted(), started);
    EXPECT_NE(firstThread, std::this_thread::get_id());
}

TEST(WebPageMakingThread, AMakingGivenUpDoesNotHoldUpWhatIsAskedForAfterIt)
{
    auto& making = WebPageMakingThread::shared();
    making.start();
    const std::size_t started = making.threadsStarted();
    // Shared with the work, which may outlive a test that failed.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto stuck = std::make_shared<Gate>();
    auto stuckRuns = std::make_shared<std::promise<void>>();
    auto waited = std::make_shared<std::promise<std::thread::id>>();
    auto next = std::make_shared<std::promise<std::thread::id>>();
    auto waitedThread = waited->get_future();
    auto nextThread = next->get_future();
    struct Opens {
        std::shared_ptr<Gate> gate;
        ~Opens() { gate->open(); }
    } opens { stuck };
    making.async(
        [stuck, stuckRuns] {
            stuckRuns->set_value();
            stuck->wait();
        },
        stop);
    // Asked for while a making runs and is not given up: it waits its turn.
    making.async([waited] { waited->set_value(std::this_thread::get_id()); });
    stuckRuns->get_future().wait();
    stop->store(true);
    // Asked for once the making is given up: it and what waited go to a new
    // thread, in order, while the old one is still stuck.
    making.async([next] { next->set_value(std::this_thread::get_id()); });
    ASSERT_EQ(nextThread.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the next work waits behind the making given up";
    ASSERT_EQ(waitedThread.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(waitedThread.get(), nextThread.get());
    EXPECT_EQ(making.threadsStarted(), started + 1);
    stuck->open();
    // The old thread ends with its making; nothing is left in flight.
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
    EXPECT_TRUE(becomes([&] { return making.threadsRunning() == 1; })) << making.threadsRunning() << " threads";
}

TEST(WebPageMakingThread, AGivenUpMakingThatEndsSoonKeepsItsThreadAndAtMostOneRunsBesideIt)
{
    auto& making = WebPageMakingThread::shared();
    making.start();
    ASSERT_TRUE(becomes([&] { return making.threadsRunning() == 1; }));
    const std::size_t started = making.threadsStarted();
    // Shared with the work, which may outlive a test that failed.
    struct Making {
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<Gate> gate = std::make_shared<Gate>();
        std::shared_ptr<std::promise<std::thread::id>> runs = std::make_shared<std::promise<std::thread::id>>();
        std::future<std::thread::id> ran = runs->get_future();
        void askFor(WebPageMakingThread& thread, bool stuck)
        {
            thread.async(
                [stop = stop, gate = gate, runs = runs, stuck] {
                    runs->set_value(std::this_thread::get_id());
                    while (!stop->load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (stuck)
                        gate->wait();
                },
                stop);
        }
        ~Making() { gate->open(); }
    };
    // Stopped, it ends at once: what comes next runs on the same thread.
    Making quick, next;
    quick.askFor(making, false);
    const auto thread = quick.ran.get();
    quick.stop->store(true);
    next.askFor(making, false);
    next.stop->store(true);
    EXPECT_EQ(next.ran.get(), thread);
    EXPECT_EQ(making.threadsStarted(), started);

    // Two stuck in turn: the second runs on a new thread, and what comes
    // after it waits until the first has ended.
    Making first, second, third;
    first.askFor(making, true);
    ASSERT_EQ(first.ran.get(), thread);
    first.stop->store(true);
    second.askFor(making, true);
    ASSERT_EQ(second.ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    second.stop->store(true);
    third.askFor(making, false);
    third.stop->store(true);
    std::this_thread::sleep_for(WebPageMakingThread::kHandOverAfter * 4);
    EXPECT_EQ(third.ran.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(making.threadsRunning(), 2u);
    first.gate->open();
    ASSERT_EQ(third.ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(making.threadsStarted(), started + 2);
    second.gate->open();
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
    EXPECT_TRUE(becomes([&] { return making.threadsRunning() == 1; })) << making.threadsRunning() << " threads";
}

namespace {

// A making that runs until its gate opens, whatever its stop flag says;
// all it shares with the test outlives a test that failed.
struct HeldMaking {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::promise<std::thread::id>> runs = std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> ran = runs->get_future();
    void askFor(WebPageMakingThread& thread, bool large = false)
    {
        thread.async(
            [gate = gate, runs = runs] {
                runs->set_value(std::this_thread::get_id());
                gate->wait();
            },
            stop, large);
    }
    bool hasRun() { return ran.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    ~HeldMaking() { gate->open(); }
};

}  // namespace

// A slow making nobody gave up keeps its thread, and what waits behind it
// waits its turn; given up, what waited before is handed over as what is
// asked for after it.
TEST(WebPageMakingThread, WorkWaitingWhenAMakingIsGivenUpIsHandedOverAsWorkAskedForAfter)
{
    auto& making = WebPageMakingThread::shared();
    making.start();
    ASSERT_TRUE(becomes([&] { return making.threadsRunning() == 1; }));
    const std::size_t started = making.threadsStarted();
    HeldMaking slow;
    slow.askFor(making);
    const auto thread = slow.ran.get();
    auto next = std::make_shared<std::promise<std::thread::id>>();
    auto nextThread = next->get_future();
    making.async([next] { next->set_value(std::this_thread::get_id()); });
    std::this_thread::sleep_for(WebPageMakingThread::kHandOverAfter * 4);
    EXPECT_EQ(nextThread.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "handed over from a making nobody gave up";
    EXPECT_EQ(making.threadsStarted(), started);

    making.giveUp(slow.stop);
    ASSERT_EQ(nextThread.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "it waits behind the making given up";
    EXPECT_NE(nextThread.get(), thread);
    EXPECT_EQ(making.threadsStarted(), started + 1);
    slow.gate->open();
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
    EXPECT_TRUE(becomes([&] { return making.threadsRunning() == 1; })) << making.threadsRunning() << " threads";
}

// Two large makings never run at once: one handed over to a new thread
// waits, without starting, while the old thread still runs a large one,
// until that ends or it is given up itself.
TEST(WebPageMakingThread, TwoLargeMakingsNeverRunAtOnce)
{
    auto& making = WebPageMakingThread::shared();
    making.start();
    ASSERT_TRUE(becomes([&] { return making.threadsRunning() == 1; }));
    const std::size_t started = making.threadsStarted();
    HeldMaking stuck, second, third;
    stuck.askFor(making, true);
    stuck.ran.wait();
    making.giveUp(stuck.stop);
    second.askFor(making, true);
    ASSERT_TRUE(becomes([&] { return making.threadsStarted() == started + 1; })) << "not handed over";
    std::this_thread::sleep_for(WebPageMakingThread::kHandOverAfter * 2);
    EXPECT_FALSE(second.hasRun()) << "two large makings at once";
    // Given up, it runs at once: it would stop at its first allocation.
    making.giveUp(second.stop);
    ASSERT_EQ(second.ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    second.gate->open();
    third.askFor(making, true);
    std::this_thread::sleep_for(WebPageMakingThread::kHandOverAfter * 2);
    EXPECT_FALSE(third.hasRun()) << "two large makings at once";
    stuck.gate->open();
    ASSERT_EQ(third.ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    third.gate->open();
    EXPECT_TRUE(testsupport::waitUntilIdle(30));
    EXPECT_TRUE(becomes([&] { return making.threadsRunning() == 1; })) << making.threadsRunning() << " threads";
}
