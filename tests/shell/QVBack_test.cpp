// The feedback form against the fake community service: the signed,
// sorted fields, and what each kind of answer does to the text.
#include "shell/QVBack.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;
// The screen signs with this key through the configuration and the fake checks with it, so both
// must be given the same value.
constexpr const char* kKey = "zsk_tag_commune_7315";

// The screen under test is a member, shown once in SetUp and reused for every send within a test.
// A send goes through commit() to the fake service, comes back as an alert, and is judged by the
// alert's message, the text left in the view and the form the fake last accepted.
class QVBackTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        ui::Application::resetShared();
        ui::Dialog::clearShownDialogs();
        ns::Configuration::shared().set("community.baseUrl", community.url(""));
        ns::Configuration::shared().set("community.signingKey", kKey);
        // A login left in the defaults would change the user_id field, which is expected to be
        // "-1" for a user who is not logged in.
        ns::UserDefaults::standard().removeObjectForKey("QV_USER_IS_LOGIN");
        window->makeKeyAndVisible();
        navigation = std::make_shared<ui::NavigationController>(screen);
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
        ASSERT_TRUE(testsupport::waitUntilIdle());
    }
    void TearDown() override
    {
        for (auto& dialog : ui::Dialog::visibleDialogs())
            dialog->dismissWithClickedButtonIndex(0, false);
        window->setRootViewController(nullptr);
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
    }

    // Sends the text and answers the alert that comes back with "确定".
    std::shared_ptr<ui::Dialog> send(const std::string& text)
    {
        screen->textView()->setText(text);
        screen->commit();
        // The answer arrives through the main loop, so the loop is run until an alert is up or the
        // limit is reached. In the latter case null is returned and the caller's assertion stops
        // the test.
        EXPECT_TRUE(ns::RunLoop::main().runUntil([] { return uitest::topAlert() != nullptr; }, 10));
        auto alert = uitest::topAlert();
        // The alert has to go away before the next send, whose wait would otherwise end at once on
        // the old one.
        if (alert)
            alert->clickButtonAtIndex(alert->numberOfButtons() - 1);
        return alert;
    }

    // Declared before community, which is constructed from it.
    fakes::FakeProductSite accounts;
    fakes::FakeCommunityService community { accounts, kKey };
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<QVBack> screen = std::make_shared<QVBack>();
};

TEST_F(QVBackTest, AcceptedFeedbackIsSignedAndClearsTheText)
{
    uitest::writePNG(*window, "/tmp/me-png/feedback.png");
    auto alert = send("  ");  // blanks are feedback too
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "感谢您的反馈");
    EXPECT_EQ(screen->textView()->text(), "");
    auto fields = community.lastFeedback();
    ASSERT_TRUE(fields) << "the fake refuses unsorted, unsigned or named-device forms";
    // The two blanks arrive untrimmed.
    EXPECT_EQ((*fields)["content"], "  ");
    EXPECT_EQ((*fields)["user_id"], "-1");
}

TEST_F(QVBackTest, RefusalAndFailuresKeepTheText)
{
    community.setFeedbackReply(1, "内容过短");
    auto refused = send("很好用");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), "内容过短");
    EXPECT_EQ(screen->textView()->text(), "很好用");

    // The refusal set above is still in place, yet the message must now be the network failure,
    // since no usable answer gets through. Keeping the text lets the user try again.
    for (auto fault : { fakes::FakePeer::Fault::Fail, fakes::FakePeer::Fault::Cut, fakes::FakePeer::Fault::Garbage }) {
        community.setFault(fault);
        auto failed = send("很好用");
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->message(), QVBack::kNetworkFailure) << int(fault);
        EXPECT_EQ(screen->textView()->text(), "很好用");
    }
}

TEST_F(QVBackTest, EmptyTextIsNotSentAndLongPastesAreCut)
{
    screen->textView()->setText("");
    screen->commit();
    // The alert is read without running the loop, so the empty check has to happen within commit()
    // itself.
    auto alert = uitest::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "请输入您的反馈意见");
    alert->clickButtonAtIndex(0);
    EXPECT_FALSE(community.lastFeedback());

    screen->textView()->setText(std::string(490, 'a'));
    // Inserting 20 characters after 490 would make 510, over the limit. The method puts the
    // shortened text in the view itself and returns false, so that the view does not apply the
    // paste as well.
    EXPECT_FALSE(screen->shouldChangeText(*screen->textView(), { 490, 0 }, std::string(20, 'b')));
    EXPECT_EQ(ns::utf16Length(screen->textView()->text()), QVBack::kMaxLength);
    // Deleting a character is allowed even when the text is at its full length.
    EXPECT_TRUE(screen->shouldChangeText(*screen->textView(), { 0, 1 }, ""));
}

}  // namespace
