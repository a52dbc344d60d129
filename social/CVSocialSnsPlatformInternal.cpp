/*
 * Runs the share and login actions of one platform and stands between the login screens and the
 * caller's UI delegate. A share click goes straight to the platform's handler, opens the edit
 * screen when a valid token exists, or logs in first and opens it afterwards. During a login this
 * object replaces the service's delegate and keeps the caller's in socialUIDelegate; a login
 * screen's result comes back through didFinishGetCVSocialDataInViewController and a short timer to
 * the stored loginCompletion. The caller's delegate returns to the service when showEditScreen has
 * run or a click's login fails.
 */
#include "social/CVSocialSnsPlatformInternal.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ViewController.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialOpAnalytics.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatformManager.h"

namespace {

CVSocialResponseEntity loginFailure(const std::string& platformName)
{
    CVSocialResponseEntity response;
    response.responseCode = CVSocialResponseEntity::kHandOverFailure;
    response.message = "get user profile data failed!";
    response.viewControllerType = CVSViewControllerTypeOauth;
    response.data = CVJsonValue::object({ { platformName, "" } });
    return response;
}

}  // namespace

// Copies the name and looks up the type number, but keeps only the address of the owner, so
// needLogin and haveWebViewAuth are read from it at the time of each action. The object must be
// held by a shared_ptr, since its methods call shared_from_this().
CVSocialSnsPlatformInternal::CVSocialSnsPlatformInternal(CVSocialSnsPlatform& owner)
    : CVSocialSnsPlatform(owner.platformName)
    , snsPlatform(&owner)
{
    shareToType = CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(owner.platformName);
}

void CVSocialSnsPlatformInternal::snsLoginHandlerWithController(std::shared_ptr<ui::ViewController> presenter,
    std::shared_ptr<CVSocialControllerService> service, bool present, CVSocialCompletion completion,
    const std::optional<std::string>& sourceOpType)
{
    CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("4", sourceOpType, platformName);
    if (!service) {
        if (completion)
            completion(loginFailure(platformName));
        return;
    }
    // Stand in for the caller's delegate while the login screens run.
    auto current = service->socialUIDelegate();
    // On a repeated login the service's delegate may already be an object of this class. Saving it
    // would lose the caller's delegate and could make this object forward reports to itself.
    if (!std::dynamic_pointer_cast<CVSocialSnsPlatformInternal>(current))
        socialUIDelegate = current;
    service->setSocialUIDelegate(shared_from_this());

    if (socialLoginDelegate && socialLoginDelegate->isClientInstall(platformName)
        && socialLoginDelegate->checkUrlSchema()) {
        // Registered before the client starts, so that handleOpenURL can reach it when the client
        // comes back. The completion goes straight to it, without loginCompletion or the timer.
        CVSocialSnsHandler::setCurrentSnsHandler(socialLoginDelegate);
        socialLoginDelegate->loginWithController(presenter, std::move(completion), platformName);
        return;
    }
    std::shared_ptr<ui::ViewController> screen;
    if (snsPlatform && snsPlatform->haveWebViewAuth) {
        service->nextViewController = CVSViewControllerTypeNone;
        if (present) {
            screen = service->getSocialOauthControllerInternal(platformName, "4");
            if (screen && presenter) {
                loginCompletion = completion;
                presenter->presentViewController(screen, true);
                return;
            }
        } else if (presenter && presenter->navigationController()) {
            CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("7", "4", platformName);
            screen = service->getSocialViewController(CVSViewControllerTypeOauth, platformName);
            if (screen) {
                loginCompletion = completion;
                presenter->navigationController()->pushViewController(screen, true);
                return;
            }
        }
    }
    // No road to a login: the caller hears it at once.
    ns::log("CVSocial: no login screen for " + platformName);
    if (completion)
        completion(loginFailure(platformName));
}

