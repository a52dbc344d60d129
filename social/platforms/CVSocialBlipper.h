#pragma once
// The client of the Blipper open platform: single sign-on through the
// Blipper app (phone or tablet app), the URL with which that app returns,
// the token it hands over, and authorised calls to the open API
// (CVSocialBlipperRequest). Main thread only.
//
// The token, the user id and the expiry live in this object only: nothing
// is written anywhere (the sharing service keeps the account), and neither
// the return URL nor the token is logged.
//
// A return URL is taken only while a hand-over of ours is pending and only
// when it comes back under our callback scheme. That stops stray and late
// answers, but any program that opens our scheme while we wait can still
// hand us a token of its choosing: the sharing service checks the token
// when the account is uploaded.
//
// The open API's base URL is the setting "blipper.apiBaseUrl".

#include "platform/foundation/Error.h"
#include "social/platforms/CVSocialBlipperDelegate.h"
#include "social/platforms/CVSocialBlipperRequest.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class CVSocialBlipper : public CVSocialBlipperRequestDelegate, public std::enable_shared_from_this<CVSocialBlipper> {
public:
    // `ssoCallbackScheme`: the scheme (or its prefix) under which the
    // Blipper app returns; without one no return URL is taken.
    static std::shared_ptr<CVSocialBlipper> initWithAppKey(std::string appKey, std::string appSecret,
        std::string appRedirectURI, std::optional<std::string> ssoCallbackScheme,
        std::weak_ptr<CVSocialBlipperDelegate> delegate);
    ~CVSocialBlipper() override;

    bool isLoggedIn() const;
    bool isAuthorizeExpired() const;
    bool isAuthValid() const;

    // Whether the Blipper app can be opened for single sign-on.
    bool canLogIn() const;
    void logIn();
    void logOut();
    // True when the URL was ours and was taken: our callback scheme while
    // a hand-over is pending.
    bool handleOpenURL(const std::string& url);
    // The person came back without the Blipper app's answer.
    void applicationDidBecomeActive();

    void requestAccessTokenWithAuthorizationCode(const std::string& code);
    // The started call of "/2/<path>" on the open API, or null (the error
    // then reaches both delegates on the next turn of the main loop) when
    // there is no valid token.
    std::shared_ptr<CVSocialBlipperRequest> requestWithURL(const std::string& path,
        CVSocialBlipperRequest::Params params, const std::string& httpMethod,
        std::weak_ptr<CVSocialBlipperRequestDelegate> delegate);
    void removeAuthData();

    // The single-sign-on URL of a base ("blippersso://login").
    std::string ssoURL(const std::string& base) const;
    static std::string apiBaseURL();

    const std::optional<std::string>& userID() const { return m_userID; }
    void setUserID(std::optional<std::string> userID) { m_userID = std::move(userID); }
    const std::optional<std::string>& accessToken() const { return m_accessToken; }
    // Wall seconds since 1970; kDistantFuture for a token that does not
    // expire.
    const std::optional<double>& expirationDate() const { return m_expirationDate; }
    const std::optional<std::string>& refreshToken() const { return m_refreshToken; }
    const std::string& appKey() const { return m_appKey; }
    const std::string& appRedirectURI() const { return m_appRedirectURI; }
    const std::optional<std::string>& ssoCallbackScheme() const { return m_ssoCallbackScheme; }
    bool ssoLoggingIn() const { return m_ssoLoggingIn; }
    void setDelegate(std::weak_ptr<CVSocialBlipperDelegate> delegate) { m_delegate = std::move(delegate); }
    std::size_t runningRequests() const { return m_requests.size(); }

    // A request of ours ended.
    void requestDidFinish(CVSocialBlipperRequest& request);

    static constexpr const char* kErrorDomain = CVSocialBlipperRequest::kErrorDomain;
    static constexpr long kTokenExpiredCode = 21315;
    static constexpr long kInvalidSSOParamsCode = 202;
    static constexpr double kDistantFuture = 64092211200.0;  // 4001-01-01
    static constexpr const char* kPhoneSSOBase = "blippersso://login";
    static constexpr const char* kTabletSSOBase = "blipperhdsso://login";

    // The token request's replies.
    void requestDidFinishLoadingWithResult(CVSocialBlipperRequest&, const ns::Value& result) override;
    void requestDidFailWithError(CVSocialBlipperRequest* request, const ns::Error& error) override;

private:
    CVSocialBlipper() = default;
    void logInDidFinishWithAuthInfo(const std::map<std::string, std::string>& info);
    void logInDidFailWithErrorInfo(const std::map<std::string, std::string>& info);
    void notifyTokenExpired(std::weak_ptr<CVSocialBlipperRequestDelegate> delegate);

    std::optional<std::string> m_userID;
    std::optional<std::string> m_accessToken;
    std::optional<double> m_expirationDate;
    std::weak_ptr<CVSocialBlipperDelegate> m_delegate;
    std::string m_appKey;
    std::string m_appSecret;
    std::string m_appRedirectURI;
    std::optional<std::string> m_ssoCallbackScheme;
    std::shared_ptr<CVSocialBlipperRequest> m_request;
    std::set<std::shared_ptr<CVSocialBlipperRequest>> m_requests;
    bool m_ssoLoggingIn { false };
    std::optional<std::string> m_refreshToken;
};
