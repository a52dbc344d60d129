/*
 * Checks how reachability flags turn into a status, texts and change callbacks, using a manually
 * set source in place of the real network. The fixture installs that source before a test creates
 * its monitor and removes it afterwards, so the tests decide which flags are seen. The first tests
 * evaluate flags on demand and start no notifier. The last one starts it and follows each change
 * through the monitor's blocks to a notification on the main thread, then checks how long the
 * monitor lives.
 */
#include "AFLib/libs/http/Reachability.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ReachabilityManualSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using Flag = net::ReachabilityFlag;

class ReachabilityTest : public ::testing::Test {
protected:
    // The source is declared further down but already exists here, since members are initialized
    // before the constructor's body runs.
    ReachabilityTest() { net::ReachabilitySource::install(source); }
    ~ReachabilityTest() override
    {
        // The notification centre outlives the test, while its observers refer to the test's local
        // variables, so they must not stay registered.
        ns::NotificationCenter::defaultCenter().removeAllObservers();
        net::ReachabilitySource::install(nullptr);
    }

    std::shared_ptr<net::ReachabilityManualSource> source = std::make_shared<net::ReachabilityManualSource>();
};

TEST_F(ReachabilityTest, FlagsDecideWhetherTheTargetIsReachable)
{
    auto reachability = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(reachability);
    struct Case {
        net::ReachabilityFlags flags;
        bool reachable;
        bool reachableWithoutWWAN;
    };
    // Reachable is required, and ConnectionRequired and TransientConnection rule it out only when
    // both are set. IsWWAN matters only when WWAN is not allowed: Reachable with IsWWAN gives
    // true, then false.
    const Case cases[] = {
        { 0, false, false },
        { Flag::Reachable, true, true },
        { Flag::Reachable | Flag::ConnectionRequired, true, true },
        { Flag::Reachable | Flag::TransientConnection, true, true },
        { Flag::Reachable | Flag::ConnectionRequired | Flag::TransientConnection, false, false },
        { Flag::Reachable | Flag::IsWWAN, true, false },
        { Flag::IsWWAN, false, false },
    };
    for (const Case& c : cases) {
        // The same monitor is switched both ways for each row, so the setting has to take effect
        // on the next call.
        reachability->setReachableOnWWAN(true);
        EXPECT_EQ(reachability->isReachableWithFlags(c.flags), c.reachable) << std::hex << c.flags;
        reachability->setReachableOnWWAN(false);
        EXPECT_EQ(reachability->isReachableWithFlags(c.flags), c.reachableWithoutWWAN) << std::hex << c.flags;
    }
}

TEST_F(ReachabilityTest, TheCurrentStateReadsTheFlagsNow)
{
    auto reachability = Reachability::reachabilityWithHostname("probe.example");
    ASSERT_TRUE(reachability);
    struct Case {
        // Empty when the source has no flags to give, which must read like no connection rather
        // than fail.
        std::optional<net::ReachabilityFlags> flags;
        Reachability::NetworkStatus status;
        const char* text;
        // One place for each flag: its letter when set, a dash when not. Reachable and IsWWAN
        // alone give "WR -------".
        const char* letters;
    };
    const Case cases[] = {
        { Flag::Reachable | Flag::IsWWAN, Reachability::ReachableViaWWAN, "Cellular", "WR -------" },
        { Flag::Reachable | Flag::IsLocalAddress | Flag::IsDirect, Reachability::ReachableViaWiFi, "WiFi", "-R -----ld" },
        { Flag::ConnectionRequired | Flag::TransientConnection | Flag::InterventionRequired | Flag::ConnectionOnTraffic
              | Flag::ConnectionOnDemand,
          Reachability::NotReachable, "No Connection", "-- ctiCD--" },
        { std::nullopt, Reachability::NotReachable, "No Connection", "-- -------" },
    };
    for (const Case& c : cases) {
        // No notifier is running, so a value remembered from the previous row would fail the
        // checks below.
        source->setFlags(c.flags);
        EXPECT_EQ(reachability->currentReachabilityStatus(), c.status) << c.letters;
        EXPECT_EQ(reachability->currentReachabilityString(), c.text) << c.letters;
        EXPECT_EQ(reachability->currentReachabilityFlags(), c.letters);
    }
    source->setFlags(Flag::ConnectionRequired | Flag::ConnectionOnDemand | Flag::InterventionRequired);
    EXPECT_TRUE(reachability->isConnectionRequired());
    EXPECT_TRUE(reachability->connectionRequired());
    EXPECT_TRUE(reachability->isConnectionOnDemand());
    EXPECT_TRUE(reachability->isInterventionRequired());
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(reachability->description().rfind("<Reachability: 0x", 0), 0u);
}

