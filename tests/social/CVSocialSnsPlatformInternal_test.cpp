/*
 * Follows a tap on a platform through to the edit screen, with or without a login in between. An
 * authorised account opens the editor directly; otherwise the platform takes the UI delegate's
 * place, waits for a login screen or client application, and then continues or reports the failure
 * to the caller. The tests play the login's part by storing an account and sending the answer
 * themselves. The operation counts show which road was taken.
 */
#include "social/CVSocialSnsPlatformInternal.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "social/CVSocialSnsService.h"
#include "tests/social/SharingCoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

using sharingtest::RecordingUIDelegate;
using sharingtest::SharingCoreTest;

class CVSocialSnsPlatformInternalTest : public SharingCoreTest {
protected:
    void SetUp() override
    {
        SharingCoreTest::SetUp();
        service = CVSocialControllerService::defaultControllerService();
        service->setSocialUIDelegate(delegate);
        blipper = CVSocialSnsPlatformManager::getSocialPlatformWithName("blipper");
    }

    // Runs the same handler a tap on the platform's icon would, with the recording delegate as the
    // caller's.
    void click() { blipper->snsClickHandler(presenter, service, true); }

    // The OAuth screen reports the login and goes.
    void finishLogin(int code)
    {
        CVSocialResponseEntity login;
        login.responseCode = code;
        login.viewControllerType = CVSViewControllerTypeOauth;
        // The answer goes to whichever delegate is installed at that moment, which during a login
        // is the platform's own and not the caller's. The screen is dismissed only afterwards.
        service->socialUIDelegate()->didFinishGetCVSocialDataInViewController(login);
        presenter->dismissViewController(false);
    }

    // Gives an empty string for a key never counted, so a missing count fails the comparison
    // instead of throwing.
    std::string count(const std::string& key)
    {
        const auto& counts = CVSocialOpAnalytics::shareInstance().opDictionary();
        auto found = counts.find(key);
        return found == counts.end() ? "" : found->second;
    }

    std::shared_ptr<RecordingUIDelegate> delegate = std::make_shared<RecordingUIDelegate>();
    std::shared_ptr<CVSocialControllerService> service;
    std::shared_ptr<CVSocialSnsPlatform> blipper;
};

// The client application of a platform, as its handler answers.
class ClientLogin : public CVSocialSnsHandlerDelegate {
public:
    bool handleOpenURL(const std::string& url) override
    {
        urls.push_back(url);
        return true;
    }
    bool isClientInstall(const std::string&) override { return true; }
    bool checkUrlSchema() override { return true; }
    void loginWithController(std::shared_ptr<ui::ViewController>, CVSocialCompletion done, const std::string&) override
    {
        // Only keeps the completion, so the test decides when the client application answers.
        completion = std::move(done);
    }
    std::vector<std::string> urls;
    CVSocialCompletion completion;
};

TEST_F(CVSocialSnsPlatformInternalTest, AnAuthorisedPlatformOpensTheEditScreenAtOnce)
{
    // Type 3 is the edit screen and type 7 the login screen, as the checks on the presented type
    // show.
    registerScreens({ 3, 7 });
    authorise("blipper");
    click();
    auto screen = presentedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->type, 3);
    EXPECT_EQ(screen->platformName, "blipper");
    EXPECT_EQ(delegate->selected, std::vector<std::string> { "blipper" });
    // Opening the editor straight from the tap is counted with source 3; after a login the same
    // step has source 4, giving "4+9-11".
    EXPECT_EQ(count("3+9-11"), "1");
    EXPECT_EQ(count("3-11"), "1");
    EXPECT_EQ(service->socialUIDelegate(), delegate);
    EXPECT_EQ(CVSocialConfigInternal::shareInstance().qqType, 1);
}

TEST_F(CVSocialSnsPlatformInternalTest, WithoutAnAccountTheLoginComesFirstAndTheEditScreenHalfASecondAfter)
{
    ns::ScopedVirtualClock clock;
    registerScreens({ 3, 7 });
    authorise("blipper", true);  // expired
    click();
    auto login = presentedScreen();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type, 7);
    EXPECT_EQ(count("4+7-11"), "1");
    // The platform follows the login screens in the caller's place.
    EXPECT_NE(service->socialUIDelegate(), delegate);

    // Stores a valid account before the answer, as a real login would have done by then.
    authorise("blipper");
    finishLogin(200);
    // The editor waits 0.5 seconds after the login reports: nothing at 0.4, and the screen once a
    // further 0.1 has passed.
    ns::RunLoop::main().advance(0.4);
    EXPECT_FALSE(presentedScreen());
    ns::RunLoop::main().advance(0.1);
    auto edit = presentedScreen();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->type, 3);
    EXPECT_EQ(count("4+9-11"), "1");
    // The caller's delegate is back in place, and it hears nothing of the successful login because
    // the share is still going on.
    EXPECT_EQ(service->socialUIDelegate(), delegate);
    EXPECT_TRUE(delegate->responses.empty());
}

