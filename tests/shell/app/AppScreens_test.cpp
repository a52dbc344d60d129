// Until the home grid exists, the home tab's placeholder opens the built
// screens: the live flash (kept and pushed again) and the calendar (new on
// every visit).
#include "shell/app/AppScreens.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "quotes/M1005MainView.h"
#include "quotes/M1005Udp.h"
#include "quotes/QVCalendarView.h"
#include "shell/AppServices.h"
#include "shell/standins/StandInServices.h"

#include <gtest/gtest.h>

TEST(AppScreensTest, TheHomePlaceholderOpensTheLiveFlashAndTheCalendar)
{
    ns::ScopedVirtualClock clock;
    StandInServices::installMissing(AppServices::shared());
    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    auto navigation = std::make_shared<ui::NavigationController>(AppScreens::makeHomeView());
    navigation->setNavigationBarHidden(true);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto open = [&](const char* title) {
        auto home = navigation->viewControllers().front();
        auto button = ui::testing::findByText(home->view(), title);
        EXPECT_TRUE(button && ui::testing::tap(*button)) << title;
        ns::RunLoop::main().advance(1);
        auto top = navigation->topViewController();
        navigation->popToRootViewController(false);
        return top;
    };
    auto live = open("直播");
    EXPECT_TRUE(std::dynamic_pointer_cast<M1005MainView>(live));
    EXPECT_EQ(open("直播"), live);
    auto calendar = open("财经日历");
    EXPECT_TRUE(std::dynamic_pointer_cast<QVCalendarView>(calendar));
    EXPECT_NE(open("财经日历"), calendar);

    window->setRootViewController(nullptr);
    M1005Udp::resetUdpManager();
    AppServices::resetShared();
    ns::RunLoop::main().reset();
}
