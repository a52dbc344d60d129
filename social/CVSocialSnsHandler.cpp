/*
 * Routes platform names to registered handlers and gives those handlers a common base of state,
 * reports and helpers. A click on the base looks up the platform's handler and forwards to it; a
 * handler waiting for another application is held weakly, and handleOpenURL passes the returning
 * URL on to it. The shared instance, the key and the waiting handler sit in function-local statics
 * common to the handlers, while the application information is kept per object with a keychain
 * copy behind it. An account upload runs as a chain of callbacks: post, keep locally, refresh,
 * answer.
 */
#include "social/CVSocialSnsHandler.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/graphics/JpegEncoder.h"
#include "platform/net/URLConnection.h"
#include "platform/security/Keychain.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "social/CVCache.h"
#include "social/CVImageLoader.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialAccountEntity.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialData.h"
#include "social/CVSocialDataService.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/CVSocialOpAnalytics.h"
#include "social/CVSocialUIDelegate.h"
#include "social/CVUtils.h"
#include "social/platforms/CVSocialProgressHUD.h"
#include "social/platforms/ClientUtilities.h"
#include "social/platforms/CVSocialToast.h"

#include <algorithm>
#include <cmath>

namespace {

// The application information holds the client applications' secrets: it
// is kept in the keychain, not in the plain cache.
constexpr const char* kAppInfoService = "CVSocialAppInfo";

const char* const kSchemeWarning =
    "\n------------------------------------------\n------------------------------------------\n"
    "注意，使用Corvane社会化组件的微博SSO功能，需要按照文档要求在xcode设置url scheme！\n"
    "------------------------------------------\n------------------------------------------\n";

// Seconds a picture of a share may take to load: the read blocks the screen.
constexpr double kImageReadTimeout = 5;

// Returned by reference so that shareInstance can fill the slot and resetSharedInstance can empty
// it. A function-local static is built on first use, so code running during static initialisation
// cannot meet it unbuilt.
std::shared_ptr<CVSocialSnsHandler>& sharedSlot()
{
    static std::shared_ptr<CVSocialSnsHandler> instance;
    return instance;
}

std::string& appKeySlot()
{
    static std::string key;
    return key;
}

// Weak, so registering as the waiting handler does not prolong its life: once its owners let it
// go, lock() gives null and the slot counts as empty.
std::weak_ptr<CVSocialSnsHandlerDelegate>& currentSlot()
{
    static std::weak_ptr<CVSocialSnsHandlerDelegate> current;
    return current;
}

// The URL types of the application's information dictionary.
const ns::Value* urlTypes()
{
    // The static gives the returned pointer something to point at after the function ends. Each
    // call overwrites it, so a caller must finish with the array before urlTypes runs again.
    static ns::Value types;
    types = ns::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
    return types.is_array() ? &types : nullptr;
}

std::shared_ptr<ui::Window> firstWindow()
{
    auto windows = ui::Application::shared().windows();
    return windows.empty() ? nullptr : windows.front();
}

}  // namespace

std::shared_ptr<CVSocialSnsHandler> CVSocialSnsHandler::shareInstance()
{
    ns::requireMainThread();
    auto& instance = sharedSlot();
    if (!instance) {
        instance = std::make_shared<CVSocialSnsHandler>();
        // The slot is already filled here, so a receiver callback that asks for shareInstance
        // again gets this object instead of making a second one.
        CVSocialData::setAppInfoReceiver(instance);
    }
    return instance;
}

// The keychain copy of the application information stays in place, so appInfo() on a new instance
// can still return it after a reset.
void CVSocialSnsHandler::resetSharedInstance()
{
    sharedSlot().reset();
    currentSlot().reset();
    appKeySlot().clear();
}

CVSocialSnsHandler::CVSocialSnsHandler() = default;
CVSocialSnsHandler::~CVSocialSnsHandler() = default;

// ---- Key and application information

const std::string& CVSocialSnsHandler::appkey() { return appKeySlot(); }

void CVSocialSnsHandler::setAppKey(const std::string& appKey) { appKeySlot() = appKey; }

void CVSocialSnsHandler::requestAppInfo(CVSocialCompletion completion)
{
    CVSUserManager::shareInstance().requestAppInfo(std::move(completion));
}

