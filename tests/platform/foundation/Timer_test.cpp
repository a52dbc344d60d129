/*
 * Drives ns::Timer through the main run loop under a virtual clock, so time passes through
 * advance() instead of by waiting. Callbacks count their runs or record the time since the
 * fixture's start, and weak pointers show when the loop has let a timer go.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TimerTest : public ::testing::Test {
protected:
    // The main loop is one object shared by these tests, so it is reset before the next one
    // begins.
    void TearDown() override { loop.reset(); }

    double elapsed() const { return ns::Clock::current().monotonic() - start; }

    // Members are initialized in this order, so the clock has to stay above start, which reads the
    // current clock.
    ns::ScopedVirtualClock clock;
    ns::RunLoop& loop = ns::RunLoop::main();
    double start = ns::Clock::current().monotonic();
};

TEST_F(TimerTest, RepeatingTimerFiresEveryIntervalUntilInvalidated)
{
    std::vector<double> fired;
    auto timer = ns::Timer::scheduled(20, true, [&](ns::Timer&) { fired.push_back(elapsed()); });
    loop.advance(60);
    EXPECT_EQ(fired, (std::vector<double> { 20, 40, 60 }));

    timer->invalidate();
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    loop.advance(100);
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerTest, InvalidatingFromItsOwnCallbackStopsAndReleasesIt)
{
    int fires = 0;
    auto token = std::make_shared<int>(0);  // stands for what a callback holds
    // Just a weak pointer is kept, which leaves the loop as the owner of the timer.
    std::weak_ptr<ns::Timer> weak = ns::Timer::scheduled(8.0, true, [&fires, token](ns::Timer& timer) {
        if (++fires == 2)
            timer.invalidate();
    });
    EXPECT_FALSE(weak.expired()) << "the loop keeps a scheduled timer alive";
    loop.advance(100);
    EXPECT_EQ(fires, 2);
    EXPECT_TRUE(weak.expired());
    // A count of 1 shows that the callback and its captured copy are gone too.
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(TimerTest, OneShotTimerFiresOnceAndIsReleased)
{
    int fires = 0;
    std::weak_ptr<ns::Timer> weak = ns::Timer::scheduled(0.17, false, [&](ns::Timer&) { ++fires; });
    loop.advance(0.1);
    EXPECT_EQ(fires, 0);
    loop.advance(10);
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TimerTest, FireAndSetFireDate)
{
    std::vector<double> fired;
    auto repeating = ns::Timer::scheduled(8, true, [&](ns::Timer&) { fired.push_back(elapsed()); });
    loop.advance(5);
    repeating->fire();  // early fire keeps the schedule
    loop.advance(3);
    EXPECT_EQ(fired, (std::vector<double> { 5, 8 }));

    // Elapsed time is 8 here. The new date fires at 9 and the next period ends at 9 + 8 = 17,
    // exactly where the advance stops.
    repeating->setFireDate(start + 9);  // the period counts from the new date
    loop.advance(9);
    EXPECT_EQ(fired, (std::vector<double> { 5, 8, 9, 17 }));
    repeating->invalidate();

    int fires = 0;
    auto oneShot = ns::Timer::scheduled(5, false, [&](ns::Timer&) { ++fires; });
    // Firing a one-shot by hand uses it up, so the loop must not run it again at 5.
    oneShot->fire();
    EXPECT_FALSE(oneShot->isValid());
    loop.advance(10);
    EXPECT_EQ(fires, 1);
}

}  // namespace
