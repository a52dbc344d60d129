/*
 * Checks the progress overlay's panel size, its fading and delegate calls, and its hold on the
 * keyboard. Fades are driven by a virtual clock: a test calls hide(), looks at the state in
 * mid-fade, then advances the main run loop by the animation time to see it finished. Sizes are
 * compared after an explicit layoutSubviews(), since changing a property alone need not move
 * anything yet.
 */
#include "social/platforms/CVSocialProgressHUD.h"

#include "platform/desktop/EventTranslator.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "tests/support/DesktopKeys.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

class CVSocialProgressHUDTest : public testsupport::MainLoopTest {
protected:
    std::shared_ptr<ui::View> host = std::make_shared<ui::View>(ui::Rect { 0, 0, 320, 480 });
    // Time moves only when a test advances it, so a started fade stays where it is for as long as
    // the checks take.
    ns::ScopedVirtualClock clock;
};

class HiddenListener : public CVSocialProgressHUDDelegate {
public:
    void hudWasHidden(CVSocialProgressHUD&) override { ++hidden; }
    int hidden { 0 };
};

TEST_F(CVSocialProgressHUDTest, ThePanelFitsItsContentInTheMiddle)
{
    // Without a view to copy its size from, the overlay starts with an empty frame and takes the
    // parent's bounds at the first layout.
    auto hud = CVSocialProgressHUD::initWithView(nullptr);
    EXPECT_EQ(hud->frame(), ui::Rect {});
    host->addSubview(hud);
    hud->layoutSubviews();
    EXPECT_EQ(hud->frame(), host->bounds());
    // Only the spinner: its size and the margins.
    const ui::Size spinner = hud->indicator->bounds().size;
    EXPECT_EQ(hud->size(), (ui::Size { spinner.width + 40, spinner.height + 40 }));
    EXPECT_EQ(hud->indicator->frame().origin.x, std::round((320 - spinner.width) / 2));
    // The panel is centred and the spinner sits 20 below its top edge. For a spinner 40 high the
    // panel is 80 high and starts at 200, which puts the spinner at 220.
    EXPECT_EQ(hud->indicator->frame().origin.y, 20 + std::round((480 - spinner.height - 40) / 2));

    hud->setLabelText("加载中");
    hud->layoutSubviews();
    EXPECT_GT(hud->size().height, spinner.height + 40 + CVSocialProgressHUD::kPadding);
    EXPECT_EQ(hud->titleLabel()->text(), "加载中");
    EXPECT_FALSE(hud->labelText);

    // A detail too tall for the view is cut to the room left.
    auto tall = std::make_shared<CVSocialProgressHUD>(ui::Rect { 0, 0, 320, 200 });
    tall->detailsLabelText = std::string(2000, 'x');
    tall->layoutSubviews();
    // The room is what the view has left after the spinner, the padding and four margins of 20.
    // Adding spinner, padding and two margins back limits the panel to 160 of the 200, with half a
    // point for rounding.
    const double room = 200 - spinner.height - CVSocialProgressHUD::kPadding - 4 * 20;
    EXPECT_LE(tall->size().height, spinner.height + room + CVSocialProgressHUD::kPadding + 40 + 0.5);

    // Square when there is room; never below the smallest size.
    auto panel = std::make_shared<CVSocialProgressHUD>(ui::Rect { 0, 0, 320, 480 });
    panel->indicator->setBounds({ 0, 0, 60, 40 });
    panel->square = true;
    panel->layoutSubviews();
    // The content of 60 by 40 plus margins gives 100 by 80, and the shorter side is raised to 100.
    EXPECT_EQ(panel->size(), (ui::Size { 100, 100 }));
    panel->minSize = { 150, 120 };
    panel->layoutSubviews();
    // The smallest size is applied after squaring and to each side separately, so the panel is no
    // longer square.
    EXPECT_EQ(panel->size(), (ui::Size { 150, 120 }));

    // Draws a picture for a person to look at when the variable names a folder. It comes last
    // because showing the overlay changes its state.
    if (const char* folder = std::getenv("BRENMOOR_PNG_DIR")) {
        host->setBackgroundColor(ui::Color(0.9, 0.9, 0.9));
        hud->show(false);
        ui::testing::writePNG(*host, std::string(folder) + "/hud.png", 2);
    }
}

TEST_F(CVSocialProgressHUDTest, ShowingAndHidingFadeAndTellTheDelegate)
{
    auto hud = CVSocialProgressHUD::initWithView(host.get());
    host->addSubview(hud);
    auto listener = std::make_shared<HiddenListener>();
    hud->delegate = listener;

    // Never shown: hidden at once, without a fade.
    hud->hide(true);
    EXPECT_TRUE(hud->isFinished());
    EXPECT_EQ(listener->hidden, 1);

    hud->show(true);
    EXPECT_EQ(hud->alpha(), 1.0);
    EXPECT_TRUE(hud->showStarted);
    EXPECT_FALSE(hud->isFinished());
    hud->removeFromSuperViewOnHide = true;
    hud->hide(true);
    EXPECT_FALSE(hud->showStarted);
    EXPECT_EQ(hud->alpha(), 0.02);
    // The delegate is told when the fade ends and not when it starts, so the count stays at 1
    // until the clock moves on.
    EXPECT_EQ(listener->hidden, 1);
    ns::RunLoop::main().advance(CVSocialProgressHUD::kAnimationDuration);
    EXPECT_EQ(listener->hidden, 2);
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_FALSE(hud->superview());

    // A task on its own thread, the overlay up meanwhile.
    host->addSubview(hud);
    // Written on the task's thread and read on this one, hence atomic.
    std::atomic<bool> ran { false };
    hud->showWhileExecuting([&] { ran = true; }, false);
    EXPECT_TRUE(hud->taskInProgress);
    ASSERT_TRUE(testsupport::waitFor([&] { return !hud->taskInProgress; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(hud->indicator);
    EXPECT_EQ(listener->hidden, 3);
}

// Over the window, as the account upload shows it, it takes every key while
// it shows: the field being typed into beneath it gets no typing, Backspace
// or Return. Faded out, it lets them through again.
TEST_F(CVSocialProgressHUDTest, WhileItShowsNoKeyReachesTheFieldBeneath)
{
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    window->makeKeyAndVisible();
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 80, 200, 30 });
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setText("ab");
    // Feeds key events in through the same translation as real ones, so that the window decides
    // who receives them.
    desktop::EventTranslator input(window, desktop::ContentFit::atScale({ 320, 568 }, 1));
    auto hud = CVSocialProgressHUD::initWithWindow(window.get());
    window->addSubview(hud);

    hud->show(true);
    input.handle(testsupport::textInput("XYZ"));
    input.handle(testsupport::keyDown(SDLK_BACKSPACE));
    input.handle(testsupport::keyDown(SDLK_RETURN));
    EXPECT_EQ(field->text(), "ab");
    EXPECT_TRUE(field->isFirstResponder()) << "Return reached the field";

    hud->hide(true);
    ns::RunLoop::main().advance(CVSocialProgressHUD::kAnimationDuration);
    input.handle(testsupport::textInput("c"));
    EXPECT_EQ(field->text(), "abc");
    field->resignFirstResponder();
}

}  // namespace
