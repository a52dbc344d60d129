// The share screens inside the sharing core: the controller service makes
// them through the factory (a login first for a platform without an
// account), and the screens reach the service's delegate and records.

#include "social/CVSShareScreens.h"

#include "social/CVSOauthViewController.h"
#include "social/CVSShareListController.h"
#include "social/CVShareEditViewController.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialFriendViewController.h"
#include "social/CVSocialIconActionSheet.h"
#include "social/CVSocialUIDelegate.h"
#include "tests/social/ShareScreenTest.h"

#include <gtest/gtest.h>

namespace {

// Responses are kept in the order they arrive, so a test reads the answer to its latest close with
// back().
class Listener : public CVSocialUIDelegate {
public:
    void didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity& response) override
    {
        results.push_back(response);
    }
    std::vector<CVSocialResponseEntity> results;
};

class CVSShareScreensTest : public sharingtest::ShareScreenTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the screens are registered for the factory. The
        // default service is reset before it is fetched: the other way round, service would point
        // at the instance from before the reset.
        ShareScreenTest::SetUp();
        registerShareScreens();
        CVSocialControllerService::resetDefaultControllerService();
        service = CVSocialControllerService::defaultControllerService();
        service->setSocialUIDelegate(listener);
    }
    std::shared_ptr<CVSocialControllerService> service;
    // Built with the fixture, so it already exists when SetUp hands it to the service.
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(CVSShareScreensTest, TheServiceMakesEveryScreenThroughTheFactory)
{
    // No account: the edit screen waits behind the login.
    auto first = service->getSocialViewController(CVSViewControllerTypeShareEdit, "blipper");
    EXPECT_TRUE(std::dynamic_pointer_cast<CVSOauthViewController>(first));
    EXPECT_EQ(service->nextViewController, CVSViewControllerTypeShareEdit);

    // Closing the wrapped login before it finished tells the delegate.
    auto wrapped = service->getSocialOauthController("blipper");
    ASSERT_TRUE(wrapped);
    window->setRootViewController(wrapped);
    ns::RunLoop::main().advance(1);
    // The service returns the login wrapped in a navigation controller. The static cast relies on
    // that, and the dynamic cast checks that the page on top is the login.
    auto login = std::dynamic_pointer_cast<CVSOauthViewController>(
        std::static_pointer_cast<ui::NavigationController>(wrapped)->topViewController());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->title(), "授权");
    // No blipper account is stored yet, so closing gives up a login and the service makes the
    // cancel answer, code 5052, by itself.
    service->closeWithCancelResponse();
    ASSERT_FALSE(listener->results.empty());
    EXPECT_EQ(listener->results.back().responseCode, 5052);
    ns::RunLoop::main().advance(1);

    // With a stored account the same call that gave a login at the top of the test now gives the
    // edit screen.
    auto account = CVSocialAccountEntity::initWithPlatformName("blipper");
    account->usid = "b1";
    account->accessToken = "tok";
    CVSocialAccountManager::setSnsAccount(account);
    auto edit = service->getSocialViewController(CVSViewControllerTypeShareEdit, "blipper");
    ASSERT_TRUE(std::dynamic_pointer_cast<CVShareEditViewController>(edit));
    EXPECT_TRUE(std::dynamic_pointer_cast<CVSocialFriendViewController>(
        service->getSocialViewController(CVSViewControllerTypeFriend, "blipper")));
    EXPECT_TRUE(std::dynamic_pointer_cast<CVSShareListController>(
        service->getSocialViewController(CVSViewControllerTypeShareList)));
    auto sheet = service->getSocialIconActionSheetInController(navigation->topViewController());
    ASSERT_TRUE(std::dynamic_pointer_cast<CVSocialIconActionSheet>(sheet));
    EXPECT_EQ(
        std::dynamic_pointer_cast<CVSocialIconActionSheet>(sheet)->tag(), CVSocialControllerService::kIconSheetTag);

    // The screens made above may have started work; the test ends only once that has come to rest,
    // so nothing runs on into the teardown.
    ASSERT_TRUE(testsupport::waitFor([&] { return idle(); }));
}

}  // namespace
