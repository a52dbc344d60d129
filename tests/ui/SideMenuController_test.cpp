// The side-menu container: menus shown by code, by a tap and by drags that
// settle (with a bounce after a fling), on a virtual clock.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "tests/support/PngPath.h"
#include "ui/SideMenuController.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

std::shared_ptr<ViewController> screen(Color color)
{
    auto controller = std::make_shared<ViewController>();
    auto view = std::make_shared<View>(Rect { 0, 0, 320, 480 });
    view->setBackgroundColor(color);
    controller->setView(view);
    return controller;
}

class Listener : public SideMenuControllerDelegate {
public:
    std::vector<ViewController*> shown;
    void menuControllerWillShowViewController(SideMenuController&, ViewController& menu) override
    {
        shown.push_back(&menu);
    }
};

// A root that turns when it agrees, noting its view's mask as it is told.
class TurningScreen : public ViewController {
public:
    bool rotates { true };
    std::vector<unsigned> masksWhenTold;
    int turned { 0 };
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const override { return rotates; }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override
    {
        masksWhenTold.push_back(view()->autoresizingMask());
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { ++turned; }
};

class SideMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu->setLeftViewController(left);
        menu->setRightViewController(right);
        menu->setDelegate(listener);
        window->setRootViewController(menu);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        Device::setOrientation(DeviceOrientation::Portrait);
        Application::resetShared();
    }

    View& rootView() { return *menu->rootViewController()->view(); }

    // A horizontal drag from x 100 through the points: the first move slow
    // (the pan begins only below 600 points a second), the others `dt`
    // seconds apart; then the finger lifts.
    void drag(std::vector<double> xs, double dt)
    {
        window->touchDown({ 100, 240 });
        for (double x : xs) {
            ns::RunLoop::main().advance(x == xs.front() ? 0.1 : dt);
            window->touchMove({ x, 240 });
        }
        window->touchUp({ xs.back(), 240 });
    }

    ns::ScopedVirtualClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<ViewController> root = screen(Color::white());
    std::shared_ptr<ViewController> left = screen(Color::fromRGB(0x2b2f36));
    std::shared_ptr<ViewController> right = screen(Color::fromRGB(0x006dbc));
    std::shared_ptr<SideMenuController> menu = std::make_shared<SideMenuController>(root);
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

}  // namespace

TEST_F(SideMenuTest, ShowsMenusAndATapOnTheUncoveredRootCloses)
{
    ASSERT_EQ(rootView().superview(), menu->view().get());
    EXPECT_FALSE(menu->tap()->isEnabled());

    menu->showLeft();
    EXPECT_EQ(rootView().frame().origin.x, 220);
    EXPECT_TRUE(menu->isShowingLeftView());
    EXPECT_TRUE(menu->isShadowShown());
    EXPECT_FALSE(rootView().isUserInteractionEnabled());
    EXPECT_EQ(menu->view()->subviews().front(), left->view());  // below the root
    EXPECT_EQ(listener->shown, (std::vector<ViewController*> { left.get() }));
    ns::RunLoop::main().advance(SideMenuController::kSlideDuration);
    EXPECT_TRUE(menu->tap()->isEnabled());

    // The picture: the menu on the left, the root's edge beyond 220.
    auto picture = ui::testing::render(*window);
    EXPECT_EQ(picture->colorAt({ 100, 240 }), Color::fromRGB(0x2b2f36));
    EXPECT_EQ(picture->colorAt({ 300, 240 }), Color::white());

    // A tap on the menu itself does not begin; one on the root strip closes.
    ui::testing::tap(*window, { 100, 240 });
    EXPECT_TRUE(menu->isShowingLeftView());
    ui::testing::tap(*window, { 270, 240 });
    ns::RunLoop::main().advance(SideMenuController::kSlideDuration);
    EXPECT_EQ(rootView().frame().origin.x, 0);
    EXPECT_FALSE(menu->isShowingLeftView());
    EXPECT_FALSE(menu->isShadowShown());
    EXPECT_EQ(left->view()->superview(), nullptr);
    EXPECT_TRUE(rootView().isUserInteractionEnabled());

    // The right menu: the root moves 220 to the left, and the left side
    // closes when the right one opens.
    menu->showLeftController(false);
    menu->showRightController(false);
    EXPECT_EQ(rootView().frame().origin.x, -220);
    EXPECT_FALSE(menu->isShowingLeftView());
    EXPECT_EQ(left->view()->superview(), nullptr);
    EXPECT_EQ(right->view()->frame(), Rect(0, 0, 320, 480));

    // A side without a screen does nothing.
    menu->showRootController(false);
    menu->setLeftViewController(nullptr);
    menu->showLeftController(true);
    EXPECT_EQ(rootView().frame().origin.x, 0);
}

