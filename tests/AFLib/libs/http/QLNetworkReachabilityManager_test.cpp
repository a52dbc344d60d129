/*
 * Checks how reachability flags become a status and how a manager reports changes to its block and
 * its notification. The fixture installs a hand-driven source, so a test sets flags, runs the main
 * loop and compares the statuses collected on both channels. The source must be installed before a
 * manager starts monitoring. The last test swaps in the netlink source to cover the path from a
 * real route to a status.
 */
#include "AFLib/libs/http/QLNetworkReachabilityManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ReachabilityManualSource.h"
#include "platform/net/ReachabilityNetlinkSource.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Flag = net::ReachabilityFlag;
using Manager = QLNetworkReachabilityManager;

// Builds the raw bytes of an IPv4 socket address. The host is taken in host byte order and
// converted here, so constants such as INADDR_LOOPBACK can be passed as they are.
std::vector<std::uint8_t> anyAddress(in_addr_t host = INADDR_ANY)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    std::vector<std::uint8_t> bytes(sizeof address);
    std::memcpy(bytes.data(), &address, sizeof address);
    return bytes;
}

TEST(QLNetworkReachabilityManagerStatusTest, FlagsGiveTheStatus)
{
    struct Case {
        net::ReachabilityFlags flags;
        Manager::Status status;
    };
    // Reachable is needed for any positive status. ConnectionRequired cancels it unless the
    // connection can come up by itself, on demand or on traffic, and InterventionRequired cancels
    // that exception. IsWWAN then chooses between WWAN and WiFi, and has no effect on an
    // unreachable target, as the last row shows.
    const Case cases[] = {
        { 0, Manager::StatusNotReachable },
        { Flag::Reachable, Manager::StatusReachableViaWiFi },
        { Flag::Reachable | Flag::IsWWAN, Manager::StatusReachableViaWWAN },
        { Flag::Reachable | Flag::ConnectionRequired, Manager::StatusNotReachable },
        { Flag::Reachable | Flag::ConnectionRequired | Flag::ConnectionOnDemand, Manager::StatusReachableViaWiFi },
        { Flag::Reachable | Flag::ConnectionRequired | Flag::ConnectionOnTraffic, Manager::StatusReachableViaWiFi },
        { Flag::Reachable | Flag::ConnectionRequired | Flag::ConnectionOnDemand | Flag::IsWWAN, Manager::StatusReachableViaWWAN },
        { Flag::Reachable | Flag::ConnectionRequired | Flag::ConnectionOnDemand | Flag::InterventionRequired,
          Manager::StatusNotReachable },
        { Flag::IsWWAN | Flag::IsDirect, Manager::StatusNotReachable },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Manager::statusForFlags(c.flags), c.status) << std::hex << c.flags;
}

class QLNetworkReachabilityManagerTest : public ::testing::Test {
protected:
    QLNetworkReachabilityManagerTest()
    {
        net::ReachabilitySource::install(source);
        // The observer has no owner and captures the fixture, so the destructor has to remove it
        // before the fixture's lists go away.
        ns::NotificationCenter::defaultCenter().addObserver(Manager::kDidChangeNotification, nullptr, [this](const ns::Notification& n) {
            EXPECT_TRUE(ns::RunLoop::isMainThread());
            // The notification carries the status as a plain integer, which is cast back to the
            // enum here.
            notified.push_back(static_cast<Manager::Status>(n.userInfo[Manager::kNotificationStatusItem].get<long>()));
        });
    }
    ~QLNetworkReachabilityManagerTest() override
    {
        ns::NotificationCenter::defaultCenter().removeAllObservers();
        // Uninstalls the test's source so that it does not carry over into later tests.
        net::ReachabilitySource::install(nullptr);
    }

    void watch(Manager& manager)
    {
        manager.setReachabilityStatusChangeBlock([this](Manager::Status status) {
            EXPECT_TRUE(ns::RunLoop::isMainThread());
            blocked.push_back(status);
        });
    }

    // Each report reaches the block first and then the notification.
    bool waitForReports(std::size_t count, double seconds = 20)
    {
        // The count covers the whole test, not just new reports. Waiting on the notification, the
        // later of the two channels, means the block's list is filled as well. A false result
        // means the time ran out.
        return ns::RunLoop::main().runUntil([&] { return notified.size() >= count; }, seconds);
    }

    std::shared_ptr<net::ReachabilityManualSource> source = std::make_shared<net::ReachabilityManualSource>();
    std::vector<Manager::Status> blocked;
    std::vector<Manager::Status> notified;
};

