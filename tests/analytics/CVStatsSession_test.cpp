// Sessions, page views and uploads end to end against the fake collector,
// the send decision of every policy, and what failed uploads leave behind.
#include "AnalyticsTestSupport.h"

#include "analytics/CVEnvelope.h"
#include "analytics/CVStats.h"
#include "analytics/CVTActivateMsg.h"
#include "analytics/CVTEvent.h"
#include "analytics/CVTInstantMsg.h"
#include "analytics/CVTLocation.h"
#include "analytics/CVTPage.h"
#include "analytics/CVTSession.h"
#include "analytics/CVTUALogEntry.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "tests/fakes/FakeAnalyticsCollector.h"

#include <csignal>
#include <map>
#include <set>

using analytics_test::AnalyticsTest;
using fakes::FakeAnalyticsCollector;

namespace {

class CVStatsSessionTest : public AnalyticsTest {
protected:
    void SetUp() override
    {
        AnalyticsTest::SetUp();
        CVStatsJob::setSender(nullptr);  // the real worker posts
        useEndpoints(m_primary, m_fallback);
    }
    void TearDown() override
    {
        waitForUploads();
        ns::Configuration::shared().reload();
        AnalyticsTest::TearDown();
    }
    void useEndpoints(FakeAnalyticsCollector& primary, FakeAnalyticsCollector& fallback)
    {
        ns::Configuration::shared().set("analytics.logUrls", ns::Value::array({ primary.logUrl(), fallback.logUrl() }));
    }
    static void post(const char* name) { ns::NotificationCenter::defaultCenter().post(name); }
    static void becomeActive()
    {
        post(ui::Application::kDidBecomeActiveNotification);
        CVStatsSession::shared().drain();
        waitForUploads();
    }
    static void resignActive()
    {
        post(ui::Application::kWillResignActiveNotification);
        waitForUploads();
    }
    static void waitForUploads() { CVStatsInternal::shared().sendLogQueue()->sync([] {}); }
    static long long defaultsInteger(const char* key) { return ns::UserDefaults::standard().integerForKey(key); }

    FakeAnalyticsCollector m_primary { kAppKey };
    FakeAnalyticsCollector m_fallback { kAppKey };
};

}  // namespace

TEST_F(CVStatsSessionTest, SessionEndUploadsUnderTheBackgroundPolicy)
{
    CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
    becomeActive();
    EXPECT_TRUE(m_primary.uploads().empty());  // policy 7 never sends a launch
    CVStats::beginLogPageView("Market");
    clock().advance(3.4);
    CVStats::endLogPageView("Market");
    CVStats::event("buy");
    CVStats::beginLogPageView("Short");
    clock().advance(0.9);
    CVStats::endLogPageView("Short");  // under a second: not recorded
    clock().advance(10);
    resignActive();

    auto uploads = m_primary.uploads();
    ASSERT_EQ(uploads.size(), 1u) << m_primary.lastProblem();
    EXPECT_TRUE(m_fallback.uploads().empty());
    const auto& entry = *uploads[0].decoded.entry;
    ASSERT_EQ(entry.sessions()->size(), 1u);
    auto session = entry.sessions()->at(0);
    EXPECT_EQ(session->duration(), 14000);
    ASSERT_EQ(session->pages()->size(), 1u);
    EXPECT_EQ(*session->pages()->at(0)->page_name(), "Market");
    EXPECT_EQ(session->pages()->at(0)->duration(), 3000);
    EXPECT_EQ(*entry.instant_msgs()->at(0)->events()->at(0)->name(), "buy");
    EXPECT_TRUE(entry.activate_msgIsSet());

    // Accepted: records gone (also from the cache), serial advanced, the
    // activation message stored, the counters kept.
    EXPECT_FALSE(CVStatsInternal::shared().hasJob());
    EXPECT_FALSE(std::filesystem::exists(CVStatsInternal::shared().cacheFile()));
    EXPECT_FALSE(std::filesystem::exists(CVStatsEnvelope::shared().envelopeFile()));
    EXPECT_EQ(defaultsInteger("cvSerialNum"), 2);
    EXPECT_EQ(defaultsInteger("cvActivateMsg"), entry.activate_msg()->ts());
    EXPECT_EQ(defaultsInteger("cvSuccessfulRequests"), 1);

    // The next session has a new id and sends no activation message.
    becomeActive();
    CVStats::event("sell");
    resignActive();
    uploads = m_primary.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    const auto& next = *uploads[1].decoded.entry;
    EXPECT_FALSE(next.activate_msgIsSet());
    EXPECT_NE(*next.sessions()->at(0)->id(), *session->id());
    EXPECT_EQ(uploads[1].decoded.envelope->serial_num(), 2);
    EXPECT_EQ(*uploads[1].decoded.envelope->signature(), *uploads[0].decoded.envelope->signature());
}

