#include "social/platforms/CVSocialToast.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PresentationOrientation.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CVSocialToastTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        ui::Application::resetShared();
        window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        CVSocialToastSettings& shared = CVSocialToastSettings::getSharedSettings();
        shared = CVSocialToastSettings();
    }

    void TearDown() override
    {
        window.reset();
        ui::Application::resetShared();
        MainLoopTest::TearDown();
    }

    std::shared_ptr<ui::View> box() const { return window->viewWithTag(CVSocialToast::kToastTag); }

    ns::ScopedVirtualClock clock;
    std::shared_ptr<ui::Window> window;
};

TEST_F(CVSocialToastTest, AToastStaysItsTimeThenFadesAndLeavesTheWindow)
{
    std::weak_ptr<CVSocialToast> weak;
    {
        auto toast = CVSocialToast::makeText("请稍等......");
        toast->setDuration(30000);
        toast->show();
        weak = toast;
    }
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->alpha(), 1);
    ns::RunLoop::main().advance(29.9);
    EXPECT_TRUE(box());
    EXPECT_EQ(box()->alpha(), 1);
    ns::RunLoop::main().advance(0.1);
    EXPECT_EQ(box()->alpha(), 0);
    ns::RunLoop::main().advance(0.2);
    // Gone once faded, with its timer, and the toast let go.
    EXPECT_FALSE(box());
    EXPECT_TRUE(weak.expired());
}

// The share results ("发送成功") use the shared settings: one second in
// full view after the fade in, then the fade out.
TEST_F(CVSocialToastTest, AToastOfTheSharedSettingsStaysOneSecond)
{
    EXPECT_EQ(CVSocialToastSettings::getSharedSettings().duration, 1000);
    CVSocialToast::makeText("发送成功")->show();
    ns::RunLoop::main().advance(0.2);
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->alpha(), 1);
    ns::RunLoop::main().advance(0.79);
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->alpha(), 1);
    ns::RunLoop::main().advance(0.01);
    EXPECT_EQ(box()->alpha(), 0);
}

TEST_F(CVSocialToastTest, ATapFadesItAndANewToastReplacesTheOldAtOnce)
{
    auto first = CVSocialToast::makeText("发送成功");
    first->show();
    auto shown = std::dynamic_pointer_cast<ui::Button>(box());
    ASSERT_TRUE(shown);
    CVSocialToast::makeText("分享失败")->show();
    EXPECT_NE(box(), shown);
    EXPECT_FALSE(shown->superview());
    // The first one's fade does not take the second away.
    ns::RunLoop::main().advance(2);
    EXPECT_FALSE(box());

    CVSocialToast::makeText("分享失败")->show();
    std::dynamic_pointer_cast<ui::Button>(box())->sendActionsForControlEvents(ui::Control::TouchDown);
    EXPECT_EQ(box()->alpha(), 0);
    ns::RunLoop::main().advance(0.2);
    EXPECT_FALSE(box());
}

TEST_F(CVSocialToastTest, TheBoxIsPlacedByGravityAndSizedByItsText)
{
    CVSocialToastSettings::getSharedSettings().isHidden = true;
    CVSocialToast::makeText("看不见")->show();
    EXPECT_FALSE(box());
    CVSocialToastSettings::getSharedSettings().isHidden = false;

    auto top = CVSocialToast::makeText("");
    top->setGravity(CVSocialToastSettings::kGravityTop, 0, 10).show();
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->frame().size, (ui::Size { 40, 16 }));
    EXPECT_EQ(box()->center(), (ui::Point { 160, 55 }));
    EXPECT_EQ(box()->layer().cornerRadius, 8);

    CVSocialToast::makeText("由于授权过期，分享失败")->setGravity(CVSocialToastSettings::kGravityBottom).show();
    EXPECT_EQ(box()->center().y, 568 - 45);
    const ui::Size size = box()->frame().size;
    EXPECT_GT(size.width, 40);
    EXPECT_LE(size.width, 280 + 40);
    auto placed = CVSocialToast::makeText("在这里");
    placed->setGravity(0).setPostion({ 100, 200 });
    placed->show();
    EXPECT_EQ(box()->center(), (ui::Point { 100, 200 }));
    // The shared settings were not touched by the toasts' own.
    EXPECT_EQ(CVSocialToastSettings::getSharedSettings().gravity, CVSocialToastSettings::kGravityCenter);

    auto centre = CVSocialToast::makeText("网络异常，分享失败");
    centre->show();
    EXPECT_EQ(box()->center(), (ui::Point { 160, 284 }));
    if (const char* folder = std::getenv("BRENMOOR_PNG_DIR"))
        ui::testing::writePNG(*window, std::string(folder) + "/toast.png", 2);

    // The frames with an image beside or above the text.
    EXPECT_EQ(CVSocialToast::toastFrame({ 100, 20 }, { 30, 30 }, true, 0), (ui::Rect { 0, 0, 116, 74 }));
    EXPECT_EQ(CVSocialToast::toastFrame({ 100, 20 }, { 30, 30 }, true, 1), (ui::Rect { 0, 0, 154, 46 }));
}