TEST_F(SideMenuTest, DragsSettleWithOrWithoutABounce)
{
    // Slow: no overshoot, in a time proportional to the distance left.
    drag({ 115, 160, 200, 250 }, 0.1);
    ASSERT_TRUE(menu->settleAnimation());
    auto slow = *menu->settleAnimation();
    EXPECT_EQ(rootView().frame().origin.x, 150);  // 250 - 100
    EXPECT_EQ(slow.centreX, (std::vector<double> { 310, 380 }));
    EXPECT_DOUBLE_EQ(slow.duration, (220 - 150) / 220.0 * 0.3);
    EXPECT_FALSE(menu->view()->isUserInteractionEnabled());
    ns::RunLoop::main().advance(slow.duration);
    EXPECT_EQ(rootView().frame().origin.x, 220);
    EXPECT_TRUE(menu->isShowingLeftView());
    EXPECT_TRUE(menu->view()->isUserInteractionEnabled());
    menu->showRootController(false);
    ns::RunLoop::main().advance(1);

    // A fling (3000 points a second at the end) overshoots by 10.
    drag({ 115, 145, 175, 205 }, 0.01);
    ASSERT_TRUE(menu->settleAnimation());
    auto fling = *menu->settleAnimation();
    ASSERT_EQ(fling.centreX.size(), 3u);
    EXPECT_EQ(fling.centreX[1], 160 + 220 + 10);
    EXPECT_NEAR(fling.duration, 220 / 3000.0 + 0.3, 1e-9);  // the clock's steps are not exact
    EXPECT_NEAR(fling.keyTimes[1], 1 - 0.3 / fling.duration, 1e-9);
    ns::RunLoop::main().advance(fling.duration);
    EXPECT_EQ(rootView().frame().origin.x, 220);
    menu->showRootController(false);
    ns::RunLoop::main().advance(1);

    // The last movement reversed: back to the root although the menu showed.
    drag({ 115, 200, 250, 240 }, 0.1);
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(rootView().frame().origin.x, 0);
    EXPECT_FALSE(menu->isShowingLeftView());
    EXPECT_EQ(left->view()->superview(), nullptr);

    // Leftwards uncovers the right menu.
    drag({ 85, 40, 0, -60 }, 0.1);
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(rootView().frame().origin.x, -220);
    EXPECT_TRUE(menu->isShowingRightView());
}

TEST_F(SideMenuTest, PansThatDoNotBegin)
{
    // Mostly vertical.
    window->touchDown({ 100, 200 });
    ns::RunLoop::main().advance(0.1);
    window->touchMove({ 110, 230 });
    window->touchMove({ 130, 300 });
    window->touchUp({ 130, 300 });
    EXPECT_EQ(rootView().frame().origin.x, 0);
    // Starting at 600 points a second or more.
    window->touchDown({ 100, 200 });
    ns::RunLoop::main().advance(0.02);
    window->touchMove({ 115, 200 });
    window->touchMove({ 200, 200 });
    window->touchUp({ 200, 200 });
    EXPECT_EQ(rootView().frame().origin.x, 0);
    // Towards a side without a menu the root stays.
    menu->setLeftViewController(nullptr);
    drag({ 115, 160, 200 }, 0.1);
    EXPECT_EQ(rootView().frame().origin.x, 0);
    EXPECT_FALSE(menu->isShowingLeftView());
}

TEST_F(SideMenuTest, ReplacingTheRootAndPushing)
{
    ns::LogCapture logs;
    menu->pushViewController(screen(Color::red()), true);
    EXPECT_TRUE(logs.contains("root controller is not a navigation controller."));

    // With the left menu open the old root slides out first.
    menu->showLeftController(false);
    auto navigation = std::make_shared<NavigationController>(screen(Color::green()));
    menu->setRootController(navigation, true);
    EXPECT_EQ(menu->rootViewController(), root);
    EXPECT_EQ(root->view()->frame().origin.x, 320);
    ns::RunLoop::main().advance(0.1);
    EXPECT_EQ(menu->rootViewController(), navigation);
    EXPECT_EQ(root->view()->superview(), nullptr);
    ns::RunLoop::main().advance(SideMenuController::kSlideDuration);
    EXPECT_EQ(navigation->view()->frame().origin.x, 0);
    EXPECT_FALSE(menu->isShowingLeftView());

    // With the right menu open: installed at once, then a push slides away.
    menu->showRightController(false);
    auto other = std::make_shared<NavigationController>(screen(Color::blue()));
    menu->setRootController(other, false);
    EXPECT_EQ(menu->rootViewController(), other);
    menu->showRightController(false);
    menu->pushViewController(screen(Color::red()), true);
    EXPECT_EQ(other->viewControllers().size(), 2u);
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(other->view()->frame().origin.x, 0);
    EXPECT_FALSE(menu->isShowingRightView());
}

