#pragma once
// The community service's trading-account pages under
// /society/simulated_trade/, served on a FakeCommunityService (the same
// base URL as every community call, the same multipart and signing
// checks):
// - server_config.php (time, key; signed with no id): {"code": 0,
//   "trade_config": [{name, excode, trade_server_ip, trade_code: [{code,
//   name}]}]} for the exchanges added;
// - register.php (user_id, excode, token, time, key; signed with the
//   token): a new demo account on that exchange's trading server for the
//   logged-in community user, {"code": 0, "msg", "trade_user",
//   "trade_password"}; one account per user and exchange;
// - find_password.php (the same fields): that account's name and password.
// A token that is not the user's is refused (code 8), an unknown exchange
// code too (21), a second registration (23), a recovery without an account
// (22).

#include "platform/foundation/Value.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

class FakeCommunityService;
class FakeProductSite;
class FakeTradingServer;

class FakeSimulatedTradeService {
public:
    struct Exchange {
        std::string name;  // "津贵所"
        std::string excode;  // "TJPME"
        std::string host;  // what the configuration names as trade_server_ip
        std::vector<std::pair<std::string, std::string>> products;  // code, name
        FakeTradingServer* server { nullptr };  // where its demo accounts go
    };

    FakeSimulatedTradeService(FakeCommunityService& community, FakeProductSite& users);
    // The community server's replies call into this service: it stops
    // serving before the service goes.
    ~FakeSimulatedTradeService();

    void addExchange(Exchange exchange);
    // Replaces the configuration page's reply (a refusal, a hostile host).
    void setConfigReply(ns::Value reply);

private:
    ns::Value registerAccount(const ns::Value& fields);
    ns::Value findPassword(const ns::Value& fields);
    // The exchange of the fields' code for a user whose token matches, or a refusal.
    const Exchange* exchangeFor(const ns::Value& fields, ns::Value& refusal) const;

    FakeCommunityService& m_community;
    FakeProductSite& m_users;
    mutable std::mutex m_mutex;
    std::vector<Exchange> m_exchanges;
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>>
        m_demoAccounts;  // (user_id, excode) -> (user, password)
    std::optional<ns::Value> m_configReply;
    unsigned m_accountCount { 0 };
};

}  // namespace fakes