TEST_F(QLNetworkReachabilityManagerTest, AnAddressManagerReportsAtOnceAndThenEveryChange)
{
    // Set before monitoring starts, so the first report already has a definite status.
    source->setFlags(Flag::Reachable);
    auto manager = Manager::managerForAddress(anyAddress());
    // Creating a manager does not query the source; the status stays unknown until monitoring
    // delivers a report.
    EXPECT_EQ(manager->networkReachabilityStatus(), Manager::StatusUnknown);
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Unknown");
    watch(*manager);

    manager->startMonitoring();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_TRUE(manager->isReachableViaWiFi());
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Reachable via WiFi");

    const net::ReachabilityFlags steps[] = {
        0,
        Flag::Reachable | Flag::IsWWAN,
        Flag::Reachable | Flag::ConnectionRequired | Flag::ConnectionOnDemand | Flag::InterventionRequired,
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        source->setFlags(steps[i]);
        // The initial report is already counted, so step 0 waits for 2 reports in total, step 1
        // for 3 and step 2 for 4. Waiting inside the loop keeps quick changes from merging into
        // one report.
        ASSERT_TRUE(waitForReports(i + 2)) << i;
    }
    const std::vector<Manager::Status> expected = { Manager::StatusReachableViaWiFi, Manager::StatusNotReachable,
                                                    Manager::StatusReachableViaWWAN, Manager::StatusNotReachable };
    EXPECT_EQ(blocked, expected);
    EXPECT_EQ(notified, expected);
    EXPECT_FALSE(manager->isReachable());
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Not Reachable");

    manager->stopMonitoring();
    // The last status was not reachable, so this would be a real change and a fifth report. The
    // silence therefore comes from stopping, not from an unchanged status.
    source->setFlags(Flag::Reachable);
    EXPECT_FALSE(waitForReports(5, 0.3));
}

TEST_F(QLNetworkReachabilityManagerTest, ANameManagerReportsWhenTheNameHasBeenLookedUp)
{
    source->setFlags(Flag::Reachable | Flag::IsWWAN);
    auto manager = Manager::managerForDomain("probe.example");
    watch(*manager);
    manager->startMonitoring();
    // A name has to be looked up first, so starting returns with the status still unknown and the
    // report comes later through the main loop.
    EXPECT_EQ(manager->networkReachabilityStatus(), Manager::StatusUnknown);
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(blocked, (std::vector<Manager::Status> { Manager::StatusReachableViaWWAN }));
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Reachable via WWAN");
}

TEST_F(QLNetworkReachabilityManagerTest, AManagerThatHasGoneReportsNothing)
{
    source->setFlags(Flag::Reachable);
    auto manager = Manager::managerForDomain("probe.example");
    watch(*manager);
    manager->startMonitoring();
    ASSERT_TRUE(waitForReports(1));
    // The block set by watch captures the fixture and not the manager, so it does not keep the
    // manager alive after this release.
    manager.reset();
    // A change from reachable to not reachable would be reported by a living manager, so the count
    // staying at 1 shows that the monitoring ended with it.
    source->setFlags(0);
    EXPECT_FALSE(waitForReports(2, 0.3));
    EXPECT_EQ(blocked.size(), 1u);

    // No target at all: monitoring does nothing.
    auto empty = Manager::managerForDomain("");
    empty->startMonitoring();
    EXPECT_EQ(empty->networkReachabilityStatus(), Manager::StatusUnknown);
}

}  // namespace

// The system's flags: a route that leaves through an interface the kernel
// marks as cellular reports WWAN. The loopback interface plays that part
// in a sysfs tree of the test's own.
TEST_F(QLNetworkReachabilityManagerTest, ARouteThroughACellularInterfaceIsReachableViaWWAN)
{
    const auto sysfs = std::filesystem::path(std::getenv("BRENMOOR_HOME")) / "sysfs";
    std::filesystem::create_directories(sysfs / "class/net/lo");
    // The DEVTYPE line is what marks the interface as cellular. The stream is a temporary, so the
    // file is closed and complete at the end of this statement, before the source below can read
    // it.
    std::ofstream(sysfs / "class/net/lo/uevent") << "DEVTYPE=wwan\nINTERFACE=lo\nIFINDEX=1\n";
    // Replaces the hand-driven source from the fixture. The fixture's destructor uninstalls this
    // one in the same way.
    net::ReachabilitySource::install(std::make_shared<net::ReachabilityNetlinkSource>(sysfs));
    // The loopback address makes the route leave through lo, the interface described in the test's
    // tree. The wildcard default would not name that route.
    auto manager = Manager::managerForAddress(anyAddress(INADDR_LOOPBACK));
    watch(*manager);
    manager->startMonitoring();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(blocked, std::vector<Manager::Status> { Manager::StatusReachableViaWWAN });
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Reachable via WWAN");
    // Monitoring stops before the tree it may consult is deleted.
    manager->stopMonitoring();
    std::filesystem::remove_all(sysfs);
}
