#pragma once
// What the tests of the sharing core share: the data-layer fixture, a fresh
// platform table, settings, handler base and registries, a window with a
// presenting screen, and recording stand-ins for the sharing screens that
// other parts register (each made screen is kept with its type).

#include "platform/foundation/Date.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "social/CVSViewControllerFactory.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialDataService.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/platforms/CVSocialToast.h"
#include "social/platforms/CVSocialToastSettings.h"
#include "tests/social/SharingTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sharingtest {

// A sharing screen as the factory made it.
class RecordedScreen : public ui::ViewController {
public:
    RecordedScreen(int type, std::shared_ptr<CVSocialControllerService> service)
        : type(type)
        , platformName(service->currentSnsPlatformName())
        , nextViewController(service->nextViewController)
        , service(std::move(service))
    {
    }
    int type;
    std::optional<std::string> platformName;
    int nextViewController;
    std::shared_ptr<CVSocialControllerService> service;
};

// Keeps what a controller service hears.
class RecordingUIDelegate : public CVSocialUIDelegate {
public:
    void didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity& response) override
    {
        responses.push_back(response);
    }
    void didCloseUIViewController(int type) override { closed.push_back(type); }
    void didSelectSocialPlatform(const std::string& name, CVSocialData&) override { selected.push_back(name); }
    std::vector<CVSocialResponseEntity> responses;
    std::vector<int> closed;
    std::vector<std::string> selected;
};

inline void resetSharingCore()
{
    CVSocialSnsPlatformManager::resetSharedInstance();
    CVSocialConfigInternal::resetSharedInstance();
    CVSocialSnsHandler::resetSharedInstance();
    CVSocialControllerService::resetDefaultControllerService();
    CVSocialDataService::resetDefaultDataService();
    for (int type : { 2, 3, 4, 7, 9 })
        CVSViewControllerFactory::sharedInstance().registerScreen(type, nullptr);
    CVSViewControllerFactory::sharedInstance().registerIconSheet(nullptr);
    CVSocialToastSettings& toasts = CVSocialToastSettings::getSharedSettings();
    toasts.isHidden = false;
    toasts.gravity = CVSocialToastSettings::kGravityCenter;
    toasts.duration = 1000;
}

class SharingCoreTest : public SharingTest {
protected:
    void SetUp() override
    {
        SharingTest::SetUp();
        resetSharingCore();
        ui::Application::resetShared();
        window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
        presenter = std::make_shared<ui::ViewController>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
    }

    void TearDown() override
    {
        presenter.reset();
        window.reset();
        ui::Application::resetShared();
        resetSharingCore();
        SharingTest::TearDown();
    }

    // Screens of these types are made as recorded stand-ins.
    void registerScreens(std::initializer_list<int> types)
    {
        for (int type : types) {
            CVSViewControllerFactory::sharedInstance().registerScreen(
                type, [this, type](std::shared_ptr<CVSocialControllerService> service) {
                    auto screen = std::make_shared<RecordedScreen>(type, std::move(service));
                    made.push_back(screen);
                    return screen;
                });
        }
    }

    // The screen on top of what the presenter shows, or null.
    std::shared_ptr<RecordedScreen> presentedScreen() const
    {
        auto shown = presenter->presentedViewController();
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown))
            shown = navigation->topViewController();
        return std::dynamic_pointer_cast<RecordedScreen>(shown);
    }

    // A stored account of the platform, valid for a day (or expired).
    static void authorise(const std::string& platformName, bool expired = false)
    {
        auto account = CVSocialAccountEntity::initWithPlatformName(platformName);
        account->usid = platformName + "-usid";
        account->userName = "陈小明";
        account->expirationDate = ns::Date::now().timeIntervalSince1970() + (expired ? -60 : 86400);
        CVSocialAccountManager::setSnsAccount(account);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    std::vector<std::shared_ptr<RecordedScreen>> made;
};

}  // namespace sharingtest
