/*
 * Checks that a group counts queued blocks and manual enter calls alike, that its notify block
 * runs once nothing is outstanding, and that a wait gives up when its time runs out.
 */
#include "platform/dispatch/Group.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class GroupTest : public ::testing::Test {
protected:
    void TearDown() override { loop.reset(); }

    ns::RunLoop& loop = ns::RunLoop::main();
    std::shared_ptr<gcd::Group> group = gcd::Group::create();
};

TEST_F(GroupTest, NotifiesOnTheMainQueueAfterAllWork)
{
    std::atomic<int> done { 0 };
    for (int i = 0; i < 10; ++i)
        group->async(gcd::Queue::global(), [&] { ++done; });
    // This enter holds the group open until the block on the other queue leaves; without it the
    // notification could see 10 instead of 11.
    group->enter();
    gcd::Queue::serial("test.manual")->async([&] {
        ++done;
        group->leave();
    });
    int seen = -1;
    group->notify(gcd::Queue::main(), [&] { seen = done; });
    ASSERT_TRUE(loop.runUntil([&] { return seen >= 0; }));
    EXPECT_EQ(seen, 11);
    EXPECT_TRUE(group->wait(0));
}

TEST_F(GroupTest, WaitTimesOutWhileWorkIsOutstanding)
{
    group->enter();
    EXPECT_FALSE(group->wait(0.01));
    group->leave();
    group->leave();  // unmatched: must not let the next enter look finished
    EXPECT_TRUE(group->wait(0));
    group->enter();
    EXPECT_FALSE(group->wait(0));
    group->leave();

    bool notified = false;
    group->notify(gcd::Queue::main(), [&] { notified = true; });  // empty: at once
    EXPECT_TRUE(loop.runUntil([&] { return notified; }));
}

}  // namespace
