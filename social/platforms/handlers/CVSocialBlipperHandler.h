#pragma once
// Logs a user in to Blipper through the Blipper app (single sign-on)
// instead of the sharing core's OAuth page: it owns the Blipper client, set
// up with the application's key and secret that the sharing service keeps,
// stands as the login delegate of the platform "blipper", and turns the
// client's outcomes into the core's account upload and results.
// Main thread only.
//
// The start-up calls openSSOWithRedirectURL once. The core's login road
// then asks isClientInstall and checkUrlSchema and, when both agree, calls
// loginWithController; the Blipper app's answer reaches handleOpenURL
// through the core's open-URL hand-back.

#include "social/CVSocialSnsHandlerDelegate.h"
#include "social/platforms/CVSocialBlipper.h"
#include "social/platforms/CVSocialBlipperDelegate.h"

#include <memory>
#include <optional>
#include <string>

class CVSocialBlipperHandler : public CVSocialSnsHandlerDelegate,
                               public CVSocialBlipperDelegate,
                               public std::enable_shared_from_this<CVSocialBlipperHandler> {
public:
    static std::shared_ptr<CVSocialBlipperHandler> shareInstance();
    // Tests: forgets the shared instance.
    static void resetSharedInstance();

    // Sets the client up (nullopt: the sharing vendor's callback URL, the
    // setting "sharing.blipperRedirectUrl") and stands as the login
    // delegate of "blipper".
    static void openSSOWithRedirectURL(std::optional<std::string> redirectURL);
    void setRedirectURL(std::optional<std::string> redirectURL);
    // The scheme the Blipper app returns with, among the application's URL
    // types: one beginning with "blipper." before one with "blipper".
    static std::optional<std::string> ssoCallbackScheme(const ns::Value& urlTypes);

    bool isClientInstall(const std::string& platformName) override;
    bool checkUrlSchema() override;
    bool needAuthorize() override { return true; }
    void loginWithController(std::shared_ptr<ui::ViewController> presenter, CVSocialCompletion completion,
        const std::string& snsName) override;
    bool handleOpenURL(const std::string& url) override;
    // The next logIn runs a new single sign-on.
    void resetBlipper();

    std::shared_ptr<CVSocialBlipper> blipper() const { return m_blipper; }

    void blipperDidLogIn(CVSocialBlipper& blipper) override;
    void blipperLogInDidCancel(CVSocialBlipper& blipper) override;
    void blipperLogInDidFailWithError(CVSocialBlipper& blipper, const ns::Error* error) override;

    static constexpr int kResponseType = 9;
    static constexpr int kViewControllerType = 7;  // the OAuth page it stands in for

private:
    void makeBlipper(const std::string& redirectURI, const std::optional<std::string>& callbackScheme);
    void finishWith(int responseCode, const std::optional<ns::Error>& error);

    std::shared_ptr<CVSocialBlipper> m_blipper;
    CVSocialCompletion m_completion;
};
