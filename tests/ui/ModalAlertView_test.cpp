// The modal dialog: placement, keyboard and orientation, its buttons and
// dismissal, on a virtual clock with the platform's notifications.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "ui/ModalAlertView.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace ui;
namespace uitest = ui::testing;

namespace {

class Recorder : public ModalAlertViewDelegate {
public:
    std::vector<std::string>* log = nullptr;
    void customIOS7dialogButtonTouchUpInside(ModalAlertView& alert, int index) override
    {
        log->push_back("delegate " + std::to_string(index));
        alert.close();
    }
};

class ModalAlertViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::resetShared();
        window->makeKeyAndVisible();
    }
    void TearDown() override { Application::shared().setStatusBarOrientation(InterfaceOrientation::Portrait); }

    std::shared_ptr<ModalAlertView> showVoteDialog(std::vector<std::string> titles = {})
    {
        auto alert = ModalAlertView::make();
        auto content = std::make_shared<View>(Rect { 0, 0, 270, 240 });
        content->setBackgroundColor(Color::white());
        auto label = std::make_shared<Label>(Rect { 10, 20, 250, 30 });
        label->setText("请输入您的投票评论");
        content->addSubview(label);
        alert->setContainerView(content);
        alert->setButtonTitles(std::move(titles));
        alert->show();
        return alert;
    }

    static void postKeyboard(const char* name, Rect begin)
    {
        ns::NotificationCenter::defaultCenter().post(name, nullptr, Keyboard::userInfo(begin, begin));
    }

    ns::ScopedVirtualClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
};

}  // namespace

TEST_F(ModalAlertViewTest, ShowsCentredOverADimmedWindowAndSizesTheButtonArea)
{
    auto alert = showVoteDialog();
    ASSERT_EQ(alert->superview(), window.get());
    EXPECT_EQ(alert->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(alert->dialogView()->frame(), Rect(25, 120, 270, 240));
    EXPECT_EQ(alert->backgroundColor(), Color(0, 0, 0, 0.4));
    EXPECT_EQ(alert->dialogView()->alpha(), 1);
    EXPECT_EQ(alert->boxTransform(), (ModalAlertView::Transform { 0, 1 }));
    EXPECT_EQ(alert->motionEffectRange(), 0);
    auto buttons = uitest::findAllOfClass<Button>(alert);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->frame(), Rect(31, 186, 100, 30));
    EXPECT_EQ(buttons[1]->tag(), 1);

    // The picture: dim outside, the white box and the image bar inside.
    auto picture = uitest::render(*window);
    Color outside = picture->colorAt({ 5, 5 });
    EXPECT_NEAR(outside.a(), 0.4, 0.02);
    EXPECT_EQ(picture->colorAt({ 150, 250 }), Color::white());
    EXPECT_NE(picture->colorAt({ 80, 321 }), Color::white());  // the submit image

    // One title or more adds 50 + 1 points below the content.
    auto titled = showVoteDialog({ "提交" });
    EXPECT_EQ(titled->dialogView()->frame().size, Size(270, 291));
    EXPECT_EQ(ModalAlertView::buttonHeight(), 50);

    // Without a content view: an empty 300 x 150 box.
    auto empty = ModalAlertView::make();
    empty->setUseMotionEffects(true);
    empty->show();
    EXPECT_EQ(empty->dialogView()->frame(), Rect(10, 165, 300, 150));
    EXPECT_EQ(empty->motionEffectRange(), 10);
}

TEST_F(ModalAlertViewTest, MovesAboveTheKeyboardAndBack)
{
    auto alert = showVoteDialog();
    postKeyboard(Keyboard::kWillShowNotification, { 0, 480, 320, 216 });
    EXPECT_EQ(alert->dialogView()->frame(), Rect(25, 12, 270, 240));
    postKeyboard(Keyboard::kWillHideNotification, { 0, 264, 320, 216 });
    EXPECT_EQ(alert->dialogView()->frame(), Rect(25, 120, 270, 240));
    // A notification without a frame moves nothing.
    ns::NotificationCenter::defaultCenter().post(Keyboard::kWillShowNotification);
    EXPECT_EQ(alert->dialogView()->frame().origin.y, 120);

    // A comment field in the box brings the keyboard up as it is tapped.
    auto comment = std::make_shared<TextField>(Rect { 10, 60, 250, 30 });
    alert->containerView()->addSubview(comment);
    ASSERT_TRUE(uitest::tap(*comment));
    ASSERT_TRUE(comment->isFirstResponder());
    EXPECT_EQ(alert->dialogView()->frame().origin.y, 12);
    comment->resignFirstResponder();
    EXPECT_EQ(alert->dialogView()->frame().origin.y, 120);
}

