// The feedback, help and about menus: rows and what they open, the store
// page, and the hidden build information behind long presses (virtual
// clock).
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/MailComposer.h"
#include "platform/services/StoreProductSheet.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "shell/QVAboutView.h"
#include "shell/QVBack.h"
#include "shell/QVFeedBack.h"
#include "shell/QVHelp.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;

// Drives the menus by calling their row and press handlers directly, or by touches on the window,
// and reads the outcome from the shared mail, store and URL services and from the dialogs. Those
// are process-wide, so SetUp clears them and the counts in a test start from zero. Time comes from
// the virtual clock, which lets long holds pass without real waiting.
class ContactMenusTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        // Installed before any screen exists, so that whatever a screen times is measured on this
        // clock from the start.
        ns::Clock::install(clock);
        ui::Application::resetShared();
        ui::Dialog::clearShownDialogs();
        svc::URLOpener::resetShared();
        svc::MailComposer::resetShared();
        svc::StoreProductSheet::resetShared();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Dialogs are closed and the screen is detached while the virtual clock is still
        // installed; the real clock returns last.
        for (auto& dialog : ui::Dialog::visibleDialogs())
            dialog->dismissWithClickedButtonIndex(0, false);
        window->setRootViewController(nullptr);
        MainLoopTest::TearDown();
        ns::Clock::install(nullptr);
        ns::Configuration::shared().reload();
    }
    void show(std::shared_ptr<ui::ViewController> screen)
    {
        navigation = std::make_shared<ui::NavigationController>(std::move(screen));
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
        ns::RunLoop::main().advance(1);
    }
    // The build-information alerts shown so far; each names the bundle's
    // build version ("1"), not its short version string ("1.0").
    static std::size_t buildInfoAlerts()
    {
        // Counts every dialog shown since SetUp, including dismissed ones, so the result is a
        // running total and not the number on screen.
        std::size_t count = 0;
        for (const auto& dialog : ui::Dialog::shownDialogs()) {
            if (dialog->title() != "版本信息")
                continue;
            ++count;
            // The space and line break after the 1 are part of the search, so a message with "1.0"
            // does not match.
            EXPECT_NE(dialog->message().find(" Version: 1 \n"), std::string::npos) << dialog->message();
        }
        return count;
    }

    std::shared_ptr<ns::VirtualClock> clock = std::make_shared<ns::VirtualClock>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(ContactMenusTest, FeedbackMenuRowsStoreAndHiddenHold)
{
    auto menu = std::make_shared<QVFeedBack>();
    show(menu);
    auto version = std::dynamic_pointer_cast<ui::Label>(uitest::findByOutlet(menu->view(), "versionLab"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), "当前版本 V1.0.1");
    auto& table = *menu->aboutTableView();

    menu->didSelectRow(table, { 0, 1 });
    ASSERT_TRUE(svc::MailComposer::shared().presented());
    EXPECT_EQ(svc::MailComposer::shared().presented()->subject, "邮件反馈(iPhone版本_V1.0.1)");
    menu->didSelectRow(table, { 0, 2 });
    ns::RunLoop::main().advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVBack>(navigation->topViewController()));
    // Puts the menu back on top before its next action.
    navigation->popViewController(false);

    // The program has no in-app store: 给我们评分 opens the review page.
    menu->appstore();
    // While the sheet is unavailable, appstore() falls back to a single itms-apps link. Once it is
    // available the product goes to the sheet and the opened count stays at 1, which shows that
    // the two ways exclude each other.
    EXPECT_FALSE(svc::StoreProductSheet::shared().presentedItem());
    ASSERT_EQ(svc::URLOpener::shared().opened().size(), 1u);
    EXPECT_TRUE(svc::URLOpener::shared().opened()[0].starts_with("itms-apps://"));
    svc::StoreProductSheet::shared().setAvailable(true);
    menu->appstore();
    EXPECT_EQ(svc::StoreProductSheet::shared().presentedItem(), "000000");
    EXPECT_EQ(svc::URLOpener::shared().opened().size(), 1u);
    svc::StoreProductSheet::shared().finish();

    // A hold of 10 seconds shows nothing and one of 11 shows the alert. The expected numbers are
    // running totals, so the second is 0 + 1. The hold is the clock time between the start and end
    // actions.
    for (auto [held, shown] : { std::pair { 10.0, 0u }, std::pair { 11.0, 1u } }) {
        menu->infoStartAction();
        clock->advance(held);
        menu->infoEndAction();
        EXPECT_EQ(buildInfoAlerts(), shown) << held;
    }
}

TEST_F(ContactMenusTest, HelpAndAboutRowsAndTheFifteenSecondPress)
{
    auto help = std::make_shared<QVHelp>();
    EXPECT_EQ(help->rowTitles(), (std::vector<std::string> { "客服热线", "Brenmoor觅聊", "意见反馈" }));
    auto about = std::make_shared<QVAboutView>();
    EXPECT_EQ(about->rowTitles(),
        (std::vector<std::string> { "预约开户", "客服热线", "Brenmoor官网", "Brenmoor觅聊", "意见反馈", "关于" }));

    show(help);
    help->didSelectRow(*help->aboutTableView(), { 0, 0 });
    auto confirm = uitest::topAlert();
    ASSERT_TRUE(confirm);
    // The hotline row asks first; the link is opened after button 1 is clicked.
    confirm->clickButtonAtIndex(1);
    EXPECT_EQ(svc::URLOpener::shared().opened().size(), 1u);

    auto label = uitest::findByOutlet(help->view(), "infolabel");
    ASSERT_TRUE(label);
    // The label's middle is given in its own coordinates, while longPress works on the window, so
    // the point is converted with a null target.
    ui::Point centre = label->convertPoint({ label->bounds().size.width / 2, label->bounds().size.height / 2 }, nullptr);
    uitest::longPress(*window, centre, 14);
    EXPECT_EQ(buildInfoAlerts(), 0u);
    // The press of 14 seconds added nothing, so both alerts belong to this one.
    uitest::longPress(*window, centre, 15.5);
    EXPECT_EQ(buildInfoAlerts(), 2u) << "when recognised and again when the finger lifts";
}

}  // namespace
