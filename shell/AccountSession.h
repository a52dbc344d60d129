#pragma once
// What a login leaves behind and what a logout takes away.
//
// A successful product-site login writes "MYUSERNAME" (truename),
// "MYPICTURE" (picurl), the password to the keychain (never the defaults),
// "MYFLAGTAG" "YES" and "myMobilePhone"; it also stores the community user
// record "QV_USER" from the same reply (user_id, token, name, avatars, the
// mobile as a number, no password) and sets "QV_USER_IS_LOGIN" only when
// the reply carried both user_id and token.
//
// Logout removes every credential: the community record and flag, the
// product-site login ("MYFLAGTAG" "NO") and password, the mobile, and the
// demo and real trading users and passwords (the passwords in the
// keychain). The display name and picture stay. One login makes both
// sessions, so both logouts (the account page's and the 我 tab's) end both.

#include "platform/foundation/ValueFwd.h"

#include <string>

class AccountSession {
public:
    // The trading client remembers its passwords in the keychain under this
    // service, one account per key ("K_QV_TRADE_DEMO_PWD", "K_QV_TRADE_REAL_PWD").
    static constexpr const char* kTradingPasswordService = "trading";
    static constexpr const char* kTradingPasswordAccounts[] = { "K_QV_TRADE_DEMO_PWD", "K_QV_TRADE_REAL_PWD" };

    static void storeLogin(const ns::Value& reply, const std::string& mobile, const std::string& password);
    static void logout();
    static bool isLoggedIn();

    // Whether the product-site login stands ("MYFLAGTAG" is "YES"): such a
    // user is shown the account-opening page where others get the login.
    static bool isProductSiteUser();
};