TEST_F(ModalAlertViewTest, LandscapeSwapsTheScreenAndRotates)
{
    Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    auto alert = showVoteDialog();
    EXPECT_EQ(alert->frame(), Rect(0, 0, 480, 320));
    EXPECT_EQ(alert->dialogView()->frame(), Rect(105, 40, 270, 240));
    EXPECT_DOUBLE_EQ(alert->rotation(), std::numbers::pi / 2);
    // The keyboard's begin frame is in portrait space: its width is the height.
    postKeyboard(Keyboard::kWillShowNotification, { 320, 0, 162, 480 });
    EXPECT_EQ(alert->dialogView()->frame().origin.y, (320 - 162 - 240) / 2.0);

    // Turning the device turns the box by the difference.
    Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    ns::NotificationCenter::defaultCenter().post(Device::kOrientationDidChangeNotification);
    EXPECT_DOUBLE_EQ(alert->boxTransform().rotation, std::numbers::pi);

    // Inside a parent view the orientation is not followed.
    auto parent = std::make_shared<View>(Rect { 0, 0, 320, 400 });
    window->addSubview(parent);
    auto inParent = ModalAlertView::make(parent);
    inParent->show();
    EXPECT_EQ(inParent->superview(), parent.get());
    EXPECT_EQ(inParent->rotation(), 0);
    ns::NotificationCenter::defaultCenter().post(Device::kOrientationDidChangeNotification);
    EXPECT_EQ(inParent->boxTransform().rotation, 0);
}

TEST_F(ModalAlertViewTest, ButtonsTellTheDelegateThenTheBlockAndClose)
{
    ns::LogCapture logs;
    // The default delegate logs and closes.
    auto alert = showVoteDialog();
    auto buttons = uitest::findAllOfClass<Button>(alert);
    ASSERT_TRUE(uitest::tap(*buttons[1]));
    EXPECT_EQ(alert->dialogView()->alpha(), 0);
    EXPECT_DOUBLE_EQ(alert->boxTransform().scale, 0.6);
    EXPECT_EQ(alert->superview(), window.get());  // until the animation is over
    ns::RunLoop::main().advance(ModalAlertView::kAnimationDuration);
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_TRUE(alert->subviews().empty());
    EXPECT_TRUE(logs.contains("Button Clicked! 1, 1"));

    // A screen as delegate plus a block, both closing: delegate first, one
    // press, the same end as one close.
    std::vector<std::string> order;
    auto screen = std::make_shared<Recorder>();
    screen->log = &order;
    auto vote = showVoteDialog();
    vote->setDelegate(screen);
    vote->setOnButtonTouchUpInside([&order](ModalAlertView& a, int index) {
        order.push_back("block " + std::to_string(index));
        a.close();
    });
    ASSERT_TRUE(uitest::tap(*uitest::findAllOfClass<Button>(vote)[0]));
    EXPECT_EQ(order, (std::vector<std::string> { "delegate 0", "block 0" }));
    ns::RunLoop::main().advance(ModalAlertView::kAnimationDuration);
    EXPECT_EQ(vote->superview(), nullptr);
    // The window is free again: nothing of the dialog is hit.
    EXPECT_EQ(window->hitTest({ 160, 240 }).get(), window.get());
}

// Over the window it takes the keys: Escape presses cancel and Return
// submit, as their taps do, and once it closes nothing presses a button
// again (a second Return as it fades would submit twice).
TEST_F(ModalAlertViewTest, EscapeCancelsAndReturnSubmitsOnce)
{
    const struct {
        const char* name;
        bool (ModalAlertView::*key)();
        int pressed;
    } cases[] = {
        { "Escape", &ModalAlertView::cancelByKey, ModalAlertView::kCancelButton },
        { "Return", &ModalAlertView::pressDefaultByKey, ModalAlertView::kSubmitButton },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order;
        auto screen = std::make_shared<Recorder>();
        screen->log = &order;
        auto vote = showVoteDialog();
        vote->setDelegate(screen);
        EXPECT_EQ(KeyOverlay::frontmostIn(*window), vote);

        EXPECT_TRUE(((*vote).*c.key)());
        EXPECT_EQ(order, std::vector<std::string> { "delegate " + std::to_string(c.pressed) });
        EXPECT_TRUE(vote->pressDefaultByKey());
        EXPECT_EQ(order.size(), 1u) << "pressed again while it closes";
        ns::RunLoop::main().advance(ModalAlertView::kAnimationDuration);
        EXPECT_FALSE(KeyOverlay::frontmostIn(*window));
    }
}
