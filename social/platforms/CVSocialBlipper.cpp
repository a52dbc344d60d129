/*
 * Keeps one user's login to a web service and starts API requests with its token. logIn() opens a
 * sign-on URL, m_ssoLoggingIn marks the wait, and handleOpenURL() takes the reply. A token can
 * also be fetched by requestAccessTokenWithAuthorizationCode(); both ways end in
 * logInDidFinishWithAuthInfo(), which stores the login and tells the delegate. m_request holds the
 * token exchange and m_requests the running API requests, until requestDidFinish() lets go of
 * them.
 */
#include "social/platforms/CVSocialBlipper.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"

#include <cstdlib>

namespace {

// The platform's integer reading of a text: leading digits, else 0.
long long integerValue(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// A reply value as text (numbers come as numbers in JSON).
std::optional<std::string> textOf(const ns::Value& result, const char* key)
{
    // The token reply may carry a number either way: 3600 and "3600" both give "3600". Fractions,
    // booleans, null and containers count as absent.
    const ns::Value* value = ns::find(result, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    if (value->is_number_integer())
        return std::to_string(value->get<long long>());
    return std::nullopt;
}

}  // namespace

std::shared_ptr<CVSocialBlipper> CVSocialBlipper::initWithAppKey(std::string appKey, std::string appSecret,
    std::string appRedirectURI, std::optional<std::string> ssoCallbackScheme,
    std::weak_ptr<CVSocialBlipperDelegate> delegate)
{
    // The object has to live in a shared_ptr from the start: logIn() and handleOpenURL() call
    // shared_from_this(), which throws std::bad_weak_ptr without one.
    std::shared_ptr<CVSocialBlipper> blipper(new CVSocialBlipper);
    blipper->m_appKey = std::move(appKey);
    blipper->m_appSecret = std::move(appSecret);
    blipper->m_appRedirectURI = std::move(appRedirectURI);
    blipper->m_ssoCallbackScheme = std::move(ssoCallbackScheme);
    blipper->m_delegate = std::move(delegate);
    return blipper;
}

CVSocialBlipper::~CVSocialBlipper()
{
    // Requests are given a plain pointer to this object and may outlive it if a caller still holds
    // them, so the pointer is cleared here. Only the token exchange is also disconnected.
    for (const auto& request : m_requests)
        request->setBlipper(nullptr);
    if (m_request) {
        m_request->setBlipper(nullptr);
        m_request->disconnect();
    }
}

std::string CVSocialBlipper::apiBaseURL()
{
    // Read anew on each call, so a changed setting applies from the next request on.
    std::string base = ns::Configuration::shared().string("blipper.apiBaseUrl");
    return base.empty() ? "https://api.blipper.example" : base;
}

bool CVSocialBlipper::isLoggedIn() const { return m_userID && m_accessToken && m_expirationDate; }

bool CVSocialBlipper::isAuthorizeExpired() const
{
    // Without a date the answer is false, which is why isAuthValid() asks isLoggedIn() as well. At
    // the exact moment of expiry the login still counts as valid.
    return m_expirationDate && ns::Clock::current().now() > *m_expirationDate;
}

bool CVSocialBlipper::isAuthValid() const { return isLoggedIn() && !isAuthorizeExpired(); }

std::string CVSocialBlipper::ssoURL(const std::string& base) const
{
    CVSocialBlipperRequest::Params params {
        { "client_id", m_appKey },
        { "redirect_uri", m_appRedirectURI },
    };
    if (m_ssoCallbackScheme)
        params.emplace_back("callback_uri", *m_ssoCallbackScheme);
    return CVSocialBlipperRequest::serializeURL(base, params, "GET");
}

bool CVSocialBlipper::canLogIn() const
{
    auto& application = ui::Application::shared();
    if (ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad)
        return application.canOpenURL(kTabletSSOBase);
    return application.canOpenURL(ssoURL(kPhoneSSOBase));
}

void CVSocialBlipper::logIn()
{
    // Keeps this object alive if the delegate drops its last reference during a callback.
    auto self = shared_from_this();
    if (isAuthValid()) {
        if (auto delegate = m_delegate.lock())
            delegate->blipperDidLogIn(*this);
        return;
    }
    removeAuthData();
    m_ssoLoggingIn = false;
    // Every device here runs programs side by side (multitasking).
    auto& application = ui::Application::shared();
    if (ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad)
        m_ssoLoggingIn = application.openURL(ssoURL(kTabletSSOBase));
    // Reached on a phone, and on a tablet whose own sign-on URL could not be opened.
    if (!m_ssoLoggingIn)
        m_ssoLoggingIn = application.openURL(ssoURL(kPhoneSSOBase));
    // Nothing was opened, so no reply will come and the failure is told at once, with no error
    // object.
    if (!m_ssoLoggingIn)
        if (auto delegate = m_delegate.lock())
            delegate->blipperLogInDidFailWithError(*this, nullptr);
}

void CVSocialBlipper::logOut()
{
    removeAuthData();
    if (auto delegate = m_delegate.lock())
        delegate->blipperDidLogOut(*this);
}

bool CVSocialBlipper::handleOpenURL(const std::string& url)
{
    if (!m_ssoCallbackScheme)
        return false;
    // The parameters carry the token: only the URL's start goes to the log.
    std::size_t query = url.find_first_of("?#");
    ns::logf("urlString is %@,scheme is %@", url.substr(0, query), *m_ssoCallbackScheme);
    // A URL is taken only while a login started by logIn() is waiting. One that comes after
    // applicationDidBecomeActive() has ended the wait is refused.
    if (!ns::hasPrefix(url, *m_ssoCallbackScheme) || !m_ssoLoggingIn)
        return false;
    auto self = shared_from_this();
    // Cleared before the delegate hears anything, so that a following applicationDidBecomeActive()
    // does not report a cancel on top of this result.
    m_ssoLoggingIn = false;
    auto param = [&](const char* name) { return CVSocialBlipperRequest::getParamValueFromUrl(url, name); };
    auto collect = [&](std::initializer_list<const char*> names) {
        std::map<std::string, std::string> info;
        for (const char* name : names)
            if (auto value = param(name))
                info[name] = *value;
        return info;
    };
    auto delegate = m_delegate.lock();
    // The first match decides: a cancel wins over invalid parameters, and those over an error
    // code. A URL with none of the three is read as a success and checked for its token later.
    if (param("sso_error_user_cancelled")) {
        if (delegate)
            delegate->blipperLogInDidCancel(*this);
    } else if (param("sso_error_invalid_params")) {
        ns::Error error(kErrorDomain, kInvalidSSOParamsCode, { { "NSLocalizedDescription", "Invalid sso params" } });
        if (delegate)
            delegate->blipperLogInDidFailWithError(*this, &error);
    } else if (param("error_code")) {
        logInDidFailWithErrorInfo(collect({ "error", "error_uri", "error_code", "error_description" }));
    } else {
        logInDidFinishWithAuthInfo(collect({ "access_token", "expires_in", "remind_in", "refresh_token", "uid" }));
    }
    // True means the URL was meant for this login, also when the login failed or was cancelled.
    return true;
}

void CVSocialBlipper::applicationDidBecomeActive()
{
    // Coming back to the foreground with the wait still on means no reply arrived, so the login
    // counts as cancelled. For a successful login handleOpenURL() must therefore run before this.
    if (!m_ssoLoggingIn)
        return;
    m_ssoLoggingIn = false;
    if (auto delegate = m_delegate.lock())
        delegate->blipperLogInDidCancel(*this);
}

void CVSocialBlipper::logInDidFinishWithAuthInfo(const std::map<std::string, std::string>& info)
{
    auto delegate = m_delegate.lock();
    auto token = info.find("access_token");
    auto uid = info.find("uid");
    // A reply without both token and user is told as a cancel, and nothing is stored.
    if (token == info.end() || uid == info.end()) {
        if (delegate)
            delegate->blipperLogInDidCancel(*this);
        return;
    }
    if (auto remindIn = info.find("remind_in"); remindIn != info.end()) {
        long long seconds = integerValue(remindIn->second);
        // The lifetime counts from now: "3600" received at time 1000 expires at 4600, while "0"
        // means the login does not run out.
        m_expirationDate = seconds == 0 ? kDistantFuture : ns::Clock::current().now() + static_cast<double>(seconds);
    }
    m_accessToken = token->second;
    m_userID = uid->second;
    if (auto refresh = info.find("refresh_token"); refresh != info.end())
        m_refreshToken = refresh->second;
    if (delegate)
        delegate->blipperDidLogIn(*this);
}

void CVSocialBlipper::logInDidFailWithErrorInfo(const std::map<std::string, std::string>& info)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    auto code = info.find("error_code");
    std::string codeText = code == info.end() ? std::string() : code->second;
    // This one code is told as a cancel, not as a failure.
    if (codeText == "21330") {
        delegate->blipperLogInDidCancel(*this);
        return;
    }
    ns::Value details = ns::Value::object();
    for (const auto& [key, value] : info)
        details[key] = value;
    auto description = info.find("error_description");
    ns::Value userInfo = { { "error", details },
        { "NSLocalizedDescription", description == info.end() ? std::string() : description->second } };
    // The service's code becomes the error's code, 0 if there is none, and its whole reply stays
    // readable under "error". The error is a local object, so the delegate's pointer to it ends
    // with the call.
    ns::Error error(kErrorDomain, static_cast<long>(integerValue(codeText)), std::move(userInfo));
    delegate->blipperLogInDidFailWithError(*this, &error);
}

void CVSocialBlipper::requestAccessTokenWithAuthorizationCode(const std::string& code)
{
    CVSocialBlipperRequest::Params params {
        { "client_id", m_appKey },
        { "client_secret", m_appSecret },
        { "grant_type", "authorization_code" },
        { "redirect_uri", m_appRedirectURI },
        { "code", code },
    };
    // Only one token exchange runs at a time. The old one is detached before it is disconnected,
    // so it no longer points here when it stops.
    if (auto running = std::move(m_request)) {
        running->setBlipper(nullptr);
        running->disconnect();
    }
    m_request = CVSocialBlipperRequest::requestWithURL(
        apiBaseURL() + "/2/oauth2/access_token", "POST", std::move(params), weak_from_this());
    m_request->setBlipper(this);
    m_request->connect();
}

std::shared_ptr<CVSocialBlipperRequest> CVSocialBlipper::requestWithURL(const std::string& path,
    CVSocialBlipperRequest::Params params, const std::string& httpMethod,
    std::weak_ptr<CVSocialBlipperRequestDelegate> delegate)
{
    if (!isAuthValid()) {
        // Posted to the main loop, so the caller has its nullptr back before any delegate hears of
        // the expiry. The weak pointer does not keep this object alive; if it is gone by then,
        // neither delegate is told.
        std::weak_ptr<CVSocialBlipper> weakSelf = weak_from_this();
        ns::RunLoop::main().post([weakSelf, delegate] {
            if (auto self = weakSelf.lock())
                self->notifyTokenExpired(delegate);
        });
        return nullptr;
    }
    // isAuthValid() above guarantees that the token is set.
    auto request = CVSocialBlipperRequest::requestWithAccessToken(
        *m_accessToken, apiBaseURL() + "/2/" + path, httpMethod, std::move(params), std::move(delegate));
    request->setBlipper(this);
    // Stored before connect(), so that requestDidFinish() finds the request however early it is
    // called.
    m_requests.insert(request);
    request->connect();
    return request;
}

void CVSocialBlipper::notifyTokenExpired(std::weak_ptr<CVSocialBlipperRequestDelegate> requestDelegate)
{
    ns::Error error(kErrorDomain, kTokenExpiredCode, { { "NSLocalizedDescription", "Token expired" } });
    if (auto delegate = m_delegate.lock())
        delegate->blipperAccessTokenInvalidOrExpired(*this, error);
    // No request was ever made, so its delegate gets a null request and must allow for that.
    if (auto delegate = requestDelegate.lock())
        delegate->requestDidFailWithError(nullptr, error);
}

void CVSocialBlipper::removeAuthData()
{
    // Runs on logOut() and at the start of each new login. The login data goes first, so it is
    // cleared even if the base URL cannot be parsed and the cookies stay.
    m_accessToken.reset();
    m_userID.reset();
    m_expirationDate.reset();
    // The open API's session cookies would log the next user in as this one.
    if (auto base = net::URL::fromString(apiBaseURL())) {
        net::HTTPCookieStorage& storage = net::HTTPCookieStorage::sharedHTTPCookieStorage();
        for (const net::HTTPCookie& cookie : storage.cookiesForURL(*base))
            storage.deleteCookie(cookie);
    }
}

void CVSocialBlipper::requestDidFinish(CVSocialBlipperRequest& request)
{
    // Must come before the releases below: these may drop the last reference, after which the
    // request can no longer be touched.
    request.setBlipper(nullptr);
    if (m_request.get() == &request) {
        m_request.reset();
        return;
    }
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it)
        if (it->get() == &request) {
            m_requests.erase(it);
            return;
        }
}

void CVSocialBlipper::requestDidFinishLoadingWithResult(CVSocialBlipperRequest& request, const ns::Value& result)
{
    // Only the token exchange is handled here. It has to be called before requestDidFinish(),
    // which empties m_request and would make this test reject the result.
    if (&request != m_request.get())
        return;
    std::map<std::string, std::string> info;
    for (const char* key : { "access_token", "uid", "remind_in", "expires_in", "refresh_token" })
        if (auto value = textOf(result, key))
            info[key] = *value;
    logInDidFinishWithAuthInfo(info);
}

void CVSocialBlipper::requestDidFailWithError(CVSocialBlipperRequest* request, const ns::Error& error)
{
    // The null test matters: with no exchange running m_request is null too, and a null request
    // would match it and be told as a failed login.
    if (!request || request != m_request.get())
        return;
    if (auto delegate = m_delegate.lock())
        delegate->blipperLogInDidFailWithError(*this, &error);
}
