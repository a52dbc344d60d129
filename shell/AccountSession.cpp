/*
 * Keeps the login state in the user defaults, the keychain and the community user record, which
 * have to change together. Login fills them from one server reply and logout clears them, while
 * the queries read only the defaults.
 */
#include "shell/AccountSession.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/MUserData.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

namespace {

constexpr const char* kProductSiteFlag = "MYFLAGTAG";

// Accepts numbers as well as strings, since an id may come as either; a missing key or another
// type gives an empty string.
std::string textOf(const ns::Value& reply, const char* key)
{
    const ns::Value* value = ns::find(reply, key);
    return value && (value->is_string() || value->is_number()) ? ns::description(*value) : std::string();
}

}  // namespace

void AccountSession::storeLogin(const ns::Value& reply, const std::string& mobile, const std::string& password)
{
    auto& defaults = ns::UserDefaults::standard();
    defaults.setObject(textOf(reply, "truename"), "MYUSERNAME");
    defaults.setObject(textOf(reply, "picurl"), "MYPICTURE");
    AFNetManager::setProductSitePassword(password);
    defaults.setObject("YES", kProductSiteFlag);
    defaults.setObject(mobile, "myMobilePhone");

    std::string userId = textOf(reply, "user_id");
    std::string token = textOf(reply, "token");
    ns::Value record = {
        { "name", textOf(reply, "truename") },
        { "avatar_small", textOf(reply, "picurl") },
        { "avatar_original", textOf(reply, "picurl") },
        { "mobile", ns::longLongValue(mobile) },
    };
    if (!userId.empty())
        record["user_id"] = userId;
    if (!token.empty())
        record["token"] = token;
    // A record without a token keeps the stored one: the previous user's
    // record and secrets go first, so nothing of theirs signs for this one.
    MUserData::manager()->setUserDict(ns::Value());
    MUserData::manager()->setUserDict(record);
    // A reply with a user_id but no token leaves this false although the product-site flag is
    // already "YES", so the two queries can disagree.
    defaults.setBool(!userId.empty() && !token.empty(), "QV_USER_IS_LOGIN");
    defaults.synchronize();
}

void AccountSession::logout()
{
    auto& defaults = ns::UserDefaults::standard();
    defaults.setBool(false, "QV_USER_IS_LOGIN");
    MUserData::manager()->setUserDict(ns::Value());
    // The demo entries stay present but empty, while the real ones below are removed.
    defaults.setObject("", "K_QV_TRADE_DEMO_USER");
    defaults.setObject("", "K_QV_TRADE_DEMO_PWD");
    for (const char* key : { "K_QV_TRADE_REAL_USER", "K_QV_TRADE_REAL_PWD", "MYPASSWORD", "myMobilePhone" })
        defaults.removeObjectForKey(key);
    defaults.setObject("NO", kProductSiteFlag);
    AFNetManager::setProductSitePassword(std::nullopt);
    sec::Keychain keychain;
    // The account list in the header drives this loop: a password kept under a new account
    // outlives logout unless it is added there.
    for (const char* account : kTradingPasswordAccounts)
        keychain.removeSecret(kTradingPasswordService, account);
    defaults.synchronize();
}

bool AccountSession::isLoggedIn() { return ns::UserDefaults::standard().boolForKey("QV_USER_IS_LOGIN"); }

bool AccountSession::isProductSiteUser()
{
    return ns::UserDefaults::standard().stringForKey(kProductSiteFlag).value_or("") == "YES";
}