// Memory is set as well as the keychain, so that appInfo() still has a value when the stored text
// cannot be read back. A value that is not an object is stored too, but appInfo() does not hand it
// out.
void CVSocialSnsHandler::setAppInfo(const CVJsonValue& appInfo)
{
    if (appInfo.is_null())
        return;
    m_appInfo = appInfo;
    sec::Keychain().setSecret(appInfo.dump(), kAppInfoService, kAppInfoCacheName);
}

// The stored text is read on every call and, when it parses to an object, replaces the copy in
// memory; m_appInfo is only the fallback for a missing or unreadable entry. Broken text does not
// throw, because parse is told not to.
CVJsonValue CVSocialSnsHandler::appInfo()
{
    if (auto stored = sec::Keychain().secret(kAppInfoService, kAppInfoCacheName)) {
        auto parsed = CVJsonValue::parse(*stored, nullptr, false);
        if (parsed.is_object())
            m_appInfo = std::move(parsed);
    }
    return m_appInfo && m_appInfo->is_object() ? *m_appInfo : CVJsonValue::object();
}

// ---- Hand-back

std::shared_ptr<CVSocialSnsHandlerDelegate> CVSocialSnsHandler::currentSnsHandler() { return currentSlot().lock(); }

void CVSocialSnsHandler::setCurrentSnsHandler(std::shared_ptr<CVSocialSnsHandlerDelegate> handler)
{
    currentSlot() = handler;
}

bool CVSocialSnsHandler::handleOpenURL(const std::string& url)
{
    auto waiting = currentSnsHandler();
    // A handler that inherits this version and is itself the waiting one has no answer of its own,
    // so it declines here and stays registered.
    if (!waiting || waiting.get() == this)
        return false;
    // Cleared first, so a hand-over made by its answer stands; a URL that is
    // not its peer's reply (answered NO) leaves it waiting.
    currentSlot().reset();
    // The strong reference in waiting keeps the handler alive through this call even if its owner
    // lets go. It is put back only when it declined and nobody else registered meanwhile: if A
    // declines but registers B, B stays.
    const bool consumed = waiting->handleOpenURL(url);
    if (!consumed && !currentSnsHandler())
        currentSlot() = waiting;
    return consumed;
}

// ---- URL schemes

bool CVSocialSnsHandler::searchForURLSchemeWithURLName(std::string_view urlName)
{
    if (const ns::Value* types = urlTypes()) {
        for (const auto& type : *types) {
            const ns::Value* name = ns::find(type, "CFBundleURLName");
            if (name && name->is_string() && name->get<std::string>() == urlName)
                return true;
        }
    }
    ns::log(kSchemeWarning);
    return false;
}

std::optional<std::string> CVSocialSnsHandler::getUrlSchemeWithPrefix(std::string_view prefix)
{
    const ns::Value* types = urlTypes();
    return getUrlSchemeWithPrefix(prefix, types ? *types : ns::Value());
}

std::optional<std::string> CVSocialSnsHandler::getUrlSchemeWithPrefix(std::string_view prefix, const ns::Value& types)
{
    std::optional<std::string> found;
    if (types.is_array()) {
        for (const auto& type : types) {
            const ns::Value* schemes = ns::find(type, "CFBundleURLSchemes");
            if (!schemes || !schemes->is_array())
                continue;
            for (const auto& scheme : *schemes) {
                if (scheme.is_string() && scheme.get<std::string>().starts_with(prefix)) {
                    found = scheme.get<std::string>() + "://";
                    break;
                }
            }
        }
    }
    if (!found)
        ns::log(kSchemeWarning);
    return found;
}

bool CVSocialSnsHandler::searchForURLSchemeWithPrefix(std::string_view prefix)
{
    return getUrlSchemeWithPrefix(prefix).has_value();
}

// ---- Routing

std::shared_ptr<CVSocialSnsHandler> CVSocialSnsHandler::getSocialSnsHandler(std::string_view platformName)
{
    // Names are compared exactly. Several names share one handler, so that handler has to look at
    // the name it is passed. A name not listed here gives null, even if a handler for it is
    // registered.
    const CVSocialHandlerRegistry& registry = CVSocialHandlerRegistry::shared();
    if (platformName == "mgsession" || platformName == "mgtimeline")
        return registry.handler("CVSocialMingleHandler");
    if (platformName == "email" || platformName == "sms")
        return registry.handler("CVSocialMailHandler");
    if (platformName == "facebook" || platformName == "twitter")
        return registry.handler("CVSocialFacebookSnsHandler");
    if (platformName == "qq")
        return registry.handler("CVSocialQQHandler");
    return nullptr;
}