TEST_F(ReachabilityTest, NoMonitorForANameOrAddressThatCannotBeWatched)
{
    EXPECT_FALSE(Reachability::reachabilityWithHostname(""));
    EXPECT_FALSE(Reachability::reachabilityWithHostName(""));
    // Three bytes are too few for a socket address, so no monitor is made.
    EXPECT_FALSE(Reachability::reachabilityWithAddress(std::vector<std::uint8_t>(3, 0)));
    EXPECT_TRUE(Reachability::reachabilityForLocalWiFi());
}

TEST_F(ReachabilityTest, ChangesCallTheBlocksOnTheMonitorsQueueAndPostOnTheMain)
{
    source->setFlags(Flag::Reachable);
    auto reachability = Reachability::reachabilityWithHostname("probe.example");
    std::mutex mutex;
    std::vector<std::string> calls;
    // Makes a block that logs its label. The label is captured by value because the parameter is
    // gone once record returns, while the blocks run later. The lock is needed as they run off the
    // main thread and the test reads the list on it.
    auto record = [&](const char* what) {
        return [&, what](Reachability& r) {
            EXPECT_FALSE(ns::RunLoop::isMainThread());
            EXPECT_EQ(&r, reachability.get());
            std::lock_guard lock(mutex);
            calls.push_back(what);
        };
    };
    reachability->setReachableBlock(record("reachable"));
    reachability->setUnreachableBlock(record("unreachable"));
    // Needs no lock: it is written and read on the main thread only.
    std::vector<const void*> posted;
    ns::NotificationCenter::defaultCenter().addObserver(Reachability::kReachabilityChangedNotification, nullptr,
                                                        [&](const ns::Notification& n) {
                                                            EXPECT_TRUE(ns::RunLoop::isMainThread());
                                                            posted.push_back(n.object);
                                                        });
    // The count is the total since the start, not the number of new posts, so each step asks for
    // one more than the last.
    auto waitForPosts = [&](std::size_t count, double seconds = 20) {
        return ns::RunLoop::main().runUntil([&] { return posted.size() >= count; }, seconds);
    };

    ASSERT_TRUE(reachability->startNotifier());
    ASSERT_TRUE(waitForPosts(1));  // the name's first flags
    // Both connection flags together make the target unreachable in spite of Reachable. Waiting
    // for the post before each further change keeps the changes apart, so that none is missed.
    source->setFlags(Flag::Reachable | Flag::ConnectionRequired | Flag::TransientConnection);
    ASSERT_TRUE(waitForPosts(2));
    source->setFlags(Flag::Reachable | Flag::IsWWAN);
    ASSERT_TRUE(waitForPosts(3));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(calls, (std::vector<std::string> { "reachable", "unreachable", "reachable" }));
    }
    EXPECT_EQ(posted, (std::vector<const void*>(3, reachability.get())));

    // A notifying monitor keeps itself; stopping lets it go.
    std::weak_ptr<Reachability> weak = reachability;
    // Drops the test's own reference. The blocks compare against this pointer, so the flags must
    // not change again until the notifier has been stopped.
    reachability.reset();
    EXPECT_FALSE(weak.expired());
    // The temporary pointer from lock() keeps the monitor alive until stopNotifier has returned,
    // even if the monitor lets go of itself inside.
    weak.lock()->stopNotifier();
    // Posted notifications may hold it a moment longer.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return weak.expired(); }, 20));
    source->setFlags(0);
    // Expected to run out, as a stopped monitor must not post a fourth time; the short limit keeps
    // the test quick.
    EXPECT_FALSE(waitForPosts(4, 0.3));
}

}  // namespace
