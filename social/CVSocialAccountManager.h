#pragma once
// Which platforms the user has authorised, whether their tokens are still
// valid, and the roads that carry accounts to the sharing service. Over the
// user manager's account dictionary. Main thread only.

#include "social/CVSUserManager.h"
#include "social/CVSocialAccountEntity.h"
#include "social/CVSocialCustomAccount.h"
#include "social/CVSocialResponseEntity.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVSocialAccountManager {
public:
    static constexpr const char* kLoginWithAnonymousKey = "loginWithAnonymous";

    static const CVSUserManager::AccountDictionary& socialAccountDictionary();
    // Stores it under its platform name.
    static void setSnsAccount(std::shared_ptr<CVSocialAccountEntity> account);
    // The account has a platform user id.
    static bool isOauthWithPlatform(std::string_view platformName);
    // ... and its expiry date, if any, has not passed.
    static bool isOauthAndTokenNotExpired(std::string_view platformName);
    static bool isLoginWithSnsAccount();
    static bool isLoginWithAnonymous();
    static void setIsLoginWithAnonymous(bool anonymous);
    static bool isLogin();

    static void postSnsAccount(std::shared_ptr<CVSocialAccountEntity> account, CVSocialCompletion completion);
    // Counts "28" (after the source: "4+28"), refreshes the shared record's
    // bar and registers the account with the service.
    static void postSnsAccountInternal(std::shared_ptr<CVSocialAccountEntity> account, CVSocialCompletion completion,
        std::optional<std::string> sourceRequestType);
    static void postAppInfo(CVJsonValue appInfo, CVSocialCompletion completion);
    static void postCustomAccount(std::shared_ptr<CVSocialCustomAccount> account, CVSocialCompletion completion);
};
