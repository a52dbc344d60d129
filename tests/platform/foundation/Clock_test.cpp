/*
 * Checks the virtual clock and the way it stands in for the current one. It keeps wall time and
 * monotonic time apart, and a scoped clock is what Clock::current() returns until its scope ends,
 * when the one before it returns.
 */
#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace {

TEST(ClockTest, VirtualTimeMovesOnlyWhenTold)
{
    ns::VirtualClock clock(1000.0);
    double start = clock.monotonic();

    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(clock.now(), 1002.5);
    EXPECT_DOUBLE_EQ(clock.monotonic(), start + 2.5);

    // A user changing the device clock moves wall time only.
    clock.setNow(50.0);
    EXPECT_DOUBLE_EQ(clock.now(), 50.0);
    EXPECT_DOUBLE_EQ(clock.monotonic(), start + 2.5);

    // Monotonic time never goes back.
    clock.advance(-1);
    clock.advanceTo(start);
    // Neither the negative step nor the earlier target moved anything.
    EXPECT_DOUBLE_EQ(clock.monotonic(), start + 2.5);
    clock.advanceTo(start + 4);
    EXPECT_DOUBLE_EQ(clock.monotonic(), start + 4);
    // Wall time was set to 50 and moved on with the 1.5 seconds from start + 2.5 to start + 4.
    EXPECT_DOUBLE_EQ(clock.now(), 51.5);
}

TEST(ClockTest, ScopedVirtualClocksNestAndRestoreTheRealClock)
{
    EXPECT_FALSE(ns::Clock::current().isVirtual());
    EXPECT_NEAR(ns::Clock::current().now(), double(std::time(nullptr)), 5);
    {
        ns::ScopedVirtualClock outer;
        EXPECT_EQ(&ns::Clock::current(), &outer.clock());
        {
            ns::ScopedVirtualClock inner(42.0);
            EXPECT_EQ(&ns::Clock::current(), &inner.clock());
            EXPECT_DOUBLE_EQ(ns::Clock::current().now(), 42.0);
        }
        EXPECT_EQ(&ns::Clock::current(), &outer.clock());
    }
    EXPECT_FALSE(ns::Clock::current().isVirtual());
}

TEST(ClockTest, ReadersOnOtherThreadsSurviveInstalls)
{
    std::atomic<bool> stop { false };
    std::thread reader([&] {
        // Each turn fetches the current clock and then calls it, so an install or a restore can
        // fall between the two steps. No value is compared; the loop only has to survive.
        while (!stop)
            ns::Clock::current().monotonic();
    });
    for (int i = 0; i < 1000; ++i) {
        ns::ScopedVirtualClock scoped;
        scoped.clock().advance(1);
    }
    // Must come before the join, which would otherwise wait forever.
    stop = true;
    reader.join();
    EXPECT_FALSE(ns::Clock::current().isVirtual());
}

}  // namespace
