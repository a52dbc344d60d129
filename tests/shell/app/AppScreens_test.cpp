// The start-up's screens: the home grid opens the calendar (new on every
// visit) and the news list stand-in; the strategy and account-opening tabs
// are their web pages.
#include "shell/app/AppScreens.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "quotes/HomeView.h"
#include "quotes/QVCalendarView.h"
#include "quotes/QVNewsView.h"
#include "shell/AppServices.h"
#include "shell/web/EMViewKaihu.h"
#include "shell/web/EMViewYuyuekaihu.h"
#include "tests/fakes/FakeMobileSite.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/standins/PlaceholderScreen.h"
#include "tests/support/standins/StandInServices.h"

#include <gtest/gtest.h>

TEST(AppScreensTest, TheHomeGridOpensTheBuiltScreensAndTheTabsAreTheirPages)
{
    ns::ScopedVirtualClock clock;
    // The calendar loads its day from the mobile site; a failed load (or the
    // home strip's, which the reachable host starts) would put a network
    // alert over the grid whenever it landed.
    fakes::FakeMobileSite mobile;
    ns::Configuration::shared().set("mobileSite.baseUrl", mobile.url(""));
    ns::Configuration::shared().set("home.reachabilityHost", "");
    StandInServices::installMissing(AppServices::shared());
    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    auto home = std::dynamic_pointer_cast<HomeView>(AppScreens::makeHomeView());
    ASSERT_TRUE(home);
    auto navigation = std::make_shared<ui::NavigationController>(home);
    navigation->setNavigationBarHidden(true);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto open = [&](const char* outlet) {
        auto button = home->gridButton(outlet);
        EXPECT_TRUE(button && ui::testing::tap(*button)) << outlet;
        ns::RunLoop::main().advance(1);
        // What the screen loads lands while it is on top.
        EXPECT_TRUE(testsupport::waitUntilIdle()) << outlet;
        auto top = navigation->topViewController();
        navigation->popToRootViewController(false);
        return top;
    };
    auto calendar = open("butcal");
    EXPECT_TRUE(std::dynamic_pointer_cast<QVCalendarView>(calendar));
    EXPECT_NE(open("butcal"), calendar);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVNewsView>(open("but_3")));

    auto strategy = std::dynamic_pointer_cast<EMViewKaihu>(AppScreens::makeStrategyView());
    ASSERT_TRUE(strategy);
    EXPECT_EQ(strategy->flag(), EMViewKaihu::kStrategyPage);
    EXPECT_TRUE(std::dynamic_pointer_cast<EMViewYuyuekaihu>(AppScreens::makeAccountOpeningView()));

    window->setRootViewController(nullptr);
    AppServices::resetShared();
    ns::RunLoop::main().reset();
    ns::Configuration::shared().reload();
}