void CVSocialSnsHandler::clickHandlerWithSnsName(const std::string& platformName,
    std::shared_ptr<ui::ViewController> presenter, std::shared_ptr<CVSocialControllerService> service)
{
    auto handler = getSocialSnsHandler(platformName);
    // A handler that does not override the click would come back here.
    if (handler && handler.get() != this)
        handler->clickHandlerWithSnsName(platformName, std::move(presenter), std::move(service));
}

std::shared_ptr<CVSocialSnsPlatform> CVSocialSnsHandler::socialSnsPlatform(const std::string&) { return nullptr; }

void CVSocialSnsHandler::clickShareButton(const std::optional<std::string>&, const CVSocialImage&,
    std::shared_ptr<ui::ViewController>, CVSocialCompletion completion)
{
    if (!completion)
        return;
    CVSocialResponseEntity response;
    response.responseCode = CVSocialResponseEntity::kHandOverFailure;
    response.message = "post sns info fail!";
    completion(response);
}

void CVSocialSnsHandler::unOauth(CVSocialCompletion completion)
{
    if (!completion)
        return;
    CVSocialResponseEntity response;
    response.responseCode = CVSocialResponseEntity::kHandOverFailure;
    completion(response);
}

// ---- Reports and counters

void CVSocialSnsHandler::handleClickHandler(CVSocialControllerService& service, const std::string& platformName)
{
    if (auto delegate = service.socialUIDelegate())
        delegate->didSelectSocialPlatform(platformName, service.socialData());
}

// The delegate is told before the count is posted, and the count goes out even when the service
// has no delegate.
void CVSocialSnsHandler::handleClickHandler(
    CVSocialControllerService& service, const std::string& platformName, const std::optional<std::string>& sourceOpType)
{
    handleClickHandler(service, platformName);
    CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("3", sourceOpType, platformName);
}

void CVSocialSnsHandler::postOpWithSnsName(const std::string& platformName)
{
    CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("3", std::nullopt, platformName);
}

void CVSocialSnsHandler::postOpWithText(const std::optional<std::string>& text, const std::string& platformName)
{
    CVSocialDataService::ShareContent content;
    content.content = text.value_or("");
    content.sourceOpType = "3";
    CVSocialDataService::defaultDataService()->postSNSWithTypesInternal({ platformName }, std::move(content));
}

void CVSocialSnsHandler::handleUIDelegate(CVSocialUIDelegate* delegate, const std::string& platformName,
    int responseCode, const std::optional<std::string>& message, const std::optional<ns::Error>& error)
{
    if (!delegate)
        return;
    CVSocialResponseEntity response;
    response.responseCode = responseCode;
    response.message = message;
    response.viewControllerType = CVSViewControllerTypeShareEdit;
    response.responseType = 5;
    response.data = CVJsonValue::object({ { platformName, "" } });
    response.error = error;
    delegate->didFinishGetCVSocialDataInViewController(response);
}

// ---- Accounts

void CVSocialSnsHandler::upLoadSnsAccount(std::shared_ptr<CVSocialAccountEntity> account, CVSocialCompletion completion)
{
    // Posts the account, keeps it locally, then requests the account list before answering from
    // the local dictionary. The overlay stays up over both requests: the callbacks capture it, and
    // whichever ends the run hides it.
    auto window = firstWindow();
    auto hud = CVSocialProgressHUD::initWithWindow(window.get());
    if (window)
        window->addSubview(hud);
    hud->show(true);
    CVUtils::outLog("snsAccount is %@", account ? account->description() : std::string("nil"));
    if (!account) {
        hud->hide(true);
        return;
    }
    const std::string platformName = account->platformName;
    CVSocialAccountManager::postSnsAccountInternal(
        account,
        [hud, account, platformName, completion](const CVSocialResponseEntity& reply) {
            if (reply.responseCode != CVSocialResponseEntity::kSuccess) {
                hud->hide(true);
                if (completion) {
                    CVSocialResponseEntity failure;
                    failure.responseType = 9;
                    failure.viewControllerType = CVSViewControllerTypeOauth;
                    failure.responseCode = CVSocialResponseEntity::kHandOverFailure;
                    failure.message = "post sns info fail!";
                    completion(failure);
                }
                std::make_shared<ui::AlertView>(CVUtils::localizedString("oauth_error_title", "授权失败"),
                    CVUtils::localizedString("oauth_error_message", "服务器繁忙，授权失败，请稍后再试"),
                    std::weak_ptr<ui::AlertViewDelegate>(), CVUtils::localizedString("button_ok", "好"))
                    ->show();
                return;
            }
            // Kept only after the service accepted it, so a refused account is not stored by this
            // path.
            CVSocialAccountManager::setSnsAccount(account);
            // The refresh's own result is ignored: the upload has already succeeded, so a failed
            // refresh still ends in a success answer.
            CVSocialDataService::defaultDataService()->requestSocialAccountWithCompletionInternal(
                [hud, platformName, completion, reply](const CVSocialResponseEntity&) {
                    hud->hide(true);
                    if (!completion)
                        return;
                    CVSocialResponseEntity answer = reply;
                    answer.responseCode = CVSocialResponseEntity::kSuccess;
                    answer.message = "no error";
                    answer.responseType = 9;
                    answer.viewControllerType = CVSViewControllerTypeOauth;
                    CVJsonValue fields = CVJsonValue::object();
                    const auto& accounts = CVSocialAccountManager::socialAccountDictionary();
                    if (auto found = accounts.find(platformName); found != accounts.end() && found->second) {
                        fields["usid"] = found->second->usid;
                        fields["accessToken"] = found->second->accessToken;
                        fields["username"] = found->second->userName;
                    }
                    answer.data = CVJsonValue::object({ { platformName, fields } });
                    completion(answer);
                });
        },
        "4");
}

