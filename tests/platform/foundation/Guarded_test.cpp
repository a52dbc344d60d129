#include "platform/foundation/Guarded.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

TEST(Guarded, ReadModifyWritesFromManyThreadsLoseNothing)
{
    ns::Guarded<long> count { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&count] {
            for (int i = 0; i < 20000; ++i)
                count.with([](long& value) { ++value; });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(count.get(), 8 * 20000);

    ns::Guarded<std::string> text { "first" };
    EXPECT_EQ(text.exchange("second"), "first");
    EXPECT_EQ(text.with([](const std::string& value) { return value.size(); }), 6u);
}

TEST(Guarded, AWaitRunsItsStepUnderTheLockOnceTheValueIsReadyOrItsTimeHasCome)
{
    ns::Guarded<int> item { 0 };
    std::condition_variable changed;
    // The item is put there only once the taker is on its way to wait for
    // it: its step sees it, and takes it under the lock.
    std::promise<void> takerWaits;
    std::thread taker([&] {
        takerWaits.set_value();
        const int taken = item.waitThen(
            changed, [](const int& value) { return value != 0; }, [](int& value) { return std::exchange(value, 0); });
        EXPECT_EQ(taken, 7);
    });
    takerWaits.get_future().wait();
    item.set(7);
    changed.notify_all();
    taker.join();
    EXPECT_EQ(item.get(), 0);

    // Never ready: the step runs once the time has come, and sees so.
    const bool ready = item.waitUntilThen(
        changed, std::chrono::steady_clock::now() + std::chrono::milliseconds(1),
        [](const int& value) { return value != 0; }, [](int& value) { return value != 0; });
    EXPECT_FALSE(ready);
}
