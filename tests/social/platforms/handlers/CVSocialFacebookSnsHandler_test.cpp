/*
 * Drives the Facebook and Twitter rows through the system's compose sheet and checks what the
 * sharing delegate hears. The fixture registers the handler, builds a window and a share record,
 * and makes a controller service that reports to a recorder. A test calls a row's click handler
 * with that service, then taps a button of the sheet or looks for an alert. The sheet, the dialogs
 * and the platform table are shared by the process, so they are reset for each test.
 */
#include "social/platforms/handlers/CVSocialFacebookSnsHandler.h"

#include "platform/graphics/RasterContext.h"
#include "platform/services/ComposeSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialData.h"
#include "social/CVSocialExtConfig.h"
#include "social/CVSocialFacebookData.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVSocialUIDelegate.h"
#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace uitest = ui::testing;

// Keeps both delegate calls in one list, so a test can check their order as well as their content.
// The full responses are kept beside it for their messages.
struct UIRecorder : CVSocialUIDelegate {
    std::vector<std::string> events;
    std::vector<CVSocialResponseEntity> responses;
    void didSelectSocialPlatform(const std::string& name, CVSocialData&) override { events.push_back("chose " + name); }
    void didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity& response) override
    {
        events.push_back("answered " + std::to_string(response.responseCode));
        responses.push_back(response);
    }
};

// Sets up one record, its service and a visible window for a test. The members stay alive until
// TearDown() has closed what the test left open.
class ShareSheetTest : public sharingtest::SharingTest {
protected:
    void SetUp() override
    {
        sharingtest::SharingTest::SetUp();
        ui::Application::resetShared();
        ui::Dialog::clearShownDialogs();
        svc::ComposeSheet::resetShared();
        CVSocialData::setAppKey(sharingtest::appKey());
        // The handler has to be registered before the platform manager is reset below, so that the
        // new table is made with it in place.
        CVSocialHandlerRegistry::shared().registerHandler(
            "CVSocialFacebookSnsHandler", [] { return CVSocialFacebookSnsHandler::shareInstance(); });
        CVSocialSnsPlatformManager::resetSharedInstance();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        data.emplace("sheet-test");
        data->setExtConfig(std::make_shared<CVSocialExtConfig>());
        data->setShareText("黄金周报");
        // The record gets its configuration and text first, and the service is then made from it.
        service = CVSocialControllerService::createWithCVSocialData(*data);
        service->setSocialUIDelegate(recorder);
    }
    void TearDown() override
    {
        // Closes alerts a test left open, without animation, so the next test does not find them
        // on top.
        for (auto& dialog : ui::Dialog::visibleDialogs())
            dialog->dismissWithClickedButtonIndex(0, false);
        svc::ComposeSheet::resetShared();
        window->setRootViewController(nullptr);
        CVSocialHandlerRegistry::shared().unregisterHandler("CVSocialFacebookSnsHandler");
        sharingtest::SharingTest::TearDown();
    }

    // Does what a tap on the platform's row does, without a list on the screen. Only "facebook"
    // and "twitter" will do: for other names there is no row to call.
    void choose(const char* platformName)
    {
        CVSocialFacebookSnsHandler::getFacebookTwitterPlatform(platformName)->snsClickHandler(nullptr, service, true);
    }
    // Gives an empty text when no dialog is up or the top one is not an alert, so a comparison
    // with a title simply fails.
    std::string alertTitle()
    {
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(uitest::topAlert());
        return alert ? alert->title() : "";
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    // Made after the sharing state is reset: a record asks for its bar at once.
    std::optional<CVSocialData> data;
    std::shared_ptr<CVSocialControllerService> service;
    std::shared_ptr<UIRecorder> recorder = std::make_shared<UIRecorder>();
};

TEST_F(ShareSheetTest, TheSheetPostsTextAndPictureAndAnswers)
{
    auto& sheet = svc::ComposeSheet::shared();
    EXPECT_EQ(CVSocialFacebookSnsHandler::getFacebookTwitterPlatform("twitter")->shareToType, 22);
    EXPECT_EQ(CVSocialFacebookSnsHandler::getFacebookTwitterPlatform("facebook")->smallImageName,
        "CVSocialSDKResourcesNew.bundle/SnsPlatform/CVS_facebook_on.png");
    EXPECT_FALSE(CVSocialFacebookSnsHandler::getFacebookTwitterPlatform("email"));

    // The sheet opens only for a service that has an account; the other test shows what happens
    // without one.
    sheet.setAccount(svc::ComposeSheet::kFacebook, true);
    data->extConfig()->facebookData->shareImage = cg::RasterContext::make({ 6, 6 })->image();
    choose("facebook");
    ASSERT_TRUE(sheet.presented());
    EXPECT_EQ(sheet.presented()->serviceType, "com.apple.social.facebook");
    EXPECT_EQ(sheet.presented()->initialText, "黄金周报");  // the record's text: the data has none
    EXPECT_EQ(sheet.presented()->images.size(), 1u);
    ASSERT_TRUE(uitest::tap(uitest::findByText(sheet.screen()->view(), "发送")));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "chose facebook", "answered 200" }));
    // The delegate has its answer at once, but the report to the sharing server goes out on its
    // own. So the test waits until an exchange with action 5 has arrived.
    EXPECT_TRUE(testsupport::waitFor([&] {
        for (const auto& exchange : server->exchanges())
            if (exchange.action == 5)
                return true;
        return false;
    }));

    // The same share again, now cancelled: the choice is still announced, and the answer is 5052
    // with its message.
    recorder->events.clear();
    choose("facebook");
    ASSERT_TRUE(uitest::tap(uitest::findByText(sheet.screen()->view(), "取消")));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "chose facebook", "answered 5052" }));
    EXPECT_EQ(recorder->responses.back().message, "user cancel the operation");
}

TEST_F(ShareSheetTest, NoAccountOrNoSheet)
{
    // Twitter without an account: 5053 reaches the delegate before the alert.
    choose("twitter");
    // The refusal comes in place of the choice: there is no "chose twitter" before it.
    EXPECT_EQ(recorder->events, std::vector<std::string> { "answered 5053" });
    EXPECT_EQ(recorder->responses.back().message, "user not login");
    EXPECT_EQ(alertTitle(), "账号未登录");
    EXPECT_FALSE(svc::ComposeSheet::shared().presented());

    // The first alert has to go, or alertTitle() would not show which alert the next attempt
    // brings up.
    for (auto& dialog : ui::Dialog::visibleDialogs())
        dialog->dismissWithClickedButtonIndex(0, false);
    recorder->events.clear();
    // No Facebook account is set in this test either, yet the alert is about the system. So the
    // missing sheet is noticed before the missing account, and the delegate hears nothing of it.
    svc::ComposeSheet::shared().setPresent(false);
    choose("facebook");
    EXPECT_EQ(alertTitle(), "系统不支持");
    EXPECT_TRUE(recorder->events.empty());
}

}  // namespace
