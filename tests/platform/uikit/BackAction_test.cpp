// Going back as a person would: the screen's own back button is pressed,
// whatever it does; a screen without one goes back on its stack; a button
// the person cannot reach is not pressed.
#include "platform/uikit/BackAction.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

namespace {

using ui::performBackAction;

// A screen whose back button does `back` with the screen.
std::shared_ptr<ui::ViewController> screenWithBackButton(std::function<void(ui::ViewController&)> back)
{
    auto screen = std::make_shared<ui::ViewController>();
    auto button = std::make_shared<ui::Button>(ui::Rect { 8, 20, 60, 44 });
    button->setTitle(ui::kBackButtonTitle);
    std::weak_ptr<ui::ViewController> weak = screen;
    button->addAction(
        [weak, back = std::move(back)] {
            if (auto self = weak.lock())
                back(*self);
        },
        ui::Control::TouchUpInside);
    screen->view()->addSubview(button);
    return screen;
}

class BackActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Application::resetShared();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window->setRootViewController(nullptr);
        ui::Application::resetShared();
    }
    void push(std::shared_ptr<ui::ViewController> screen) { navigation->pushViewController(std::move(screen), false); }
    void settle() { ns::RunLoop::main().advance(ui::ViewController::kTransitionDuration); }

    ns::ScopedVirtualClock clock;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::NavigationController> navigation = std::make_shared<ui::NavigationController>(root);
};

// A back button that leaves for the root is followed there, not one
// screen back.
TEST_F(BackActionTest, TheScreensBackButtonDecidesWhereBackIs)
{
    navigation->setNavigationBarHidden(true);
    push(std::make_shared<ui::ViewController>());
    push(screenWithBackButton(
        [](ui::ViewController& self) { self.navigationController()->popToRootViewController(false); }));
    EXPECT_TRUE(performBackAction(*window));
    settle();
    EXPECT_EQ(navigation->topViewController(), root);

    // A presented screen goes as its button dismisses it.
    auto presented = screenWithBackButton([](ui::ViewController& self) { self.dismissViewController(false); });
    navigation->presentViewController(presented, false);
    EXPECT_TRUE(performBackAction(*window));
    settle();
    EXPECT_FALSE(navigation->presentedViewController());

    // Without a back button, the stack goes back one screen.
    auto middle = std::make_shared<ui::ViewController>();
    push(middle);
    push(std::make_shared<ui::ViewController>());
    EXPECT_TRUE(performBackAction(*window));
    settle();
    EXPECT_EQ(navigation->topViewController(), middle);
}

// Covered by a view over the window (a dialog) or disabled, the back button
// is not pressed, and the stack does not go back behind it either.
TEST_F(BackActionTest, AButtonThePersonCannotReachDoesNothing)
{
    navigation->setNavigationBarHidden(true);
    bool pressed = false;
    auto screen = screenWithBackButton([&](ui::ViewController&) { pressed = true; });
    push(screen);
    auto cover = std::make_shared<ui::View>(window->bounds());
    window->addSubview(cover);
    EXPECT_FALSE(performBackAction(*window));
    cover->removeFromSuperview();
    auto button = std::dynamic_pointer_cast<ui::Button>(screen->view()->subviews().back());
    button->setEnabled(false);
    EXPECT_FALSE(performBackAction(*window));
    settle();
    EXPECT_FALSE(pressed);
    EXPECT_EQ(navigation->topViewController(), screen);

    button->setEnabled(true);
    EXPECT_TRUE(performBackAction(*window));
    EXPECT_TRUE(pressed);
}

// The back item in a shown bar counts as the screen's back button; in a
// hidden bar nobody can press it, and the stack goes back instead.
TEST_F(BackActionTest, ABackItemInTheBarIsTheBackButton)
{
    bool pressed = false;
    auto screen = std::make_shared<ui::ViewController>();
    screen->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::kBackButtonTitle, ui::BarButtonItem::Style::Plain, nullptr, [&] { pressed = true; }));
    push(screen);
    settle();
    EXPECT_TRUE(performBackAction(*window));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(navigation->topViewController(), screen);

    pressed = false;
    navigation->setNavigationBarHidden(true);
    EXPECT_TRUE(performBackAction(*window));
    settle();
    EXPECT_FALSE(pressed);
    EXPECT_EQ(navigation->topViewController(), root);
}

}  // namespace
