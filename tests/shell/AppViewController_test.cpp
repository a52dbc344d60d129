// The base screen: background, the busy overlay and its window.
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "shell/AppViewController.h"
#include "shell/SVWaitingView.h"

#include <gtest/gtest.h>

namespace {

class AppViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ui::Application::resetShared(); }
    void TearDown() override { ui::Application::resetShared(); }
};

}  // namespace

TEST_F(AppViewControllerTest, LoadedScreenHasTheGreyBackgroundAndAHiddenOverlayOnTop)
{
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    window->makeKeyAndVisible();
    auto screen = std::make_shared<AppViewController>();
    auto root = screen->view();

    EXPECT_EQ(root->backgroundColor(), cg::Color::fromRGB255(239, 239, 244));
    auto overlay = screen->appWaiting();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), root.get()) << "moved from the window into the screen's view";
    EXPECT_EQ(root->subviews().back(), overlay);
    EXPECT_EQ(overlay->frame(), window->frame());
    EXPECT_EQ(overlay->backgroundColor(), cg::Color(0.2, 0.2, 0.2, 0.5));
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->loading()->center(), (ui::Point { 160, 200 }));
    EXPECT_EQ(overlay->loading()->style(), ui::ActivityIndicatorView::Style::WhiteLarge);
}

TEST_F(AppViewControllerTest, OverlayShowsAndHidesAnyNumberOfTimes)
{
    auto screen = std::make_shared<AppViewController>();
    screen->appStartAnim();  // before the view exists: nothing to show
    screen->view();
    auto overlay = screen->appWaiting();

    screen->appStopAnim();
    EXPECT_TRUE(overlay->isHidden()) << "stop before any start leaves it hidden";
    EXPECT_FALSE(overlay->loading()->isAnimating());

    for (int round = 0; round < 2; ++round) {
        screen->appStartAnim();
        screen->appStartAnim();
        EXPECT_FALSE(overlay->isHidden());
        EXPECT_TRUE(overlay->loading()->isAnimating());
        screen->appStopAnim();
        EXPECT_TRUE(overlay->isHidden());
        EXPECT_FALSE(overlay->loading()->isAnimating());
    }
}

TEST_F(AppViewControllerTest, OverlayWithoutAnyWindowHasAZeroFrame)
{
    auto screen = std::make_shared<AppViewController>();
    screen->view();
    EXPECT_EQ(screen->appWaiting()->frame(), ui::Rect {});
}