void CVSocialSnsHandler::removeMaskView()
{
    if (m_toast)
        m_toast->removeToast();
    m_toast.reset();
}

// ---- Helpers

cg::Image CVSocialSnsHandler::scaleImage(const cg::Image& image, double width, double height)
{
    // Limits are compared in pixels, while the size handed to scaled() is divided by the image's
    // own scale. A 1200 by 800 pixel image at scale 2 in a 600 by 600 box gets min(0.5, 0.75) =
    // 0.5, so 300 by 200 is requested, which is 600 by 400 pixels. One side at or over its limit
    // is enough to scale.
    const double w = image.pixelWidth();
    const double h = image.pixelHeight();
    if (image.isNull() || (w < width && h < height))
        return image;
    const double factor = std::min(width / w, height / h);
    auto scaled = image.scaled(ui::Size { w * factor / image.scale(), h * factor / image.scale() });
    return scaled ? *scaled : image;
}

ns::Data CVSocialSnsHandler::scaleAndComplessImage(const cg::Image& image, double width, double height)
{
    auto jpeg = cg::JpegEncoder::encode(scaleImage(image, width, height), 0.8);
    return jpeg ? *jpeg : ns::Data {};
}

std::optional<std::string> CVSocialSnsHandler::subString(std::string_view text, std::size_t bytesLength)
{
    return ClientUtilities::subString(text, bytesLength);
}

CVSocialImage CVSocialSnsHandler::getShareImage(CVSocialData& data, const std::string& platformName)
{
    // A resource of type 0 counts as not set. The order of preference is the platform's own image
    // resource, its own image, the record's image resource, the record's image. When the platform
    // has a typed resource that yields no picture, the record's resource is not tried; the choice
    // goes on to the two images.
    auto config = data.extConfig();
    auto own = config ? config->snsData(platformName) : nullptr;
    auto resource =
        own && own->urlResource && own->urlResource->resourceType() != 0 ? own->urlResource : data.urlResource();
    CVSocialImage result;
    if (resource && resource->resourceType() == CVSocialUrlResource::CVSocialUrlResourceTypeImage && resource->url()) {
        if (auto url = net::URL::fromString(*resource->url())) {
            // A cached picture avoids the blocking read. A URL that does not parse, a failed read
            // or bytes that do not decode leave result empty, and the images set directly are
            // tried next.
            if (auto cached = CVCache::currentCache()->imageForKey(CVImageLoader::cacheKeyForURL(*url))) {
                result = *cached;
            } else {
                net::URLRequest request(*url, net::URLRequest::UseProtocolCachePolicy, kImageReadTimeout);
                if (auto bytes = net::URLConnection::sendSynchronousRequest(request))
                    if (auto image = cg::Image::decode(*bytes))
                        result = *image;
            }
        }
    }
    // The record's resource may have filled result by now; an image set for this platform still
    // wins over it.
    if (own && (!own->urlResource || own->urlResource->resourceType() == 0) && hasImage(own->shareImage))
        result = own->shareImage;
    if (hasImage(result))
        return result;
    if (own && hasImage(own->shareImage))
        return own->shareImage;
    return data.shareImage();
}