TEST_F(CVStatsSessionTest, SessionsOverTwoHoursReportOneHour)
{
    struct Row {
        double seconds;
        std::int64_t reportedMs;
    };
    const Row rows[] = { { 7200, 7200000 }, { 7201, 3600000 }, { 7199.9, 7199000 } };
    CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
    for (const Row& row : rows) {
        becomeActive();
        clock().advance(row.seconds);
        resignActive();
        ASSERT_FALSE(m_primary.uploads().empty());
        EXPECT_EQ(m_primary.uploads().back().decoded.entry->sessions()->at(0)->duration(), row.reportedMs) << row.seconds;
    }
}

TEST_F(CVStatsSessionTest, ALocationTravelsWithTheNextSessionEndOnly)
{
    CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
    CVStats::setLogEnabled(true);
    becomeActive();
    CVStats::setLatitude(31.23, 121.47);
    for (auto [latitude, longitude] : { std::pair { 0.0, 121.0 }, std::pair { 31.0, 0.0 } }) {
        ns::LogCapture captured;
        CVStats::setLatitude(latitude, longitude);  // refused: the earlier location stays
        EXPECT_TRUE(captured.contains("Latitude or longitude may be wrong.")) << latitude << " " << longitude;
    }
    CVStats::setLocation(std::nullopt);
    resignActive();
    becomeActive();  // a session with no location set
    resignActive();
    becomeActive();
    CVStats::setLocation(CVStatsLocation::Coordinate { 22.54, 114.06 });
    resignActive();

    auto uploads = m_primary.uploads();
    ASSERT_EQ(uploads.size(), 3u) << m_primary.lastProblem();
    auto locations = [&](std::size_t upload) { return uploads[upload].decoded.entry->sessions()->at(0)->locations(); };
    ASSERT_TRUE(locations(0) && locations(0)->size() == 1u);
    EXPECT_EQ(locations(0)->at(0)->lat(), 31.23);
    EXPECT_EQ(locations(0)->at(0)->lng(), 121.47);
    EXPECT_GT(locations(0)->at(0)->ts(), 0);
    EXPECT_FALSE(locations(1) && !locations(1)->empty());
    ASSERT_TRUE(locations(2) && locations(2)->size() == 1u);
    EXPECT_EQ(locations(2)->at(0)->lat(), 22.54);
}

TEST_F(CVStatsSessionTest, FailedUploadsKeepEveryRecord)
{
    using Mode = FakeAnalyticsCollector::Mode;
    struct Case {
        Mode mode;
        const char* what;
        bool refused;  // a readable answer that is not an acceptance
    };
    const Case cases[] = {
        { Mode::Refuse, "refusal", true },   { Mode::Garbage, "garbage", true }, { Mode::ServerError, "500", false },
        { Mode::Empty, "empty answer", false }, { Mode::Cut, "cut connection", false },
    };
    for (const auto& c : cases) {
        waitForUploads();
        analytics_test::clearDefaults();
        std::error_code ignored;
        std::filesystem::remove_all(ns::AppHome::cachesDirectory(), ignored);
        restartProcess();
        FakeAnalyticsCollector primary(kAppKey);
        FakeAnalyticsCollector fallback(kAppKey);
        primary.setMode(c.mode);
        fallback.setMode(c.mode);
        useEndpoints(primary, fallback);
        CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
        becomeActive();
        CVStats::event("kept");
        resignActive();

        auto sentPrimary = primary.uploads();
        auto sentFallback = fallback.uploads();
        ASSERT_EQ(sentPrimary.size(), 1u) << c.what;
        ASSERT_EQ(sentFallback.size(), 1u) << c.what;
        EXPECT_EQ(sentFallback[0].body, sentPrimary[0].body) << c.what;  // the same bytes
        EXPECT_EQ(defaultsInteger("cvFailedRequests"), 2) << c.what;
        EXPECT_EQ(defaultsInteger("cvSerialNum"), c.refused ? 3 : 1) << c.what;
        EXPECT_EQ(std::filesystem::exists(CVStatsEnvelope::shared().envelopeFile()), !c.refused) << c.what;

        // Nothing lost: the next run finds the event in the cache.
        restartProcess();
        CVStatsInternal::shared().loadCache();
        EXPECT_EQ(CVStatsInternal::shared().snapshot().events.size(), 1u) << c.what;
        restartProcess();
    }
}

