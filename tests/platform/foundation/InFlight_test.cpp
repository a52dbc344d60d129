#include "platform/foundation/InFlight.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

TEST(InFlight, EachLiveValueCountsOnceAndAMoveHandsItsCountOn)
{
    const std::size_t before = ns::InFlight::count();
    {
        ns::InFlight first;
        ns::InFlight copy = first;
        EXPECT_EQ(ns::InFlight::count(), before + 2);
        ns::InFlight moved = std::move(first);
        EXPECT_EQ(ns::InFlight::count(), before + 2);
        moved.end();
        moved.end();
        EXPECT_EQ(ns::InFlight::count(), before + 1);
        copy = ns::InFlight();
        EXPECT_EQ(ns::InFlight::count(), before + 1);
    }
    EXPECT_EQ(ns::InFlight::count(), before);

    // Time that passes on a virtual clock is the test's to move.
    ns::ScopedVirtualClock clock;
    EXPECT_FALSE(ns::InFlight::onRealClock());
}

TEST(InFlight, TheMainLoopIsIdleOnlyOnceWorkOnOtherThreadsHasPostedItsEnd)
{
    auto& main = ns::RunLoop::main();
    main.reset();
    EXPECT_TRUE(ns::InFlight::mainLoopIdle());

    main.post([] {});
    EXPECT_FALSE(ns::InFlight::mainLoopIdle()) << "a posted task is work";
    EXPECT_TRUE(ns::InFlight::mainLoopIdle()) << "the pass ran it";

    // A task posted to another thread's loop is in flight until it has run;
    // what it posts to the main loop is found before the loop is idle.
    bool ended = false;
    ns::RunLoop* worker = nullptr;
    std::thread thread([&] {
        ns::RunLoop& own = ns::RunLoop::current();
        main.post([&, loop = &own] { worker = loop; });
        own.run();
    });
    ASSERT_TRUE(main.runUntil([&] { return worker != nullptr; }, 10));
    worker->post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        main.post([&] { ended = true; });
    });
    EXPECT_TRUE(main.runUntil(ns::InFlight::mainLoopIdle, 10));
    EXPECT_TRUE(ended);
    worker->stop();
    thread.join();
}
