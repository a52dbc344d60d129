#pragma once
// Makes, wraps and closes the sharing screens of one share record (share
// list, edit screen, OAuth web screen, friend picker, icon sheet), owns the
// record's data service, keeps the caller's UI delegate, tracks which
// screen shows and reports the screens' results and closings.
// Main thread only.

#include "platform/uikit/Geometry.h"
#include "social/CVSocialDataService.h"
#include "social/CVSocialUIDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class NavigationController;
class View;
class ViewController;
}  // namespace ui
class CVSocialData;
class CVSocialIconSheet;

// The kinds of sharing screens.
enum CVSViewControllerType : int {
    CVSViewControllerTypeNone = -1,
    CVSViewControllerTypeShareList = 2,
    CVSViewControllerTypeShareEdit = 3,
    CVSViewControllerTypeAccount = 4,
    CVSViewControllerTypeOauth = 7,
    CVSViewControllerTypeFriend = 9,
    CVSViewControllerTypeIconSheet = 10,
};

class CVSocialControllerService : public std::enable_shared_from_this<CVSocialControllerService> {
public:
    static constexpr int kIconSheetTag = 1013;

    // Over CVSocialData::defaultData().
    static std::shared_ptr<CVSocialControllerService> defaultControllerService();
    // Tests: the next use makes a new one.
    static void resetDefaultControllerService();

    static std::shared_ptr<CVSocialControllerService> create();
    static std::shared_ptr<CVSocialControllerService> createWithCVSocialData(CVSocialData& data);

    std::shared_ptr<CVSocialDataService> socialDataService() const { return m_socialDataService; }
    CVSocialData& socialData() const;

    // Not owned.
    std::shared_ptr<CVSocialUIDelegate> socialUIDelegate() const { return m_socialUIDelegate.lock(); }
    void setSocialUIDelegate(std::weak_ptr<CVSocialUIDelegate> delegate) { m_socialUIDelegate = std::move(delegate); }
    void setShareText(std::optional<std::string> text, CVSocialImage image, std::weak_ptr<CVSocialUIDelegate> delegate);

    // ---- Screens (null when none can be made) -----------------------------
    std::shared_ptr<ui::NavigationController> getSocialShareListController();
    std::shared_ptr<ui::NavigationController> getSocialShareListControllerInternal();
    std::shared_ptr<ui::ViewController> getSocialAccountControllerInternal();
    // The wrapped edit screen; for "email" and "sms" the screen itself.
    std::shared_ptr<ui::ViewController> getSocialShareEditController(const std::string& platformName);
    std::shared_ptr<ui::ViewController> getSocialShareEditControllerInternal(
        const std::string& platformName, const std::optional<std::string>& sourceOpType);
    std::shared_ptr<ui::ViewController> getSocialOauthController(const std::string& platformName);
    std::shared_ptr<ui::ViewController> getSocialOauthControllerInternal(
        const std::string& platformName, const std::optional<std::string>& sourceOpType);
    std::shared_ptr<CVSocialIconSheet> getSocialIconActionSheetInController(
        std::shared_ptr<ui::ViewController> presenter);
    std::shared_ptr<CVSocialIconSheet> getSocialIconActionSheetInControllerInternal(
        std::shared_ptr<ui::ViewController> presenter);
    // The screen of a type, for a platform; log in first (type 7) when an
    // edit screen's platform is not authorised.
    std::shared_ptr<ui::ViewController> getSocialViewController(int viewControllerType);
    std::shared_ptr<ui::ViewController> getSocialViewController(
        int viewControllerType, const std::optional<std::string>& platformName);
    // The wrapping navigation controller of a screen.
    std::shared_ptr<ui::NavigationController> makeNavigationControllerWithContorller(
        std::shared_ptr<ui::ViewController> screen);
    // The close button (left bar item), closing with a cancel response.
    void addCloseButton(ui::ViewController& screen);

    // ---- Closing --------------------------------------------------------------
    void close();
    // None acts as closeWithCancelResponse.
    void closeWithResponse(const std::optional<CVSocialResponseEntity>& response);
    void closeWithCancelResponse();
    void didFinishedDismissViewController();

    // ---- State ------------------------------------------------------------------
    std::shared_ptr<ui::NavigationController> currentNavigationController() const
    {
        return m_currentNavigationController.lock();
    }
    std::shared_ptr<ui::ViewController> currentViewController() const { return m_currentViewController.lock(); }
    const std::optional<std::string>& currentSnsPlatformName() const { return m_currentSnsPlatformName; }
    void setCurrentSnsPlatformName(std::optional<std::string> name) { m_currentSnsPlatformName = std::move(name); }
    // The screen to show after a login: 3 while an edit screen waits.
    int nextViewController { CVSViewControllerTypeNone };
    int currentViewControllerType() const { return m_currentViewControllerType; }
    void setCurrentViewControllerType(int type) { m_currentViewControllerType = type; }
    const std::vector<int>& viewControllerTypes() const { return m_viewControllerTypes; }
    const ui::Color& defaultColor() const { return m_defaultColor; }

    explicit CVSocialControllerService(CVSocialData& data);

private:
    void pushType(int type);
    void closeInternal();

    std::shared_ptr<CVSocialDataService> m_socialDataService;
    std::weak_ptr<CVSocialUIDelegate> m_socialUIDelegate;
    std::weak_ptr<ui::NavigationController> m_currentNavigationController;
    std::weak_ptr<ui::ViewController> m_currentViewController;
    std::optional<std::string> m_currentSnsPlatformName;
    int m_currentViewControllerType { CVSViewControllerTypeNone };
    std::vector<int> m_viewControllerTypes;
    ui::Color m_defaultColor;
};