// A top toast's centre is 45 points below the window's top
// edge (plus offsetTop), kept inside the window only: a screen under a
// visible navigation bar does not push it down below the bar, and it shows
// over the bar, not under it.
TEST_F(CVSocialToastTest, ATopToastOverANavigationBarSits45PointsDown)
{
    auto screen = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(screen);
    navigation->setNavigationBarHidden(false, false);
    window->setRootViewController(navigation);
    ASSERT_EQ(screen->view()->convertRect(screen->view()->bounds(), nullptr).minY(), ui::NavigationBar::kHeight);

    CVSocialToast::makeText("发送成功")->setGravity(CVSocialToastSettings::kGravityTop).show();
    ASSERT_TRUE(box());
    const ui::Rect shown = box()->convertRect(box()->bounds(), nullptr);
    EXPECT_EQ(shown.mid(), (ui::Point { 160, 45 }));
    EXPECT_LT(shown.minY(), ui::NavigationBar::kHeight);
    // Seen: what a tap at its centre meets is the toast, not the bar.
    auto hit = window->hitTest({ 160, shown.minY() + 1 });
    ASSERT_TRUE(hit);
    const ui::View* inside = hit.get();
    while (inside && inside != box().get())
        inside = inside->superview();
    EXPECT_TRUE(inside) << "the toast is under the bar";

    CVSocialToast::makeText("")->setGravity(CVSocialToastSettings::kGravityTop, 0, 10).show();
    EXPECT_EQ(box()->convertPoint(box()->bounds().mid(), nullptr), (ui::Point { 160, 55 }));
    // The bottom and the centre are the window's too.
    CVSocialToast::makeText("发送成功")->setGravity(CVSocialToastSettings::kGravityBottom).show();
    EXPECT_EQ(box()->convertPoint(box()->bounds().mid(), nullptr), (ui::Point { 160, 568 - 45 }));
    CVSocialToast::makeText("发送成功")->setGravity(CVSocialToastSettings::kGravityCenter).show();
    EXPECT_EQ(box()->convertPoint(box()->bounds().mid(), nullptr), (ui::Point { 160, 284 }));
    // A toast that lies in the screen's view goes with the screen.
    EXPECT_EQ(box()->superview(), screen->view().get());
    if (const char* folder = std::getenv("BRENMOOR_PNG_DIR")) {
        CVSocialToast::makeText("发送成功")->setGravity(CVSocialToastSettings::kGravityTop).show();
        ui::testing::writePNG(*window, std::string(folder) + "/toast-navigation-bar.png", 2);
    }
}

// The window turns with the interface: in landscape, as for an older
// system on the phone, the box lies upright along the edge the person
// reads as top or bottom, inside the window; a position near an edge is
// kept inside too.
TEST_F(CVSocialToastTest, TheBoxStaysInsideTheWindowTurnedOrNot)
{
    using Size = ui::Size;
    struct Case {
        ui::InterfaceOrientation orientation;
        int gravity;
        ui::Point position;
        // Of a box of no text (40 x 16), in the turned window of that size.
        ui::Point (*centre)(Size);
    } cases[] = {
        { ui::InterfaceOrientation::LandscapeRight, CVSocialToastSettings::kGravityTop, {},
            [](Size w) { return ui::Point { w.width / 2, 45 }; } },
        { ui::InterfaceOrientation::LandscapeLeft, CVSocialToastSettings::kGravityBottom, {},
            [](Size w) { return ui::Point { w.width / 2, w.height - 45 }; } },
        { ui::InterfaceOrientation::Portrait, 0, { 318, 566 },
            [](Size w) { return ui::Point { w.width - 20, w.height - 8 }; } },
    };
    for (const Case& c : cases) {
        ui::turnWindow(*window, c.orientation);
        SCOPED_TRACE(static_cast<int>(c.orientation));
        auto empty = CVSocialToast::makeText("");
        empty->setGravity(c.gravity).setPostion(c.position).show();
        ASSERT_TRUE(box());
        EXPECT_EQ(box()->convertPoint(box()->bounds().mid(), nullptr), c.centre(window->bounds().size));

        auto worded = CVSocialToast::makeText("发送成功");
        worded->setGravity(c.gravity).setPostion(c.position).show();
        const ui::Rect shown = box()->convertRect(box()->bounds(), nullptr);
        EXPECT_EQ(shown.intersection(window->bounds()), shown) << "clipped";
    }
    if (const char* folder = std::getenv("BRENMOOR_PNG_DIR"))
        ui::testing::writePNG(*window, std::string(folder) + "/toast-landscape.png", 2);
}

// The toast belongs to the screen on top: it shows above that screen's
// content and leaves with it, so it is not drawn over the screen that
// comes next; one shown while a screen leaves goes to the screen beneath.
TEST_F(CVSocialToastTest, AToastLeavesWithTheScreenItWasShownOver)
{
    auto root = window->rootViewController();
    auto game = std::make_shared<ui::ViewController>();
    root->presentViewController(game, false);
    game->view()->addSubview(std::make_shared<ui::View>(game->view()->bounds()));
    CVSocialToast::makeText("发送成功")->show();
    ASSERT_TRUE(box());
    EXPECT_EQ(game->view()->subviews().back(), box()) << "above the screen's content";
    game->dismissViewController(true);
    ns::RunLoop::main().advance(ui::ViewController::kTransitionDuration);
    EXPECT_FALSE(box());

    auto share = std::make_shared<ui::ViewController>();
    root->presentViewController(share, false);
    share->dismissViewController(true);
    CVSocialToast::makeText("发送成功")->show();
    ns::RunLoop::main().advance(ui::ViewController::kTransitionDuration);
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->superview(), root->view().get());
}

}  // namespace