void CVSocialSnsPlatformInternal::snsClickHandlerWithController(std::shared_ptr<ui::ViewController> presenter,
    std::shared_ptr<CVSocialControllerService> service, bool present, const std::optional<std::string>& sourceOpType)
{
    if (!service)
        return;
    CVSocialSnsHandler::handleClickHandler(*service, platformName, sourceOpType);
    if (shareToType == 10)
        ns::log("你需要按照文档要求添加qq空间设置才能进行分享");
    if (!(snsPlatform && snsPlatform->needLogin)) {
        CVSocialSnsHandler::shareInstance()->clickHandlerWithSnsName(platformName, presenter, service);
        return;
    }
    if (CVSocialAccountManager::isOauthAndTokenNotExpired(platformName)) {
        showEditScreen(presenter, service, present, "3");
        return;
    }
    // The callback may be stored in this object's own loginCompletion, where a strong pointer
    // would make a cycle that keeps the object alive.
    std::weak_ptr<CVSocialSnsPlatformInternal> weak = shared_from_this();
    snsLoginHandlerWithController(
        presenter, service, present,
        [weak, presenter, service, present](const CVSocialResponseEntity& response) {
            auto self = weak.lock();
            if (!self)
                return;
            if (response.responseCode == CVSocialResponseEntity::kSuccess) {
                self->showEditScreen(presenter, service, present, "4");
                return;
            }
            // The service gets the caller's delegate back before the failure is reported; the
            // local copy keeps it alive after socialUIDelegate is reset.
            if (auto delegate = self->socialUIDelegate) {
                service->setSocialUIDelegate(delegate);
                self->socialUIDelegate.reset();
                delegate->didFinishGetCVSocialDataInViewController(response);
            }
        },
        "3");
}

void CVSocialSnsPlatformInternal::showEditScreen(std::shared_ptr<ui::ViewController> presenter,
    std::shared_ptr<CVSocialControllerService> service, bool present, const std::string& sourceOpType)
{
    if (present) {
        auto screen = service->getSocialShareEditControllerInternal(platformName, sourceOpType);
        if (screen && presenter)
            presenter->presentViewController(screen, true);
    } else if (presenter && presenter->navigationController()) {
        if (auto screen = service->getSocialViewController(CVSViewControllerTypeShareEdit, platformName))
            presenter->navigationController()->pushViewController(screen, true);
    }
    // Runs even if no screen could be opened, so the service does not keep this object as its
    // delegate after a login.
    if (socialUIDelegate) {
        service->setSocialUIDelegate(socialUIDelegate);
        socialUIDelegate.reset();
    }
}

void CVSocialSnsPlatformInternal::didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity& response)
{
    // Results of the edit screen are passed on at once; those of other screens are taken as login
    // results and delayed.
    if (response.viewControllerType == CVSViewControllerTypeShareEdit) {
        if (socialUIDelegate)
            socialUIDelegate->didFinishGetCVSocialDataInViewController(response);
        return;
    }
    // The login screen is still closing: the next screen follows a moment later.
    std::weak_ptr<CVSocialSnsPlatformInternal> weak = shared_from_this();
    ns::Timer::scheduled(kLoginCompletionDelay, false, [weak, response](ns::Timer&) {
        if (auto self = weak.lock())
            self->performLoginCompletion(response);
    });
}

void CVSocialSnsPlatformInternal::performLoginCompletion(const CVSocialResponseEntity& response)
{
    // Emptied before the call, so a completion that starts another login can store a new one
    // without it being wiped afterwards. The explicit nullptr is needed because a moved-from
    // std::function has no specified content.
    CVSocialCompletion completion = std::move(loginCompletion);
    loginCompletion = nullptr;
    if (completion)
        completion(response);
}

void CVSocialSnsPlatformInternal::didCloseUIViewController(int viewControllerType)
{
    if (socialUIDelegate)
        socialUIDelegate->didCloseUIViewController(viewControllerType);
}

std::optional<bool> CVSocialSnsPlatformInternal::closeOauthWebViewController(
    ui::NavigationController& navigation, CVSocialControllerService& service)
{
    // The caller's delegate decides first; only an empty optional leaves the choice to the code
    // below.
    if (socialUIDelegate) {
        if (auto answer = socialUIDelegate->closeOauthWebViewController(navigation, service))
            return answer;
    }
    if (shareStatus != "1")
        return false;
    CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("9", "7", service.currentSnsPlatformName());
    if (auto screen = service.getSocialViewController(CVSViewControllerTypeShareEdit, service.currentSnsPlatformName()))
        navigation.pushViewController(screen, true);
    // The edit screen has been asked for here, so the login completion is dropped; a click's
    // completion would otherwise open a second one after the delay. With shareStatus at "0", a
    // further call answers false unless the delegate decides.
    loginCompletion = nullptr;
    shareStatus = "0";
    return true;
}
