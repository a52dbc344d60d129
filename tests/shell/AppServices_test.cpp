// The analytics wrapper and the service registry with its stand-ins.
#include "platform/foundation/Log.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "shell/AccountScreens.h"
#include "shell/AppCorvane.h"
#include "shell/AppServices.h"
#include "shell/TradingScreens.h"
#include "tests/support/standins/PlaceholderAccountScreens.h"
#include "tests/support/standins/PlaceholderScreen.h"
#include "tests/support/standins/RecordingStats.h"
#include "tests/support/standins/StandInServices.h"

#include <gtest/gtest.h>

namespace {

class AppServicesTest : public ::testing::Test {
protected:
    void SetUp() override { AppServices::resetShared(); }
    void TearDown() override { AppServices::resetShared(); }
};

}  // namespace

TEST_F(AppServicesTest, AnalyticsWrapperReportsPagesAndEventsToTheInstalledService)
{
    auto stats = std::make_shared<RecordingStats>();
    AppServices::shared().setStats(stats);

    AppCorvane::beginLogPageView("Market");
    AppCorvane::endLogPageView("Market");
    AppCorvane::event("H_NEWS");
    AppCorvane::marketEvent("SGE");
    AppCorvane::marketEvent("CUSTOM");

    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& call : stats->calls.calls())
        got.emplace_back(call.name, call.args.at(0));
    // Page names pass through unchanged, while marketEvent puts "M_MARKET_" before the exchange
    // code, so "SGE" arrives as "M_MARKET_SGE".
    EXPECT_EQ(got, (decltype(got) { { "beginLogPageView", "Market" }, { "endLogPageView", "Market" },
                       { "event", "H_NEWS" }, { "event", "M_MARKET_SGE" }, { "event", "M_MARKET_CUSTOM" } }));
}

TEST_F(AppServicesTest, WithoutAnAnalyticsServiceTheCallIsLoggedNotLost)
{
    ns::LogCapture capture;
    AppCorvane::event("M_MARKET_SGE");
    EXPECT_TRUE(capture.contains(" no analytics service: event M_MARKET_SGE"));
}

TEST_F(AppServicesTest, StandInsFillOnlyTheEmptySlots)
{
    auto stats = std::make_shared<RecordingStats>();
    AppServices::shared().setStats(stats);
    StandInServices::installMissing(AppServices::shared());

    auto& services = AppServices::shared();
    // Compares pointers: the very service set above is still in place, not another of the same
    // type.
    EXPECT_EQ(services.stats(), stats);
    EXPECT_TRUE(services.push() && services.sharing() && services.accountScreens() && services.tradingScreens()
        && services.priceWarnings());
}

TEST_F(AppServicesTest, StandInScreensArePlaceholdersNamedAfterTheScreen)
{
    StandInServices::installMissing(AppServices::shared());
    auto& services = AppServices::shared();
    // Filling this array is what calls the screen factories, from top to bottom. The order of the
    // recorded names checked below comes from here.
    struct Case {
        std::shared_ptr<ui::ViewController> screen;
        std::string name;
    } cases[] = {
        { services.accountScreens()->loginScreen(true), "M0001MainView" },
        { services.accountScreens()->registerScreen("注册"), "M0001RegisterView" },
        { services.accountScreens()->priceWarningEditor({ "黄金", "SGE", "AUTD", "300.10", "+1.0", "+0.3%" }),
            "M1004PriceWarning" },
        { services.accountScreens()->pushSettingScreen(), "PushSetting" },
        { services.tradingScreens()->tradeMainView(), "QVTradeMainView" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.screen->title(), c.name);
        EXPECT_TRUE(ui::testing::findByText(c.screen->view(), c.name)) << c.name;
    }
    // The cast holds because SetUp() emptied the slot and installMissing() then put the
    // placeholder there.
    auto& account = static_cast<PlaceholderAccountScreens&>(*services.accountScreens());
    // Four names for five screens: the trading screen comes from another service and is not
    // recorded here.
    EXPECT_EQ(account.calls.names(),
        (std::vector<std::string> { "M0001MainView", "M0001RegisterView", "M1004PriceWarning", "PushSetting" }));
    // The arguments keep the order of the editor's fields: 0 is the name, 1 the exchange, 2 the
    // code.
    EXPECT_EQ(account.calls.last("M1004PriceWarning")->args.at(2), "AUTD");
}