TEST_F(CVStatsSessionTest, PrimaryFailureFallsBackWithTheSameBytes)
{
    m_primary.setMode(FakeAnalyticsCollector::Mode::ServerError);
    CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
    becomeActive();
    CVStats::event("e");
    resignActive();
    ASSERT_EQ(m_fallback.uploads().size(), 1u);
    EXPECT_EQ(m_fallback.uploads()[0].body, m_primary.uploads()[0].body);
    EXPECT_EQ(defaultsInteger("cvFailedRequests"), 1);
    EXPECT_EQ(defaultsInteger("cvSuccessfulRequests"), 1);
    EXPECT_FALSE(CVStatsInternal::shared().hasJob());
}

TEST_F(CVStatsSessionTest, RefusalKeepsTheRecordsUnderEveryPolicy)
{
    // Under the session-end policy 2 as well, a refused upload leaves its
    // records for the next one.
    m_primary.setMode(FakeAnalyticsCollector::Mode::Refuse);
    m_fallback.setMode(FakeAnalyticsCollector::Mode::Refuse);
    CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
    CVStatsApp::storeReportPolicy(2);
    becomeActive();
    CVStats::event("kept");
    resignActive();
    ASSERT_EQ(m_primary.uploads().size(), 1u);
    m_primary.setMode(FakeAnalyticsCollector::Mode::Accept);
    becomeActive();
    resignActive();
    auto uploads = m_primary.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    const auto& messages = *uploads[1].decoded.entry->instant_msgs();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(*messages[0]->events()->at(0)->name(), "kept");
    EXPECT_EQ(uploads[1].decoded.entry->sessions()->size(), 2u);
}

namespace {

// The event names of every accepted upload, with how often each arrived.
std::map<std::string, int> deliveredEvents(const FakeAnalyticsCollector& collector)
{
    std::map<std::string, int> seen;
    for (const auto& upload : collector.accepted()) {
        const auto& messages = upload.decoded.entry->instant_msgs();
        for (const auto& message : messages.value_or(std::vector<std::shared_ptr<CVTInstantMsg>> {})) {
            for (const auto& event : message->events().value_or(std::vector<std::shared_ptr<CVTEvent>> {}))
                ++seen[event->name().value_or("")];
        }
    }
    return seen;
}

// What the accepted uploads say of the installation: its signatures, the
// serial numbers of its envelopes (how many carried each) and how many
// carried the activation.
struct Installation {
    std::set<std::string> signatures;
    std::map<int, int> serials;
    int activations { 0 };
};

Installation installationOf(const FakeAnalyticsCollector& collector)
{
    Installation seen;
    for (const auto& upload : collector.accepted()) {
        seen.signatures.insert(upload.decoded.envelope->signature().value_or(""));
        ++seen.serials[upload.decoded.envelope->serial_num()];
        seen.activations += upload.decoded.entry->activate_msgIsSet() ? 1 : 0;
    }
    return seen;
}

}  // namespace

// Runs of the program, each a process of its own: it starts (the launch sends
// what an earlier run left), records two events, saves, ends its session
// (an upload) and terminates. Run n is killed at the n-th step of that path,
// until a run gets through; two whole runs follow. Every event that a run
// saved reaches the collector exactly once, and no event arrives twice. The
// analytics' own state outlives every kill as well: one signature for good,
// a serial number never given to two envelopes, the activation sent once.
TEST_F(CVStatsSessionTest, KillAtEachStepOfTheUploadPathDeliversEveryRecordOnce)
{
    std::set<std::string> saved;
    int run = 0;
    auto runChild = [&](int killAt) {
        ++run;
        std::string prefix = "run" + std::to_string(run);
        auto marker = ns::AppHome::temporaryDirectory() / prefix;
        int status = analytics_test::ChildRun::run("CVStatsSessionChild.StartRecordEndTerminate", killAt,
            { { "URL", m_primary.logUrl() }, { "EVENTS", prefix },
                { "CLOCK", std::to_string(1700000000 + 100 * run) } });
        // The child writes the marker once its events are saved.
        if (std::filesystem::exists(marker)) {
            saved.insert(prefix + "-quote");
            saved.insert(prefix + "-buy");
        }
        return status;
    };
    int killAt = 1;
    for (; killAt < 100; ++killAt) {
        int status = runChild(killAt);
        if (status == 0)
            break;
        ASSERT_EQ(status, 128 + SIGKILL) << "run " << run;
    }
    EXPECT_GT(killAt, 10) << "the upload path has too few steps to have been tested";
    ASSERT_EQ(runChild(0), 0);
    ASSERT_EQ(runChild(0), 0);

    auto seen = deliveredEvents(m_primary);
    for (const auto& name : saved)
        EXPECT_EQ(seen[name], 1) << name << " of the saved events";
    for (const auto& [name, count] : seen) {
        EXPECT_EQ(count, 1) << name;
        EXPECT_TRUE(name.starts_with("run")) << name;
    }
    EXPECT_GE(saved.size(), 2u * static_cast<std::size_t>(run - killAt));

    auto installation = installationOf(m_primary);
    EXPECT_EQ(installation.signatures.size(), 1u);
    for (const auto& [serial, envelopes] : installation.serials)
        EXPECT_EQ(envelopes, 1) << "serial number " << serial;
    EXPECT_EQ(installation.activations, 1);
}

