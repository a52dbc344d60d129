// Online configuration and the update check against the fake collector.
#include "AnalyticsTestSupport.h"

#include "analytics/CVStats.h"
#include "analytics/CVStatsCheckUpdate.h"
#include "analytics/CVStatsOnlineConfig.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/fakes/FakeAnalyticsCollector.h"
#include "tests/support/MainLoopTest.h"

using analytics_test::AnalyticsTest;
using fakes::FakeAnalyticsCollector;

namespace {

// Points the configuration, advertising and update requests at a local fake collector, so each
// test sets an answer, makes the call, waits for the queue and then checks both the form received
// and the state kept.
class OnlineConfigTest : public AnalyticsTest {
protected:
    void SetUp() override
    {
        AnalyticsTest::SetUp();
        // The shared objects live as long as the process, so both are dropped before a test as
        // well as after it; otherwise parameters or pending requests would pass from one test to
        // another.
        CVStatsOnlineConfig::resetShared();
        CVStatsCheckUpdate::resetShared();
        auto& settings = ns::Configuration::shared();
        settings.set("analytics.onlineConfigUrls", ns::Value::array({ m_collector.url("/check_config_update") }));
        settings.set("analytics.adUrl", m_collector.url("/api/get_ad_url"));
        settings.set("analytics.updateUrls", ns::Value::array({ m_collector.url("/api/check_app_update") }));
        // The update alert opens only paths that begin with this text. The scheme and the slash
        // after the host are part of the comparison, which the store link test relies on.
        settings.set("analytics.storeUrlPrefix", "https://store.example/app/");
        ui::Dialog::clearShownDialogs();
    }
    void TearDown() override
    {
        // Requests have to finish before the settings are reloaded and the shared objects
        // replaced, or one still running would meet the state of the next test.
        waitForRequests();
        ns::Configuration::shared().reload();
        CVStatsOnlineConfig::resetShared();
        CVStatsCheckUpdate::resetShared();
        AnalyticsTest::TearDown();
    }
    static void waitForRequests()
    {
        // The other queue is concurrent: a barrier runs after what is queued.
        CVStatsInternal::shared().otherQueue()->barrierAsync([] {});
        // A sync block alone could run beside earlier blocks on a concurrent queue. Queued behind
        // the barrier, it returns only once the barrier, and so everything before it, is done.
        CVStatsInternal::shared().otherQueue()->sync([] {});
        EXPECT_TRUE(testsupport::waitUntilIdle());
    }
    // As a member it is destroyed after TearDown has run, so the server is still there for the
    // requests TearDown waits for.
    FakeAnalyticsCollector m_collector { kAppKey };
};

}  // namespace

TEST_F(OnlineConfigTest, AnswerUpdatesPolicyIntervalAndParameters)
{
    m_collector.setOnlineConfig(ns::Value { { "report_policy", 6 },
                                            { "report_interval", 600 },
                                            { "ad_request", 0 },
                                            { "config_update", "Yes" },
                                            { "last_config_time", "2023-11-14 22:13:20" },
                                            { "online_params", { { "banner", "on" }, { "limit", 5 } } } });
    CVStats::updateOnlineConfig();
    waitForRequests();
    auto forms = m_collector.formRequests("/check_config_update");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]["type"], "online_config");
    EXPECT_EQ(forms[0]["appkey"], kAppKey);
    // The form is built before the answer arrives, so it carries 1 although the answer says 0.
    EXPECT_EQ(forms[0]["ad_request"], 1);
    // Nothing has been stored yet, and the field is then left out rather than sent empty.
    EXPECT_FALSE(forms[0].contains("last_config_time"));
    EXPECT_EQ(CVStatsApp::shared().reportPolicy(), 6);
    EXPECT_EQ(CVStatsApp::shared().logSendInterval(), 600);
    EXPECT_EQ(CVStats::getConfigParams("banner"), "on");
    // The parameter was the number 5 in the answer, but parameters are read back as text.
    EXPECT_EQ(CVStats::getConfigParams("limit"), "5");
    EXPECT_FALSE(CVStats::getConfigParams("missing"));

    // The next request sends the stored values back; an answer without
    // "config_update" = "Yes" keeps the parameters.
    m_collector.setOnlineConfig(ns::Value { { "online_params", { { "banner", "off" } } }, { "report_interval", 5 } });
    CVStats::updateOnlineConfig();
    waitForRequests();
    forms = m_collector.formRequests("/check_config_update");
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[1]["last_config_time"], "2023-11-14 22:13:20");
    EXPECT_EQ(forms[1]["report_policy"], 6);
    EXPECT_EQ(CVStats::getConfigParams("banner"), "on");
    // The limits act differently: after 600, an answer of 5 is raised to 10, while the 100000 sent
    // next is not cut to some maximum but leaves 10 stored.
    EXPECT_EQ(ns::UserDefaults::standard().integerForKey("corvane_report_interval"), 10);
    m_collector.setOnlineConfig(ns::Value { { "report_interval", 100000 } });
    CVStats::updateOnlineConfig();
    waitForRequests();
    EXPECT_EQ(ns::UserDefaults::standard().integerForKey("corvane_report_interval"), 10);
}

