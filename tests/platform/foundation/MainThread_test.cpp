/*
 * Checks that requireMainThread returns on the main thread and elsewhere aborts with a message
 * naming its caller.
 */
#include "platform/foundation/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

void mainThreadOnlyEntryPoint() { ns::requireMainThread(); }

}  // namespace

TEST(MainThreadDeathTest, PassesOnTheMainThreadAndAbortsNamingTheCallerElsewhere)
{
    mainThreadOnlyEntryPoint();  // returns
    // The threadsafe style re-executes the test binary for the child, which suits a statement that
    // starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread worker(mainThreadOnlyEntryPoint);
            worker.join();
        },
        "mainThreadOnlyEntryPoint.* called off the main thread");
}
