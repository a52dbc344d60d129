/*
 * Answers who is logged in and passes accounts on to the sharing service, while keeping no state
 * of its own: accounts live in CVSUserManager and the anonymous flag in the user defaults. An
 * authorisation check looks the account up by platform name, then tests its usid, then its expiry.
 * Posts are handed with their completion to the user manager or the data manager.
 */
#include "social/CVSocialAccountManager.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "social/CVSDataManager.h"
#include "social/CVSocialData.h"
#include "social/CVSocialOpAnalytics.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<CVSocialAccountEntity> accountOf(std::string_view platformName)
{
    const auto& accounts = CVSUserManager::shareInstance().snsAccountDictionary();
    auto found = accounts.find(platformName);
    return found == accounts.end() ? nullptr : found->second;
}

}  // namespace

const CVSUserManager::AccountDictionary& CVSocialAccountManager::socialAccountDictionary()
{
    return CVSUserManager::shareInstance().snsAccountDictionary();
}

void CVSocialAccountManager::setSnsAccount(std::shared_ptr<CVSocialAccountEntity> account)
{
    if (!account)
        return;
    CVSUserManager& users = CVSUserManager::shareInstance();
    // Changes a copy and hands the whole dictionary back through the setter, so the user manager
    // sees one replacement. The key is the account's own platformName, which must be set
    // beforehand; an account already stored under that name is replaced.
    CVSUserManager::AccountDictionary accounts = users.snsAccountDictionary();
    accounts[account->platformName] = account;
    users.setSnsAccountDictionary(std::move(accounts));
}

bool CVSocialAccountManager::isOauthWithPlatform(std::string_view platformName)
{
    if (auto account = accountOf(platformName); account && !account->usid.empty())
        return true;
    // Reached when there is no account or its usid is empty. The list of known names only decides
    // whether to log a misspelt platform; the answer is false either way.
    const std::vector<std::string> names = CVSocialSnsPlatformManager::sharedInstance().allSnsValuesArray();
    if (std::find(names.begin(), names.end(), platformName) == names.end())
        CVUtils::outLog("platformType %@ error, you should use platformType in `CVSocialSnsPlatformManager`, such as "
                        "CVShareToBlipper.",
            platformName);
    return false;
}

bool CVSocialAccountManager::isOauthAndTokenNotExpired(std::string_view platformName)
{
    if (!isOauthWithPlatform(platformName))
        return false;
    std::shared_ptr<CVSocialAccountEntity> account = accountOf(platformName);
    // The pointer is not null here, since isOauthWithPlatform found the same entry with a usid.
    if (!account->expirationDate)
        return true;
    // Both times are cut to whole seconds and the expiry second itself still counts as valid: with
    // an expiry of 1000.2, a clock at 1000.9 compares 1000 with 1000 and passes, while 1001.0
    // fails.
    return std::floor(ns::Clock::current().now()) <= std::floor(*account->expirationDate);
}

// The login account sits in the same dictionary as the platform accounts, under a key of its own.
bool CVSocialAccountManager::isLoginWithSnsAccount() { return socialAccountDictionary().contains("loginAccount"); }

bool CVSocialAccountManager::isLoginWithAnonymous()
{
    return ns::UserDefaults::standard().boolForKey(kLoginWithAnonymousKey);
}

void CVSocialAccountManager::setIsLoginWithAnonymous(bool anonymous)
{
    ns::UserDefaults::standard().setBool(anonymous, kLoginWithAnonymousKey);
    ns::UserDefaults::standard().synchronize();
}

bool CVSocialAccountManager::isLogin() { return isLoginWithSnsAccount() || isLoginWithAnonymous(); }

void CVSocialAccountManager::postSnsAccount(
    std::shared_ptr<CVSocialAccountEntity> account, CVSocialCompletion completion)
{
    postSnsAccountInternal(std::move(account), std::move(completion), std::nullopt);
}

void CVSocialAccountManager::postSnsAccountInternal(std::shared_ptr<CVSocialAccountEntity> account,
    CVSocialCompletion completion, std::optional<std::string> sourceRequestType)
{
    // A null account ends the call here: nothing is counted or sent, and the completion is not
    // called.
    if (!account)
        return;
    const std::string operation = sourceRequestType ? *sourceRequestType + "+28" : "28";
    // Has to come before the request below, which moves the account pointer away and leaves it
    // null.
    CVSocialOpAnalytics::postSocialAnalytics(operation, account->platformName);
    CVSocialData::defaultData().refresh();
    CVSUserManager::shareInstance().requestAddSnsAccount(std::move(account), std::move(completion));
}

void CVSocialAccountManager::postAppInfo(CVJsonValue appInfo, CVSocialCompletion completion)
{
    CVSDataManager::currentDataManager()->postAppInfo(std::move(appInfo), std::move(completion));
}

void CVSocialAccountManager::postCustomAccount(
    std::shared_ptr<CVSocialCustomAccount> account, CVSocialCompletion completion)
{
    CVSUserManager::shareInstance().requestAddCustomAccount(std::move(account), std::move(completion));
}