TEST_F(OnlineConfigTest, RequestAskedBeforeStartUpRunsOnceWhenTheKeyArrives)
{
    // Without an application key requests are held back, not dropped. The two configuration calls
    // are remembered as one, and startWithAppkey releases one request of each kind.
    CVStatsApp::shared().setAppid("");
    CVStats::updateOnlineConfig();
    CVStats::updateOnlineConfig();
    CVStats::checkUpdate();
    // Waiting first makes the empty list below mean that nothing was sent, not that nothing has
    // arrived yet.
    waitForRequests();
    EXPECT_TRUE(m_collector.server().requests().empty());
    CVStats::startWithAppkey(kAppKey, 7, std::nullopt);
    waitForRequests();
    EXPECT_EQ(m_collector.formRequests("/check_config_update").size(), 1u);
    EXPECT_EQ(m_collector.formRequests("/api/check_app_update").size(), 1u);
}

TEST_F(OnlineConfigTest, AdvertisingUrl)
{
    m_collector.setOnlineConfig(ns::Value { { "ad_request", 1 } });
    m_collector.setAdAnswer(ns::Value { { "status", 0 }, { "count", 0 }, { "ad_urls", ns::Value::array() } });
    // The call returns the collector's answer directly, so no wait is needed. A count of 0 with an
    // empty list gives an empty text, not an error.
    EXPECT_EQ(CVStats::getAdURL(), "");
    m_collector.setAdAnswer(ns::Value { { "status", 0 }, { "count", 1 }, { "ad_urls", { "http://ads.example/1" } } });
    EXPECT_EQ(CVStats::getAdURL(), "http://ads.example/1");
    auto forms = m_collector.formRequests("/api/get_ad_url");
    // Two calls make two requests: the first answer is not kept for the second.
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0]["protocol_version"], "1");
    EXPECT_FALSE(forms[0].contains("aid"));  // no advertising identifier here
}

TEST_F(OnlineConfigTest, UpdateAlertOpensOnlyStoreLinks)
{
    struct Case {
        const char* path;
        bool opened;
    };
    // Only the first path begins with the configured prefix. The second differs in its scheme, and
    // the third has a dot where the prefix has the slash after "store.example", so a lookalike
    // host does not match.
    const Case cases[] = {
        { "https://store.example/app/id42", true },
        { "http://store.example/app/id42", false },
        { "https://store.example.evil/app/id42", false },
        { "tel://12345", false },
    };
    for (const auto& c : cases) {
        // The wait below ends as soon as any dialog is listed, so one left from the previous row
        // would end it early and be checked in place of this row's.
        ui::Dialog::clearShownDialogs();
        m_collector.setUpdateAnswer(
            ns::Value { { "update", "YES" }, { "version", "2.0" }, { "update_log", "修正" }, { "path", c.path } });
        CVStats::checkUpdate();
        waitForRequests();
        ASSERT_TRUE(ns::RunLoop::main().runUntil([] { return !ui::Dialog::shownDialogs().empty(); }, 5)) << c.path;
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::Dialog::shownDialogs().back());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "有可用的新版本2.0");
        EXPECT_EQ(alert->message(), "修正");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "忽略此版本");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "访问 Store");
        // Opened links add up over the rows, so the check compares growth: one more for the first
        // row, none for the others.
        auto opened = ui::Application::shared().openedURLs().size();
        alert->clickButtonAtIndex(1);
        EXPECT_EQ(ui::Application::shared().openedURLs().size(), opened + (c.opened ? 1 : 0)) << c.path;
    }
}

