// The share screens' bar styling given back as it was, their buttons by
// theme, and the busy cover's fade and text.

#include "social/CVSocialUIHelper.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "social/CVMaskView.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

// Runs each test on a virtual clock, so fades do not depend on real time. The helper is shared and
// remembers how a bar looked before styling, so it starts afresh for every test.
class CVSocialUIHelperTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override { CVSocialUIHelper::shareInstance().reset(); }
    ns::ScopedVirtualClock clock;
};

TEST_F(CVSocialUIHelperTest, ARestoredBarGetsBackItsOwnTranslucency)
{
    ui::NavigationBar translucent;
    CVSocialUIHelper::customNavBar(translucent, CVSocialUIHelper::kLightTheme);
    // Styled twice on purpose: the second call sees a bar already made opaque and must not record
    // that as its original state, or the restore below would leave it opaque.
    CVSocialUIHelper::customNavBar(translucent, CVSocialUIHelper::kLightTheme);
    EXPECT_FALSE(translucent.isTranslucent());
    EXPECT_EQ(translucent.backgroundImage().name(), "CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_bar_bg_white");
    EXPECT_EQ(translucent.titleLabel()->textColor(), ui::Color::fromRGB255(70, 79, 97));
    // Despite its name this is a restore: it acts only if the bar was translucent before styling,
    // and then also removes the background image.
    CVSocialUIHelper::setNavigationBarTranslucent(translucent);
    EXPECT_TRUE(translucent.isTranslucent());
    EXPECT_TRUE(translucent.backgroundImage().isNull());

    // A bar that was opaque keeps the share look.
    CVSocialUIHelper::shareInstance().reset();
    ui::NavigationBar opaque;
    opaque.setTranslucent(false);
    CVSocialUIHelper::customNavBar(opaque, 0);
    EXPECT_EQ(opaque.backgroundImage().name(), "CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_bar_bg");
    CVSocialUIHelper::setNavigationBarTranslucent(opaque);
    EXPECT_FALSE(opaque.isTranslucent());
    EXPECT_FALSE(opaque.backgroundImage().isNull());
}

TEST_F(CVSocialUIHelperTest, ButtonsByTheme)
{
    ui::Button send, refresh, back;
    CVSocialUIHelper::customNavPostButton(send, CVSocialUIHelper::kLightTheme);
    CVSocialUIHelper::customNavRefreshButton(refresh, CVSocialUIHelper::kLightTheme);
    // Theme 0 takes its back button images from the OtherTheme folder, unlike the light theme's
    // buttons above.
    CVSocialUIHelper::customNavBackButton(back, "返回", 0);
    EXPECT_EQ(send.frame().size, (ui::Size { 50, 30 }));
    EXPECT_EQ(
        send.imageForState(ui::Control::Normal).name(), "CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_button_send");
    EXPECT_EQ(refresh.imageForState(ui::Control::Normal).name(),
        "CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_button_refresh");
    EXPECT_EQ(back.titleForState(ui::Control::Normal), "返回");
    EXPECT_EQ(back.backgroundImageForState(ui::Control::Highlighted).name(),
        "CVSocialSDKResourcesNew.bundle/OtherTheme/CVS_nav_back_button_tap");

    // The dark theme gives the send button only its frame.
    ui::Button dark;
    CVSocialUIHelper::customNavPostButton(dark, 0);
    EXPECT_EQ(dark.frame().size, (ui::Size { 50, 30 }));
    EXPECT_TRUE(dark.imageForState(ui::Control::Normal).isNull());
}

TEST_F(CVSocialUIHelperTest, TheCoverFadesAndKeepsItsSpinnerBesideTheText)
{
    auto mask = CVMaskView::initWithFrame({ 0, 0, 320, 460 });
    // A new cover is already active and shows the default text, so a screen need not start it.
    EXPECT_TRUE(mask->isActivity());
    EXPECT_EQ(mask->statusText(), "正在连接授权页面，请稍等...");
    mask->setIsActivity(false);
    // Stopping a cover that has already stopped must change nothing.
    mask->setIsActivity(false);
    EXPECT_TRUE(mask->isHidden());
    EXPECT_FALSE(mask->activityIndicatorView()->isAnimating());
    mask->setIsActivity(true);
    EXPECT_FALSE(mask->isHidden());
    // The fade back in ends at 0.7, not at full opacity, so the content beneath stays faintly
    // visible.
    EXPECT_DOUBLE_EQ(mask->alpha(), 0.7);

    mask->setStatusText("正在连接授权页面，这次要久一点，请再稍等一会儿...");
    // The frames are worked out during layout, so they are stale until it runs after a text
    // change.
    mask->layoutIfNeeded();
    const ui::Rect label = mask->statusLabel()->frame();
    EXPECT_GT(label.width(), 180);
    // The label's centre stays 10 to the right of the cover's middle, 320 / 2 + 10 = 170, however
    // wide the text. The spinner follows the left edge: a label 200 wide would start at 70 and put
    // the spinner's centre at 60.
    EXPECT_DOUBLE_EQ(mask->statusLabel()->center().x, 170);
    EXPECT_DOUBLE_EQ(mask->activityIndicatorView()->center().x, label.minX() - 10);
    EXPECT_EQ(CVMaskView::initWithRoundedView()->statusText(), "请稍等......");
}

}  // namespace
