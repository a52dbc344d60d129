// The send decision: every policy against every job and condition.
#include "AnalyticsTestSupport.h"

#include "analytics/CVANEvent.h"
#include "analytics/CVANUtil.h"

using analytics_test::AnalyticsTest;

namespace {

// Every test here starts with the launch marked as begun, because an event job uploads nothing
// until then. The last test clears the flag again to show exactly that.
class CVStatsJobTest : public AnalyticsTest {
protected:
    void SetUp() override
    {
        AnalyticsTest::SetUp();
        CVStatsInternal::shared().setLaunchHasBegan(true);
    }
    // Starts from the standard test device and replaces only its IPv4 interface names, so a row
    // differs from the next in its network alone. An empty list stands for no network.
    static void setAccess(std::vector<std::string> interfaces)
    {
        auto facts = analytics_test::deviceFacts();
        facts.ipv4InterfaceNames = std::move(interfaces);
        CVANProtocolData::setOverrides(facts);
    }
};

// What the defaults say of the previous post. Today and Yesterday write the date key and the two
// SecondsAgo values write the time key, while Never writes neither.
enum class Last { Never, Today, Yesterday, SecondsAgo89, SecondsAgo91 };

}  // namespace

TEST_F(CVStatsJobTest, PolicyTable)
{
    const std::vector<std::string> wifi { "en0" }, cellular { "pdp_ip0" }, none {};
    struct Case {
        int policy;
        std::vector<std::string> access;
        Last last;
        bool launch, terminate, event;
    };
    // Rows for one policy differ in a single condition, which shows what it depends on. Policy 3
    // refuses a launch only when the stored date is today's; policy 4 accepts en0 and refuses
    // pdp_ip0; policy 6 follows the time since the last post.
    const Case cases[] = {
        { 0, wifi, Last::Never, true, false, true },
        { 1, wifi, Last::Never, true, false, false },
        { 2, wifi, Last::Never, false, true, false },
        { 3, wifi, Last::Never, true, false, false },
        { 3, wifi, Last::Yesterday, true, false, false },
        { 3, wifi, Last::Today, false, false, false },
        { 4, wifi, Last::Never, true, false, true },
        { 4, cellular, Last::Never, false, false, false },
        { 0, cellular, Last::Never, true, false, true },
        { 6, wifi, Last::Never, true, true, true },
        { 6, wifi, Last::SecondsAgo89, false, false, false },
        { 6, wifi, Last::SecondsAgo91, true, false, true },
        { 1, none, Last::Never, false, false, false },
        { 6, none, Last::Never, false, false, false },
    };
    for (const auto& c : cases) {
        // Must come before the switch: a post date or time left by one row would otherwise decide
        // the next.
        analytics_test::clearDefaults();
        setAccess(c.access);
        CVStatsApp::storeReportPolicy(c.policy);
        auto& defaults = ns::UserDefaults::standard();
        double now = clock().now();
        switch (c.last) {
        case Last::Never:
            break;
        case Last::Today:
            defaults.setObject(CVANUtil::dateString(), CVStatsInternal::kLastPostDateKey);
            break;
        case Last::Yesterday:
            // A fixed text, unlike the computed date of the Today case, so it means yesterday only
            // while the test clock stands on 2023-11-14.
            defaults.setObject("2023-11-13", CVStatsInternal::kLastPostDateKey);
            break;
        case Last::SecondsAgo89:
            // With the interval of 90 set below, 89 seconds is one short and every job is refused;
            // 91 is one over, and the launch and event jobs commit.
            defaults.setDouble(now - 89, CVStatsInternal::kLastPostIntervalKey);
            break;
        case Last::SecondsAgo91:
            defaults.setDouble(now - 91, CVStatsInternal::kLastPostIntervalKey);
            break;
        }
        CVStatsApp::shared().setLogSendInterval(90);
        // The loop variable must stay a reference into the array, since its address minus the
        // array's start gives the zero-based row number.
        std::string what = "policy " + std::to_string(c.policy) + " case " + std::to_string(&c - cases);
        EXPECT_EQ(CVStatsJob::shouldCommitJob(CVStatsJob::kLaunchJob), c.launch) << what;
        EXPECT_EQ(CVStatsJob::shouldCommitJob(CVStatsJob::kTerminateJob), c.terminate) << what;
        EXPECT_EQ(CVStatsJob::shouldCommitJob(CVStatsJob::kEventJob), c.event) << what;
    }
}

TEST_F(CVStatsJobTest, BackgroundPolicySendsOnlyTheSessionEnd)
{
    CVStatsApp::shared().setReportPolicy(7);
    setAccess({});  // even without a network the session end commits
    auto& store = CVStatsInternal::shared();
    // In the foreground policy 7 refuses all three job numbers. Only the background flag set next
    // changes the answer.
    for (int job : { 0, 1, 2 })
        EXPECT_FALSE(CVStatsJob::shouldCommitJob(job)) << job;
    store.setAppInBackground(true);
    EXPECT_TRUE(CVStatsJob::shouldCommitJob(CVStatsJob::kTerminateJob));
    // The background flag is still set here, so the refusal shows that being killed outweighs it.
    store.setAppBeKilling(true);
    EXPECT_FALSE(CVStatsJob::shouldCommitJob(CVStatsJob::kTerminateJob));
}

TEST_F(CVStatsJobTest, EventJobCommitsAnUploadOnlyWhenAllowed)
{
    CVStatsApp::storeReportPolicy(0);
    // Policy 0 allows event jobs and one event is waiting, so the launch flag alone separates the
    // first attempt, which uploads nothing, from the second, which uploads once.
    auto event = std::make_shared<CVANEvent>();
    event->setEvent_id("e");
    CVStatsInternal::shared().addEvent(event);
    CVStatsInternal::shared().setLaunchHasBegan(false);
    CVStatsJob::preparePerformJob(CVStatsJob::kEventJob);
    EXPECT_TRUE(bodies().empty());  // no launch yet
    CVStatsInternal::shared().setLaunchHasBegan(true);
    CVStatsJob::preparePerformJob(CVStatsJob::kEventJob);
    EXPECT_EQ(bodies().size(), 1u);
    CVStatsJob::preparePerformJob(CVStatsJob::kEventJob);
    EXPECT_EQ(bodies().size(), 1u);  // one job at a time
}