TEST_F(OnlineConfigTest, NoUpdateStillReachesTheReceiver)
{
    m_collector.setUpdateAnswer(ns::Value { { "update", "NO" } });
    std::optional<ns::Value> received;
    CVStats::checkUpdateWithDelegate([&](const ns::Value& info) { received = info; });
    waitForRequests();
    // The receiver is called through the main loop, so finishing the request is not enough; the
    // loop has to run until the value is there. The callback writes to a local, which this wait
    // keeps alive.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return received.has_value(); }, 5));
    EXPECT_EQ((*received)["update"], "NO");
    // The receiver gets more than the answer set above, which holds only "update".
    EXPECT_EQ((*received)["current_version"], "101");
    EXPECT_TRUE(ui::Dialog::shownDialogs().empty());
}

// A field of the wrong kind is refused as if absent; nothing throws on the
// request queue, where nothing would catch it.
TEST_F(OnlineConfigTest, WrongKindsOfFieldsAreRefused)
{
    // A valid answer first gives every field a known value: 6, 600, "on" and "t1". Against
    // defaults, a refused field could not be told from one that was reset.
    m_collector.setOnlineConfig(ns::Value { { "report_policy", 6 }, { "report_interval", 600 }, { "config_update", "Yes" },
                                            { "last_config_time", "t1" }, { "online_params", { { "banner", "on" } } } });
    CVStats::updateOnlineConfig();
    waitForRequests();
    // The first two rows fail on "config_update", since true and 1 are not the text "Yes", so
    // their parameters are ignored. The third has the right "Yes" but wrong kinds elsewhere, so
    // each field is checked on its own. The last is not an object at all.
    const ns::Value wrongConfigs[] = {
        { { "config_update", true }, { "online_params", { { "banner", "off" } } }, { "last_config_time", "t2" } },
        { { "config_update", 1 }, { "online_params", { { "banner", "off" } } } },
        { { "report_policy", { { "p", 1 } } }, { "report_interval", "soon" }, { "ad_request", ns::Value::array() },
          { "config_update", "Yes" }, { "online_params", "banner=off" }, { "last_config_time", nullptr } },
        ns::Value::array({ 1, 2 }),
    };
    for (const auto& answer : wrongConfigs) {
        m_collector.setOnlineConfig(answer);
        CVStats::updateOnlineConfig();
        waitForRequests();
        EXPECT_EQ(CVStatsApp::shared().reportPolicy(), 6) << answer.dump();
        EXPECT_EQ(CVStatsApp::shared().logSendInterval(), 600) << answer.dump();
        EXPECT_EQ(CVStats::getConfigParams("banner"), "on") << answer.dump();
        EXPECT_EQ(ns::UserDefaults::standard().objectForKey("last_config_time"), "t1") << answer.dump();
        // No answer in this test gives a valid "ad_request", so the key must stay absent; null
        // tells that apart from a stored 0.
        EXPECT_TRUE(ns::UserDefaults::standard().objectForKey("ad_request").is_null()) << answer.dump();
    }

    // An update answer: "update" not the text "YES" offers nothing; texts of
    // another kind read as empty.
    m_collector.setUpdateAnswer(ns::Value { { "update", 1 } });
    CVStats::checkUpdate();
    waitForRequests();
    EXPECT_TRUE(ui::Dialog::shownDialogs().empty());
    m_collector.setUpdateAnswer(
        ns::Value { { "update", "YES" }, { "version", 2.1 }, { "update_log", { "x" } }, { "path", 7 } });
    CVStats::checkUpdate();
    waitForRequests();
    // No clearing is needed before this wait, because the check above has just found the list
    // empty.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([] { return !ui::Dialog::shownDialogs().empty(); }, 5));
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::Dialog::shownDialogs().back());
    ASSERT_TRUE(alert);
    // The version 2.1 is a number, not text, so the title ends where the version would follow.
    EXPECT_EQ(alert->title(), "有可用的新版本");
    EXPECT_EQ(alert->message(), "");
    auto opened = ui::Application::shared().openedURLs().size();
    // The path 7 reads as empty and so lacks the store prefix: the button can be pressed, but no
    // link opens.
    alert->clickButtonAtIndex(1);
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), opened);
}
