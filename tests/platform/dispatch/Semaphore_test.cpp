/*
 * Checks that each successful wait uses up one signal, that a wait with none left times out, and
 * that a negative starting count acts as zero.
 */
#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

namespace {

TEST(SemaphoreTest, WaitTakesWhatWasSignalled)
{
    gcd::Semaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0.01));
    gcd::Queue::global()->async([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(10));

    gcd::Semaphore negative(-3);  // starts empty
    EXPECT_FALSE(negative.wait(0));
    negative.signal();
    EXPECT_TRUE(negative.wait(0));
}

}  // namespace
