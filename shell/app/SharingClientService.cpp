/*
 * Adapts the app's sharing calls to the social client, whose settings live in that client and not
 * here. Construction registers the platform handlers; after that, keys, share content and message
 * texts are stored ahead of a share. A share then goes one of two ways: through a platform's own
 * click handler, or as a direct post whose response code comes back to the caller. On the way,
 * empty strings become absent options and plain references become the shared pointers the client
 * takes.
 */
#include "shell/app/SharingClientService.h"

#include "platform/uikit/Image.h"
#include "platform/uikit/ViewController.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialData.h"
#include "social/CVSocialDataService.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVSocialSnsService.h"
#include "social/platforms/handlers/CVSocialBlipperHandler.h"
#include "social/platforms/handlers/CVSocialMingleHandler.h"
#include "social/platforms/handlers/CVSocialPlatformHandlers.h"

namespace {

// Gives the client an image by value. A null image, or one without pixel data, yields a
// default-constructed CVSocialImage, so callers can pass their pointer on unchecked.
CVSocialImage shareImageOf(const ui::Image* image)
{
    if (image && image->cgImage())
        return *image->cgImage();
    return {};
}

// The client takes a shared pointer while the service interface passes a reference. The screen
// must already be owned by a shared_ptr, since shared_from_this throws std::bad_weak_ptr
// otherwise.
std::shared_ptr<ui::ViewController> sharedScreen(ui::ViewController& screen)
{
    return std::static_pointer_cast<ui::ViewController>(screen.shared_from_this());
}

}  // namespace

SharingClientService::SharingClientService()
{
    registerSocialPlatformHandlers();
    // The handler base takes the key and the platforms' information.
    CVSocialSnsHandler::shareInstance();
}

void SharingClientService::setAppKey(const std::string& appKey) { CVSocialData::setAppKey(appKey); }

void SharingClientService::setMingleApp(const std::string& appId, const std::string& appSecret, const std::string& url)
{
    // An empty address is passed as nullopt, so the client can tell "no address given" from an
    // address.
    CVSocialMingleHandler::setMGAppId(appId, appSecret, url.empty() ? std::nullopt : std::optional<std::string>(url));
}

void SharingClientService::openBlipperSSO(const std::string& redirectURL)
{
    CVSocialBlipperHandler::openSSOWithRedirectURL(
        redirectURL.empty() ? std::nullopt : std::optional<std::string>(redirectURL));
}

void SharingClientService::applicationDidBecomeActive() { CVSocialSnsService::applicationDidBecomeActive(); }

bool SharingClientService::handleOpenURL(const std::string& url) { return CVSocialSnsService::handleOpenURL(url); }

void SharingClientService::setShareContent(const std::string& text, const ui::Image* image)
{
    CVSocialControllerService::defaultControllerService()->setShareText(
        text, shareImageOf(image), std::weak_ptr<CVSocialUIDelegate>());
}

void SharingClientService::setMingleMessage(
    int messageType, const std::string& title, const std::string& sessionURL, const std::string& timelineURL)
{
    auto config = CVSocialData::defaultData().extConfig();
    // Without a configuration object the message is dropped silently; nothing is kept for a later
    // try.
    if (!config)
        return;
    config->mgMessageType = messageType;
    config->title = title;
    // Type and title are common to both targets, but each target has its own address: the
    // session's and the timeline's are set separately.
    config->mingleSessionData->url = sessionURL;
    config->mingleTimelineData->url = timelineURL;
}

void SharingClientService::shareOnPlatform(const std::string& platformKey, ui::ViewController& presenter)
{
    auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName(platformKey);
    // An unknown key and a platform without a click handler both end here, and the caller gets no
    // sign that nothing was opened.
    if (!platform || !platform->snsClickHandler)
        return;
    platform->snsClickHandler(sharedScreen(presenter), CVSocialControllerService::defaultControllerService(), true);
}

void SharingClientService::postSNS(const std::vector<std::string>& platformKeys, const std::string& content,
    const ui::Image* image, const std::string& urlResource, ui::ViewController& presenter, Completion completion)
{
    // The app asks for resource type 0: no resource, the link travels in the
    // Mingle message.
    auto resource = CVSocialUrlResource::initWithSnsResourceType(0, urlResource);
    // The completion is captured by copy because the response may arrive after this call has
    // returned. It may be empty, hence the test before it is called, and it receives just the
    // response code.
    CVSocialDataService::defaultDataService()->postSNSWithTypes(platformKeys, content, shareImageOf(image),
        std::nullopt, resource, sharedScreen(presenter), [completion](const CVSocialResponseEntity& response) {
            if (completion)
                completion(response.responseCode);
        });
}
