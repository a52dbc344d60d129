/*
 * Checks reachability at two levels: a netlink source asked directly for the flags of an address
 * or name, and targets that pass flags on to a callback. The target tests install a manual source
 * process-wide before they make a target; setFlags on it then leads to callbacks, whose flags
 * gather in a list while the main loop runs. A name scheduled on a run loop reports its first
 * flags and then changes, whereas an address on a dispatch queue reports changes alone. The
 * netlink tests read the host's own loopback interface.
 */
#include "platform/net/ReachabilityTarget.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/ReachabilityManualSource.h"
#include "platform/net/ReachabilityNetlinkSource.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Flag = net::ReachabilityFlag;

// Returns the raw bytes of a sockaddr_in, the form in which the source and the targets take an
// address. The text must be a numeric literal, since inet_pton looks up no names; the port stays
// zero.
std::vector<std::uint8_t> ipv4(const char* text)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    std::vector<std::uint8_t> bytes(sizeof address);
    std::memcpy(bytes.data(), &address, sizeof address);
    return bytes;
}

std::vector<std::uint8_t> ipv6(const char* text)
{
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &address.sin6_addr);
    std::vector<std::uint8_t> bytes(sizeof address);
    std::memcpy(bytes.data(), &address, sizeof address);
    return bytes;
}

bool hasIPv6Loopback()
{
    // The address ::1 can be absent, for example where IPv6 is switched off, so the test asks the
    // interfaces first and leaves out its IPv6 check if none carries it.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read, and the family before the cast to sockaddr_in6.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET6
            && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr))
            found = true;
    }
    freeifaddrs(list);
    return found;
}

TEST(ReachabilityNetlinkSourceTest, OwnAddressesAreReachableLocalAndDirect)
{
    auto source = std::make_shared<net::ReachabilityNetlinkSource>();
    const auto local = Flag::Reachable | Flag::IsLocalAddress | Flag::IsDirect;
    EXPECT_EQ(source->flagsForAddress(ipv4("127.0.0.1")), local);
    // Masking with the three expected bits lets a name carry further flags, and value_or(0) turns
    // a missing answer into a failed comparison.
    EXPECT_EQ(source->flagsForName("localhost").value_or(0) & local, local);
    if (hasIPv6Loopback()) {
        EXPECT_EQ(source->flagsForAddress(ipv6("::1")), local);
    }

    // Five bytes are too few for a socket address, which gives no answer at all; the empty name
    // below does get an answer, with no flags set.
    EXPECT_EQ(source->flagsForAddress(std::vector<std::uint8_t>(5, 0)), std::nullopt);
    EXPECT_EQ(source->flagsForName(""), 0u);
}

// The kernel marks a cellular interface with "DEVTYPE=wwan" in its uevent
// file; the loopback interface plays one in a sysfs tree of the test's own.
TEST(ReachabilityNetlinkSourceTest, ARouteThroughACellularInterfaceIsWWAN)
{
    const auto sysfs = std::filesystem::path(std::getenv("BRENMOOR_HOME")) / "sysfs";
    const auto uevent = sysfs / "class/net/lo/uevent";
    std::filesystem::create_directories(uevent.parent_path());
    // One source serves all the cases below while the file changes under it, so the interface type
    // has to be read again for each query.
    auto source = std::make_shared<net::ReachabilityNetlinkSource>(sysfs);
    const auto local = Flag::Reachable | Flag::IsLocalAddress | Flag::IsDirect;
    struct Case {
        const char* uevent;  // nullptr: no file
        bool cellular;
    };
    // The key and value must fill a whole line: "wwanx" and "XDEVTYPE=wwan" do not count, while
    // the last case shows that the line may be the final one without a newline.
    const Case cases[] = {
        { nullptr, false },
        { "INTERFACE=lo\nIFINDEX=1\n", false },
        { "DEVTYPE=wlan\nINTERFACE=lo\n", false },
        { "DEVTYPE=wwanx\nXDEVTYPE=wwan\n", false },
        { "INTERFACE=lo\nDEVTYPE=wwan\nIFINDEX=1\n", true },
        { "INTERFACE=lo\r\nDEVTYPE=wwan", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uevent ? c.uevent : "no uevent file");
        // Clears the previous case's file. The temporary ofstream below is closed at the end of
        // its statement, so the text is on disk before the source looks.
        std::filesystem::remove(uevent);
        if (c.uevent)
            std::ofstream(uevent) << c.uevent;
        EXPECT_EQ(source->flagsForAddress(ipv4("127.0.0.1")), local | (c.cellular ? Flag::IsWWAN : 0u));
    }
    std::filesystem::remove_all(sysfs);
}

