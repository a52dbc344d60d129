#pragma once
// The trading user names and passwords the entry screen remembers after a
// successful login, one pair per account kind (real, demo): the name in the
// user defaults ("K_QV_TRADE_REAL_USER", "K_QV_TRADE_DEMO_USER"), the
// password in the keychain only, never in the defaults. The community
// logout removes both pairs (AccountSession).

#include <string>

class QVTradeCredentials {
public:
    struct Pair {
        std::string user;
        std::string password;
    };
    // `kind` is QVTradeData's LGOIN_TYPE: 1 real, anything else demo.
    static Pair remembered(int kind);
    static void remember(int kind, const Pair& pair);
};
