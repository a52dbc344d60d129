/*
 * Stores and reads back one login per account kind. userKey and passwordAccount pick the slots for
 * both directions, so remembered looks exactly where remember wrote, and a half that is not there
 * comes back as an empty string.
 */
#include "trading/QVTradeCredentials.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "shell/AccountSession.h"
#include "trading/QVTradeData.h"

namespace {

const char* userKey(int kind)
{
    return kind == QVTradeData::kRealAccount ? "K_QV_TRADE_REAL_USER" : "K_QV_TRADE_DEMO_USER";
}

const char* passwordAccount(int kind)
{
    // Kind 1 takes entry 1; kind 2, like other values, takes entry 0.
    return AccountSession::kTradingPasswordAccounts[kind == QVTradeData::kRealAccount ? 1 : 0];
}

}  // namespace

QVTradeCredentials::Pair QVTradeCredentials::remembered(int kind)
{
    Pair pair;
    pair.user = ns::UserDefaults::standard().stringForKey(userKey(kind)).value_or("");
    pair.password = sec::Keychain().secret(AccountSession::kTradingPasswordService, passwordAccount(kind)).value_or("");
    return pair;
}

void QVTradeCredentials::remember(int kind, const Pair& pair)
{
    auto& defaults = ns::UserDefaults::standard();
    defaults.setObject(pair.user, userKey(kind));
    defaults.synchronize();
    // A failed keychain write is only logged; the name stays stored.
    if (!sec::Keychain().setSecret(pair.password, AccountSession::kTradingPasswordService, passwordAccount(kind)))
        ns::log(" trading password not remembered: the keychain cannot be written");
}
