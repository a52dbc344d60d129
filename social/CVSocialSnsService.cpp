/*
 * Takes the application's calls and passes them on: returning URLs go to the shared handler, share
 * requests to a controller service that builds the screens. Both ways of presenting first run
 * setUpShare, which stores the key and the content, then get their screen, narrow it to the names
 * given, show it and post an analytics event. The controller service is kept between calls, so one
 * share's content is replaced by the next.
 */
#include "social/CVSocialSnsService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/ViewController.h"
#include "social/CVSViewControllerFactory.h"
#include "social/CVSocialData.h"
#include "social/CVSocialOpAnalytics.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVUtils.h"

CVSocialSnsService& CVSocialSnsService::sharedInstance()
{
    ns::requireMainThread();
    static CVSocialSnsService service;
    return service;
}

bool CVSocialSnsService::handleOpenURL(const std::string& url)
{
    return CVSocialSnsHandler::shareInstance()->handleOpenURL(url);
}

void CVSocialSnsService::applicationDidBecomeActive() { }

// Must run before a screen is requested, since it makes sure that m_socialControllerService
// exists. The presenter and the delegate are held weakly: this object lives as long as the
// application and would otherwise keep closed screens alive.
void CVSocialSnsService::setUpShare(std::shared_ptr<ui::ViewController> presenter,
    const std::optional<std::string>& appKey, std::optional<std::string> shareText, CVSocialImage shareImage,
    std::weak_ptr<CVSocialUIDelegate> delegate)
{
    m_presentingController = presenter;
    // A key that is passed replaces the stored one. Without one the earlier key stays in use, and
    // if there is none either, that is logged and the set-up goes on.
    if (appKey)
        CVSocialData::setAppKey(*appKey);
    else if (CVSocialData::appKey().empty())
        ns::log("you should set Corvane Appkey!");
    // A service put in through setSocialControllerService is kept; the default is taken only when
    // there is none.
    if (!m_socialControllerService)
        m_socialControllerService = CVSocialControllerService::defaultControllerService();
    m_socialControllerService->setShareText(std::move(shareText), std::move(shareImage), std::move(delegate));
}

void CVSocialSnsService::presentSnsController(std::shared_ptr<ui::ViewController> presenter,
    const std::optional<std::string>& appKey, std::optional<std::string> shareText, CVSocialImage shareImage,
    const std::optional<std::vector<std::string>>& shareToSnsNames, std::weak_ptr<CVSocialUIDelegate> delegate)
{
    CVSocialSnsService& self = sharedInstance();
    self.setUpShare(presenter, appKey, std::move(shareText), std::move(shareImage), std::move(delegate));
    auto list = self.m_socialControllerService->getSocialShareListControllerInternal();
    // The names belong to the list screen, not to the controller around it, hence the cast of the
    // visible screen. They are set before presenting. With no names passed the screen keeps its
    // configured platforms; an empty list is not the same and is handed on as it is.
    if (list && shareToSnsNames) {
        if (auto screen = std::dynamic_pointer_cast<CVSocialShareListScreen>(list->visibleViewController()))
            screen->setAllSnsArray(CVSocialPlatformNames(shareToSnsNames->begin(), shareToSnsNames->end()));
    }
    if (list && presenter)
        presenter->presentViewController(list, true);
    CVSocialOpAnalytics::postSocialAnalytics("1");
}

void CVSocialSnsService::presentSnsIconSheetView(std::shared_ptr<ui::ViewController> presenter,
    const std::optional<std::string>& appKey, std::optional<std::string> shareText, CVSocialImage shareImage,
    const std::optional<std::vector<std::string>>& shareToSnsNames, std::weak_ptr<CVSocialUIDelegate> delegate)
{
    CVSocialSnsService& self = sharedInstance();
    self.setUpShare(presenter, appKey, std::move(shareText), std::move(shareImage), std::move(delegate));
    auto sheet = self.m_socialControllerService->getSocialIconActionSheetInControllerInternal(presenter);
    if (sheet) {
        if (shareToSnsNames)
            sheet->setSnsNames(*shareToSnsNames);
        // The sheet goes into the outermost container, so that it covers the bars too. A screen in
        // a navigation controller inside a tab bar controller uses the tab bar controller's view;
        // without tabs, the navigation view is used if its bar is showing, else the screen's own
        // view.
        std::shared_ptr<ui::View> host;
        if (!presenter) {
            CVUtils::outLog("you must pass the controller !!");
        } else if (auto* tabs = presenter->tabBarController()) {
            host = tabs->view();
        } else if (auto* navigation = presenter->navigationController();
                   navigation && !navigation->isNavigationBarHidden()) {
            host = navigation->view();
        } else {
            host = presenter->view();
        }
        sheet->showInView(host);
    }
    // "2" marks the icon sheet, "1" the share list.
    CVSocialOpAnalytics::postSocialAnalytics("2");
}