TEST(ReachabilityTargetTest, OnlyWellFormedTargetsAreMade)
{
    EXPECT_TRUE(net::ReachabilityTarget::withName("localhost"));
    EXPECT_FALSE(net::ReachabilityTarget::withName(""));
    EXPECT_TRUE(net::ReachabilityTarget::withAddress(ipv4("10.0.0.1")));
    EXPECT_TRUE(net::ReachabilityTarget::withAddress(ipv6("::1")));
    auto wrongFamily = ipv4("10.0.0.1");
    // On Linux the family is the first two bytes of a sockaddr_in; clearing them leaves the right
    // length with family AF_UNSPEC, so the refusal is due to the family alone.
    wrongFamily[0] = wrongFamily[1] = 0;
    EXPECT_FALSE(net::ReachabilityTarget::withAddress(wrongFamily));
    EXPECT_FALSE(net::ReachabilityTarget::withAddress(std::vector<std::uint8_t>(20, 0)));
}

class ManualReachabilityTest : public ::testing::Test {
protected:
    // Member initialisers run before this body, so the source exists when it is installed, and it
    // is in place before a test makes its target.
    ManualReachabilityTest() { net::ReachabilitySource::install(source); }
    ~ManualReachabilityTest() override { net::ReachabilitySource::install(nullptr); }

    // Runs the main loop until `count` reports have come, or the time is up.
    bool waitFor(std::size_t count, double seconds = 20)
    {
        return ns::RunLoop::main().runUntil([&] { return reports.size() >= count; }, seconds);
    }

    std::shared_ptr<net::ReachabilityManualSource> source = std::make_shared<net::ReachabilityManualSource>();
    std::vector<net::ReachabilityFlags> reports;
};

TEST_F(ManualReachabilityTest, ANameReportsItsFirstFlagsThenOnlyChanges)
{
    source->setFlags(Flag::Reachable);
    auto target = net::ReachabilityTarget::withName("probe.example");
    target->setCallback([&](net::ReachabilityFlags flags) {
        EXPECT_TRUE(ns::RunLoop::isMainThread());
        reports.push_back(flags);
    });
    target->scheduleWithRunLoop(ns::RunLoop::main());
    ASSERT_TRUE(waitFor(1));

    source->setFlags(Flag::Reachable);  // no change: no report
    // The wait for the second report ends with this change. Had the repeated value above been
    // reported too, the comparison below would find Reachable twice in the list.
    source->setFlags(0);
    ASSERT_TRUE(waitFor(2));
    source->setFlags(Flag::Reachable | Flag::IsWWAN);
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(reports, (std::vector<net::ReachabilityFlags> { Flag::Reachable, 0, Flag::Reachable | Flag::IsWWAN }));

    // Unscheduled, it no longer listens to the source.
    target->unscheduleFromRunLoop(ns::RunLoop::main());
    source->setFlags(0);
    // Here running out of time is the success: a fourth report within 0.3 seconds would make
    // waitFor return true.
    EXPECT_FALSE(waitFor(4, 0.3));
}

TEST_F(ManualReachabilityTest, AnAddressReportsOnlyChangesOnItsQueue)
{
    source->setFlags(Flag::Reachable);
    auto target = net::ReachabilityTarget::withAddress(ipv4("0.0.0.0"));
    auto queue = gcd::Queue::serial("test.reachability");
    target->setCallback([&, queue](net::ReachabilityFlags flags) {
        EXPECT_TRUE(queue->isCurrent());
        // The list is read on the main thread, so the callback hands its flags over to the main
        // queue instead of appending from its own; flags is captured by value because the callback
        // has returned by then.
        gcd::Queue::main()->async([&, flags] { reports.push_back(flags); });
    });
    target->setDispatchQueue(queue);
    // Its first reading is no report: the owner reads the flags itself.
    source->setFlags(0);
    ASSERT_TRUE(waitFor(1));
    source->setFlags(0);
    source->setFlags(Flag::Reachable);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(reports, (std::vector<net::ReachabilityFlags> { 0, Flag::Reachable }));
    target->setDispatchQueue(nullptr);
}

}  // namespace
