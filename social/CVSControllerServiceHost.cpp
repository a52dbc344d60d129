/*
 * Carries out what the share screens ask for by passing it to one controller service. The platform
 * name and the kind of the next screen are kept in that service, so this object holds nothing but
 * the pointer to it. Results go to the service's UI delegate, click and login handlers come from
 * CVSocialSnsPlatformManager, and posts and requests go to the service's data service together
 * with the caller's completion. The delegate and the handlers may be absent, and the methods here
 * settle what the caller then gets.
 */
#include "social/CVSControllerServiceHost.h"

#include "platform/uikit/NavigationController.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialSnsPlatformManager.h"

namespace {

// Repacks a screen's content into the data service's form. The arguments are taken by value and
// moved on, so a caller that moves its content in makes no copy of it.
CVSocialDataService::ShareContent shareContent(CVSShareContent content, CVSocialCompletion completion)
{
    CVSocialDataService::ShareContent out;
    out.content = std::move(content.content);
    out.image = std::move(content.image);
    out.urlResource = std::move(content.urlResource);
    out.sourceOpType = std::move(content.sourceOpType);
    out.completion = std::move(completion);
    return out;
}

}  // namespace

// Shared ownership keeps the service alive as long as this host. The methods use the pointer
// unchecked, so it must not be null.
CVSControllerServiceHost::CVSControllerServiceHost(std::shared_ptr<CVSocialControllerService> service)
    : m_service(std::move(service))
{
}

std::string CVSControllerServiceHost::currentSnsPlatformName() const
{
    // With no platform chosen the name is empty, because the interface returns a plain string.
    return m_service->currentSnsPlatformName().value_or("");
}

void CVSControllerServiceHost::setCurrentSnsPlatformName(std::string name)
{
    m_service->setCurrentSnsPlatformName(std::move(name));
}

std::shared_ptr<ui::NavigationController> CVSControllerServiceHost::navigationController() const
{
    return m_service->currentNavigationController();
}

void CVSControllerServiceHost::close() { m_service->close(); }

void CVSControllerServiceHost::closeWithResponse(const CVSocialResponseEntity& response)
{
    m_service->closeWithResponse(response);
}

void CVSControllerServiceHost::closeWithCancelResponse() { m_service->closeWithCancelResponse(); }

void CVSControllerServiceHost::addCloseButton(ui::ViewController& screen) { m_service->addCloseButton(screen); }

int CVSControllerServiceHost::nextViewController() const { return m_service->nextViewController; }

void CVSControllerServiceHost::setNextViewController(int kind) { m_service->nextViewController = kind; }

std::shared_ptr<ui::ViewController> CVSControllerServiceHost::makeScreen(int kind)
{
    // The screen is made for the platform current at this moment, so setCurrentSnsPlatformName has
    // to come before this call when the platform changes.
    return m_service->getSocialViewController(kind, currentSnsPlatformName());
}

void CVSControllerServiceHost::didFinishGetCVSocialData(const CVSocialResponseEntity& response)
{
    if (auto delegate = m_service->socialUIDelegate())
        delegate->didFinishGetCVSocialDataInViewController(response);
}

// Leaves the closing to the UI delegate. The result is false when there is no delegate or no
// navigation controller, and also when the delegate returns no value.
bool CVSControllerServiceHost::closeOauthWebViewController()
{
    auto delegate = m_service->socialUIDelegate();
    auto navigation = m_service->currentNavigationController();
    if (!delegate || !navigation)
        return false;
    return delegate->closeOauthWebViewController(*navigation, *m_service).value_or(false);
}

std::weak_ptr<CVSocialUIDelegate> CVSControllerServiceHost::socialUIDelegate() const
{
    return m_service->socialUIDelegate();
}

void CVSControllerServiceHost::setSocialUIDelegate(std::weak_ptr<CVSocialUIDelegate> delegate)
{
    m_service->setSocialUIDelegate(std::move(delegate));
}

bool CVSControllerServiceHost::isDirectShareInIconActionSheet() const
{
    auto delegate = m_service->socialUIDelegate();
    return delegate && delegate->isDirectShareInIconActionSheet();
}

// Runs the platform's own click action; a name without a platform or handler does nothing. The
// presenting screen must already be owned by a shared_ptr, since shared_from_this throws
// otherwise. The same holds for runLoginHandler and postSnsWithDictionary.
void CVSControllerServiceHost::runClickHandler(const std::string& platformName, ui::ViewController& presenting)
{
    auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName(platformName);
    if (platform && platform->snsClickHandler)
        platform->snsClickHandler(
            std::static_pointer_cast<ui::ViewController>(presenting.shared_from_this()), m_service, false);
}

// Unlike the click action, a missing platform or handler is answered: the completion gets
// kHandOverFailure before this method returns, so a caller that waits for a result still receives
// one.
void CVSControllerServiceHost::runLoginHandler(
    const std::string& platformName, ui::ViewController& presenting, CVSocialCompletion completion)
{
    auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName(platformName);
    if (platform && platform->loginClickHandler)
        platform->loginClickHandler(
            std::static_pointer_cast<ui::ViewController>(presenting.shared_from_this()), m_service, false, completion);
    else if (completion) {
        CVSocialResponseEntity failure;
        failure.responseCode = CVSocialResponseEntity::kHandOverFailure;
        completion(failure);
    }
}

// Posts with the presenting screen attached, which postShare does not pass on. The completion
// travels inside the content, where shareContent puts it.
void CVSControllerServiceHost::postSnsWithDictionary(const std::string& platformName, CVSShareContent content,
    ui::ViewController& presenting, CVSocialCompletion completion)
{
    CVSocialDataService::SnsPost post;
    post.snsType = platformName;
    post.content = shareContent(std::move(content), std::move(completion));
    post.controller = std::static_pointer_cast<ui::ViewController>(presenting.shared_from_this());
    m_service->socialDataService()->postSnsWithDictionary(std::move(post));
}

void CVSControllerServiceHost::postShare(
    const std::string& platformName, CVSShareContent content, CVSocialCompletion completion)
{
    // The data service takes a list of platforms, so the single name becomes a list of one.
    m_service->socialDataService()->postSNSWithTypesInternal(
        { platformName }, shareContent(std::move(content), std::move(completion)));
}

void CVSControllerServiceHost::requestSocialData(CVSocialCompletion completion)
{
    // Here and in the requests below the completion is moved on, so calling it is left to the data
    // service.
    m_service->socialDataService()->requestSocialDataWithCompletionInternal(std::move(completion));
}

void CVSControllerServiceHost::requestSocialAccount(CVSocialCompletion completion)
{
    m_service->socialDataService()->requestSocialAccountWithCompletionInternal(std::move(completion));
}

void CVSControllerServiceHost::requestAddFollow(
    const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion)
{
    m_service->socialDataService()->requestAddFollowInternal(platformName, usids, std::move(completion));
}

void CVSControllerServiceHost::requestSnsFriends(const std::string& platformName, CVSocialCompletion completion)
{
    m_service->socialDataService()->requestSnsFriendsInternal(platformName, std::move(completion));
}