TEST(CVStatsSessionChild, StartRecordEndTerminate)
{
    if (!analytics_test::ChildRun::enter())
        GTEST_SKIP() << "runs only as a child of a kill-point test";
    using analytics_test::ChildRun;
    ns::ScopedVirtualClock clock(std::stod(ChildRun::value("CLOCK")));
    ns::Configuration::shared().set("analytics.logUrls", ns::Value::array({ ChildRun::value("URL") }));
    auto& center = ns::NotificationCenter::defaultCenter();
    auto waitForUploads = [] { CVStatsInternal::shared().sendLogQueue()->sync([] {}); };
    CVStats::startWithAppkey("4d2a91c07be35f18a06c2e94", 7, std::nullopt);
    center.post(ui::Application::kDidBecomeActiveNotification);
    CVStatsSession::shared().drain();
    waitForUploads();
    auto prefix = ChildRun::value("EVENTS");
    CVStats::event(prefix + "-quote");
    clock.clock().advance(2);
    CVStats::event(prefix + "-buy");
    CVStatsInternal::shared().saveCacheFile();
    ns::Files::writeAtomically(ns::AppHome::temporaryDirectory() / prefix, "saved");
    clock.clock().advance(10);
    center.post(ui::Application::kWillResignActiveNotification);
    waitForUploads();
    center.post(ui::Application::kWillTerminateNotification);
    EXPECT_TRUE(CVStats::waitForUploads(60));
}

// Events made before the first launch record (before the session starts, or
// while it starts) are in one list and go once.
TEST_F(CVStatsSessionTest, EventsBeforeTheFirstLaunchAreSentOnce)
{
    CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
    CVStats::event("before start");
    post(ui::Application::kDidBecomeActiveNotification);
    CVStats::event("while starting");
    CVStatsSession::shared().drain();
    resignActive();
    becomeActive();
    CVStats::event("next session");
    resignActive();
    EXPECT_EQ(deliveredEvents(m_primary),
        (std::map<std::string, int> { { "before start", 1 }, { "while starting", 1 }, { "next session", 1 } }));
}

// The session end's save (one task at a time) and each upload hold a
// background task; only the end of the background allowance finishes them.
TEST_F(CVStatsSessionTest, TheSessionEndHoldsBackgroundTasksUntilTheAllowanceRunsOut)
{
    ui::Application::resetShared();
    auto& app = ui::Application::shared();
    auto& store = CVStatsInternal::shared();
    CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
    app.becomeActive();
    CVStatsSession::shared().drain();
    CVStats::event("buy");
    app.enterBackground();
    waitForUploads();
    ASSERT_EQ(m_primary.uploads().size(), 1u) << m_primary.lastProblem();
    auto saving = store.backgroundTaskIdentifier();
    EXPECT_NE(saving, ui::kBackgroundTaskInvalid);
    EXPECT_EQ(app.liveBackgroundTaskCount(), 2u) << "the save's and the upload's";

    becomeActive();
    CVStats::event("sell");
    resignActive();
    ASSERT_EQ(m_primary.uploads().size(), 2u);
    EXPECT_EQ(store.backgroundTaskIdentifier(), saving);
    EXPECT_EQ(app.liveBackgroundTaskCount(), 3u);

    ns::RunLoop::main().advance(ui::Application::backgroundTaskAllowance());
    EXPECT_EQ(app.liveBackgroundTaskCount(), 0u);
    EXPECT_EQ(store.backgroundTaskIdentifier(), ui::kBackgroundTaskInvalid);
    ui::Application::resetShared();
}
