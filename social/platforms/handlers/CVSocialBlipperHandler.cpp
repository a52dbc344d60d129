/*
 * Runs the Blipper login: it builds a client from the stored application credentials, starts the
 * sign-on and turns the client's callbacks into one response for the caller.
 * openSSOWithRedirectURL comes first, since it prepares the client and registers the shared
 * handler as login delegate. When the credentials are not there yet, the client is made after the
 * sharing service replies. loginWithController then stores the completion that the delegate
 * callbacks use: a success goes on to the account upload, while a cancel or failure ends in
 * finishWith.
 */
#include "social/platforms/handlers/CVSocialBlipperHandler.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "social/CVSocialAccountEntity.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "social/CVSocialSnsPlatformManager.h"

namespace {

std::shared_ptr<CVSocialBlipperHandler>& sharedSlot()
{
    static std::shared_ptr<CVSocialBlipperHandler> handler;
    return handler;
}

// The application's key and secret for Blipper, from the sharing service's
// platform information.
std::optional<std::pair<std::string, std::string>> blipperCredentials()
{
    CVJsonValue info = CVSocialSnsHandler::shareInstance()->appInfo();
    if (!info.is_object() || !info.contains("blipper") || !info["blipper"].is_object())
        return std::nullopt;
    const CVJsonValue& entry = info["blipper"];
    auto text = [&](const char* key) {
        // A missing or non-text value becomes an empty string and the pair still counts as
        // present; nullopt means that the "blipper" object itself is absent.
        return entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : std::string();
    };
    return std::make_pair(text("key"), text("secret"));
}

}  // namespace

std::shared_ptr<CVSocialBlipperHandler> CVSocialBlipperHandler::shareInstance()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<CVSocialBlipperHandler>();
    return slot;
}

void CVSocialBlipperHandler::resetSharedInstance() { sharedSlot().reset(); }

void CVSocialBlipperHandler::openSSOWithRedirectURL(std::optional<std::string> redirectURL)
{
    auto handler = shareInstance();
    handler->setRedirectURL(std::move(redirectURL));
    if (auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName("blipper"))
        platform->platformInternal()->socialLoginDelegate = handler;
}

void CVSocialBlipperHandler::setRedirectURL(std::optional<std::string> redirectURL)
{
    std::string redirectURI = redirectURL.value_or(ns::Configuration::shared().string("sharing.blipperRedirectUrl"));
    std::optional<std::string> callbackScheme =
        ssoCallbackScheme(ns::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes"));
    // With the credentials at hand the client is made at once. On a first set-up without them it
    // appears after the reply; until then isClientInstall answers false and a login ends with code
    // 0.
    if (blipperCredentials()) {
        makeBlipper(redirectURI, callbackScheme);
        return;
    }
    // The reply may come after the handler is gone, so the callback holds it weakly; the address
    // and scheme are copied because these locals may end before it runs.
    std::weak_ptr<CVSocialBlipperHandler> weakSelf = weak_from_this();
    CVSocialSnsHandler::shareInstance()->requestAppInfo(
        [weakSelf, redirectURI, callbackScheme](const CVSocialResponseEntity& response) {
            // The reply is the information: kept (and cached) before it is read.
            if (response.responseCode == CVSocialResponseEntity::kSuccess && response.data)
                CVSocialSnsHandler::shareInstance()->setAppInfo(*response.data);
            if (auto self = weakSelf.lock(); self && blipperCredentials())
                self->makeBlipper(redirectURI, callbackScheme);
        });
}

std::optional<std::string> CVSocialBlipperHandler::ssoCallbackScheme(const ns::Value& urlTypes)
{
    // The dotted prefix is tried first because the plain one matches more: with the plain one
    // alone, "blipperkit" could be taken in place of "blipper.123".
    std::optional<std::string> scheme = CVSocialSnsHandler::getUrlSchemeWithPrefix("blipper.", urlTypes);
    return scheme ? scheme : CVSocialSnsHandler::getUrlSchemeWithPrefix("blipper", urlTypes);
}

void CVSocialBlipperHandler::makeBlipper(
    const std::string& redirectURI, const std::optional<std::string>& callbackScheme)
{
    auto credentials = blipperCredentials();
    if (!credentials)
        return;
    // The handler owns the client, so the client gets it as a weak pointer; two strong ones would
    // keep both alive. weak_from_this is empty unless a shared_ptr owns the handler, as
    // shareInstance arranges.
    m_blipper = CVSocialBlipper::initWithAppKey(
        credentials->first, credentials->second, redirectURI, callbackScheme, weak_from_this());
}

bool CVSocialBlipperHandler::isClientInstall(const std::string&) { return m_blipper && m_blipper->canLogIn(); }

bool CVSocialBlipperHandler::checkUrlSchema() { return CVSocialSnsHandler::searchForURLSchemeWithPrefix("blipper"); }

void CVSocialBlipperHandler::loginWithController(
    std::shared_ptr<ui::ViewController>, CVSocialCompletion completion, const std::string&)
{
    if (!m_blipper) {
        // Without a client the caller still gets an answer, through the same path as a failed
        // login: code 0 and no error.
        m_completion = std::move(completion);
        finishWith(0, std::nullopt);
        return;
    }
    ns::logf("blipper is %@", m_blipper->appKey());
    resetBlipper();
    // Stored first: a login the client can settle at once reports to it.
    m_completion = std::move(completion);
    m_blipper->logIn();
}

bool CVSocialBlipperHandler::handleOpenURL(const std::string& url)
{
    return m_blipper && m_blipper->handleOpenURL(url);
}

void CVSocialBlipperHandler::resetBlipper()
{
    if (m_blipper)
        m_blipper->setUserID(std::nullopt);
}

void CVSocialBlipperHandler::blipperDidLogIn(CVSocialBlipper& blipper)
{
    auto account = CVSocialAccountEntity::initWithPlatformName("blipper");
    account->usid = blipper.userID().value_or("");
    account->accessToken = blipper.accessToken().value_or("");
    account->expirationDate = blipper.expirationDate();
    // The completion stays: the next login replaces it.
    CVSocialSnsHandler::shareInstance()->upLoadSnsAccount(account, m_completion);
}

void CVSocialBlipperHandler::blipperLogInDidCancel(CVSocialBlipper&)
{
    finishWith(CVSocialResponseEntity::kCancelled, std::nullopt);
}

void CVSocialBlipperHandler::blipperLogInDidFailWithError(CVSocialBlipper&, const ns::Error* error)
{
    finishWith(0, error ? std::optional<ns::Error>(*error) : std::nullopt);
}

void CVSocialBlipperHandler::finishWith(int responseCode, const std::optional<ns::Error>& error)
{
    // The completion is moved out and cleared before it is called, so one that starts another
    // login can store its successor without having it wiped here.
    CVSocialCompletion completion = std::move(m_completion);
    m_completion = nullptr;
    if (!completion)
        return;
    CVSocialResponseEntity response;
    response.responseType = kResponseType;
    response.viewControllerType = kViewControllerType;
    response.responseCode = responseCode;
    response.error = error;
    response.data = CVJsonValue::object({ { "blipper", "" } });
    completion(response);
}