TEST_F(SideMenuTest, MenuButtonsInTheRootsNavigationBarOpenTheMenus)
{
    // A plain root carries the buttons itself.
    ASSERT_TRUE(root->leftBarButtonItem());
    ASSERT_TRUE(root->rightBarButtonItem());
    EXPECT_EQ(root->leftBarButtonItem()->target(), menu.get());
    EXPECT_EQ(root->leftBarButtonItem()->style(), BarButtonItem::Style::Bordered);
    EXPECT_TRUE(root->leftBarButtonItem()->image().cgImage()) << "nav_menu_icon.png";

    // Under a navigation controller, its first screen does; the bar shows
    // them, and a tap opens the menu of that side.
    auto first = screen(Color::green());
    auto navigation = std::make_shared<NavigationController>(first);
    menu->setRootController(navigation, false);
    ASSERT_TRUE(first->leftBarButtonItem());
    auto& bar = *navigation->navigationBar();
    EXPECT_FALSE(bar.leftButton()->isHidden());
    EXPECT_FALSE(bar.rightButton()->isHidden());
    window->layoutIfNeeded();
    EXPECT_TRUE(ui::testing::writePNG(*navigation->view(), testsupport::pngPath("side-menu-buttons.png"), 2));
    bar.rightButton()->sendActionsForControlEvents(Control::TouchUpInside);
    EXPECT_TRUE(menu->isShowingRightView());
    menu->showRootController(false);
    bar.leftButton()->sendActionsForControlEvents(Control::TouchUpInside);
    EXPECT_TRUE(menu->isShowingLeftView());
    menu->showRootController(false);

    // A menu taken away takes its button, but not a button someone else put up.
    auto own = std::make_shared<BarButtonItem>("编辑", BarButtonItem::Style::Plain, first.get(), [] {});
    first->setRightBarButtonItem(own);
    menu->setRightViewController(nullptr);
    EXPECT_EQ(first->rightBarButtonItem(), own);
    menu->setLeftViewController(nullptr);
    EXPECT_FALSE(first->leftBarButtonItem());
    EXPECT_TRUE(bar.leftButton()->isHidden());
}

TEST_F(SideMenuTest, TheRootTurnsWhereTheOpenMenuLeavesIt)
{
    auto turning = std::make_shared<TurningScreen>();
    turning->setView(std::make_shared<View>(Rect { 0, 0, 320, 480 }));
    menu->setRootViewController(turning);

    // The root refuses: nothing turns or moves.
    turning->rotates = false;
    EXPECT_FALSE(menu->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));
    Device::setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_TRUE(turning->masksWhenTold.empty());
    EXPECT_EQ(turning->view()->frame(), Rect(0, 0, 320, 480));
    Device::setOrientation(DeviceOrientation::Portrait);

    turning->rotates = true;
    struct Case {
        const char* state;
        void (SideMenuController::*show)(bool);
        unsigned maskWhileTurning;
        double x;
        bool shadow;
    };
    const Case cases[] = {
        { "closed", &SideMenuController::showRootController, View::FlexibleWidth | View::FlexibleHeight, 0, false },
        { "left open", &SideMenuController::showLeftController, View::FlexibleLeftMargin, 220, true },
        { "right open", &SideMenuController::showRightController, View::FlexibleRightMargin, -220, true },
    };
    for (const Case& c : cases) {
        (menu.get()->*c.show)(false);
        ns::RunLoop::main().advance(1);
        turning->masksWhenTold.clear();
        Device::setOrientation(DeviceOrientation::LandscapeLeft);
        ASSERT_EQ(turning->masksWhenTold.size(), 1u) << c.state;
        EXPECT_EQ(turning->masksWhenTold[0], c.maskWhileTurning) << c.state;
        EXPECT_EQ(turning->view()->frame(), Rect(c.x, 0, 480, 320)) << c.state;
        EXPECT_EQ(turning->view()->autoresizingMask(), menu->view()->autoresizingMask()) << c.state;
        EXPECT_EQ(menu->isShadowShown(), c.shadow) << c.state;
        Device::setOrientation(DeviceOrientation::Portrait);
        EXPECT_EQ(turning->view()->frame(), Rect(c.x, 0, 320, 480)) << c.state;
    }
    EXPECT_EQ(turning->turned, 6);
}