TEST_F(CVSocialSnsPlatformInternalTest, AFailedOrImpossibleLoginReachesTheCallerOnce)
{
    ns::ScopedVirtualClock clock;
    registerScreens({ 3, 7 });
    click();
    // Any code but success ends the share: the caller gets the code itself, and no editor follows.
    finishLogin(5052);
    ns::RunLoop::main().advance(0.5);
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_EQ(delegate->responses[0].responseCode, 5052);
    EXPECT_FALSE(presentedScreen());
    // A repeated answer of the login screen finds no completion left.
    CVSocialResponseEntity late;
    late.responseCode = 200;
    // Sent straight to the platform's internal object, since the first answer has already used up
    // the completion. Even a success code must open nothing now.
    blipper->platformInternal()->didFinishGetCVSocialDataInViewController(late);
    ns::RunLoop::main().advance(0.5);
    EXPECT_FALSE(presentedScreen());
    EXPECT_EQ(delegate->responses.size(), 1u);

    // No login screen in the program: the caller hears 5051 at once.
    registerScreens({ 3 });
    // The earlier registration of the login screen would otherwise remain, because registering
    // only type 3 does not remove type 7.
    CVSViewControllerFactory::sharedInstance().registerScreen(7, nullptr);
    service->setSocialUIDelegate(delegate);
    click();
    ASSERT_EQ(delegate->responses.size(), 2u);
    EXPECT_EQ(delegate->responses[1].responseCode, 5051);
}

TEST_F(CVSocialSnsPlatformInternalTest, AClientLoginWaitsForItsApplicationWhichAnswersOnce)
{
    registerScreens({ 3, 7 });
    auto client = std::make_shared<ClientLogin>();
    // With a login delegate set, the tap goes to the client application and no login screen is
    // presented.
    blipper->platformInternal()->socialLoginDelegate = client;
    click();
    EXPECT_FALSE(presentedScreen());
    EXPECT_EQ(CVSocialSnsHandler::currentSnsHandler(), client);

    EXPECT_TRUE(CVSocialSnsService::handleOpenURL("blipper://sso?ok"));
    // The first URL releases the waiting handler, so the same URL again finds nobody to take it
    // and the client sees it once.
    EXPECT_FALSE(CVSocialSnsService::handleOpenURL("blipper://sso?ok"));
    EXPECT_EQ(client->urls, std::vector<std::string> { "blipper://sso?ok" });

    ASSERT_TRUE(client->completion);
    authorise("blipper");  // the handler uploaded and stored the account
    CVSocialResponseEntity done;
    done.responseCode = 200;
    client->completion(done);
    auto edit = presentedScreen();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->type, 3);
    EXPECT_EQ(count("4+9-11"), "1");
}

TEST_F(CVSocialSnsPlatformInternalTest, ClosingTheOauthScreenOfAShareMovesOnToTheEditScreen)
{
    registerScreens({ 3, 7 });
    click();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presenter->presentedViewController());
    ASSERT_TRUE(navigation);
    auto internal = blipper->platformInternal();
    EXPECT_EQ(internal->shareStatus, "1");
    authorise("blipper");  // the OAuth screen stored the account
    // True tells the OAuth screen that a share was waiting and the platform has moved on to the
    // editor. That resets the share status to "0", so the same call afterwards returns false.
    EXPECT_EQ(service->socialUIDelegate()->closeOauthWebViewController(*navigation, *service), true);
    ASSERT_TRUE(presentedScreen());
    EXPECT_EQ(presentedScreen()->type, 3);
    EXPECT_EQ(internal->shareStatus, "0");
    EXPECT_EQ(count("7+9-11"), "1");
    // A plain login does not.
    EXPECT_EQ(service->socialUIDelegate()->closeOauthWebViewController(*navigation, *service), false);
}

}  // namespace
