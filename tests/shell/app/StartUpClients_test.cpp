// The start-up as the program runs it, with no recorder installed before:
// every service slot holds the real client, whose peers are the fakes here.
// In a file of its own: the real clients keep process-wide state.
#include "community/CommunityAccountScreens.h"
#include "community/M1004PriceSharedata.h"
#include "platform/foundation/Configuration.h"
#include "shell/AppServices.h"
#include "shell/app/AppDelegate.h"
#include "shell/app/BrenmoorApp.h"
#include "shell/app/PushClientService.h"
#include "shell/app/SharingClientService.h"
#include "shell/app/StatsClientService.h"
#include "tests/fakes/FakeAnalyticsCollector.h"
#include "tests/fakes/FakePushService.h"
#include "tests/fakes/FakeSharingServer.h"
#include "tests/shell/app/AppSharedReset.h"
#include "tests/shell/app/StartUpPeers.h"
#include "tests/support/MainLoopTest.h"
#include "trading/QVTradeScreens.h"

#include <gtest/gtest.h>

namespace {

// Brings the program up through startBrenmoorApp against local fakes and checks by type which
// client each of six service slots holds. The fakes are members, so they exist before SetUp writes
// their addresses into the process-wide configuration, where the start-up in the test body then
// finds them. TearDown lets pending work finish, releases the app, resets the shared state and
// reloads the configuration, in that order, because the shared state and the configuration outlive
// a single test.
class StartUpClientsTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        apptest::sendStartUpTo(quotes, live, data, mobile);
        auto& settings = ns::Configuration::shared();
        settings.set("push.baseUrl", push.url(""));
        settings.set("sharing.baseUrl", sharing.url("/"));
        settings.set("analytics.logUrls", ns::Value::array({ analytics.logUrl() }));
        settings.set("analytics.onlineConfigUrls", ns::Value::array({ analytics.url("/check_config_update") }));
        settings.set("analytics.updateUrls", ns::Value::array({ analytics.url("/api/check_app_update") }));
        settings.set("analytics.adUrl", analytics.url("/api/get_ad_url"));
        apptest::resetAppShared();
    }

    void TearDown() override
    {
        // A timeout here is recorded as a failure but does not return, so the release and the
        // resets below still run.
        EXPECT_TRUE(testsupport::waitUntilIdle());
        app.reset();
        apptest::resetAppShared();
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
    }

    fakes::FakeUdpQuoteServer quotes { 0 };
    fakes::FakeLiveFlashServer live { 0 };
    fakes::FakeDataServer data;
    fakes::FakeMobileSite mobile;
    // Member initialisers run before SetUp, so the key is read from the configuration before this
    // test changes it.
    fakes::FakeAnalyticsCollector analytics { ns::Configuration::shared().string("app.appKey") };
    fakes::FakePushService push { ns::Configuration::shared().string("app.appKey") };
    fakes::FakeSharingServer sharing { ns::Configuration::shared().string("app.appKey"),
        ns::Configuration::shared().string("sharing.envelopeIV") };
    // Declared last, so if it still held the app when the fixture is destroyed, the app would go
    // before the fakes.
    std::shared_ptr<AppDelegate> app;
};

}  // namespace

TEST_F(StartUpClientsTest, EveryServiceSlotHoldsItsRealClient)
{
    app = startBrenmoorApp();
    ASSERT_TRUE(app);
    auto& services = AppServices::shared();
    // The cast gives null both for an empty slot and for a client of another type, so one check
    // proves presence and type together.
    EXPECT_TRUE(std::dynamic_pointer_cast<StatsClientService>(services.stats()));
    EXPECT_TRUE(std::dynamic_pointer_cast<PushClientService>(services.push()));
    EXPECT_TRUE(std::dynamic_pointer_cast<SharingClientService>(services.sharing()));
    EXPECT_TRUE(std::dynamic_pointer_cast<CommunityAccountScreens>(services.accountScreens()));
    EXPECT_TRUE(std::dynamic_pointer_cast<QVTradeScreens>(services.tradingScreens()));
    EXPECT_TRUE(std::dynamic_pointer_cast<M1004PriceSharedata>(services.priceWarnings()));
}
