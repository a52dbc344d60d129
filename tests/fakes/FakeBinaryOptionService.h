#pragma once
// The binary-option game's service, served beside the community pages on
// the data server (it adds its routes to that server). Multipart POSTs
// whose parts carry only a name, in exactly the endpoint's order, signed
// with "key" = lower-case md5(token + the last six digits of "time" + the
// community signing key):
//   /game-binaryoptions-users/userinfo: user_id, time, token, key
//   /game-binaryoptions-positions/positionsubmit: user_id, excode, code,
//       excode_name, code_name, expiryunixtime, direction, price,
//       potentialpayout, investment, time, token, key
//   /game-binaryoptions-positions/positionquery: user_id, position_state,
//       time, token, key
// A body that is not such a form is refused with 400; a bad signature, an
// unknown user or a bet the game does not take with a JSON refusal
// {"code": n, "msg": ...}. Successes are {"code": 0, "msg": {"balance": n}}
// and {"code": 0, "msg": [positions, oldest first]}.
//
// Every user starts with kStartBalance. A submit takes the investment from
// the balance; a position whose expiry has passed (ns::Clock) is settled at
// the price the market then shows, and a win (a tie wins) pays its
// potentialpayout. Thread-safe.

#include "platform/foundation/Value.h"
#include "tests/fakes/FakeHttpServer.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

class FakeBinaryOptionService {
public:
    static constexpr double kStartBalance = 10000;
    static constexpr long long kMinimumLead = 300;  // seconds a position must run at least

    // The token of a user id, when the user exists.
    using TokenOf = std::function<std::optional<std::string>(const std::string& userId)>;
    // The market's last price text of an instrument, when it has one.
    using PriceOf = std::function<std::optional<std::string>(const std::string& excode, const std::string& code)>;

    FakeBinaryOptionService(FakeHttpServer& host, std::string signingKey, TokenOf tokenOf, PriceOf priceOf);
    // The host's replies call into this service: it stops serving before
    // the service goes.
    ~FakeBinaryOptionService();
    // (Re)installs the three routes on the host, after a test scripted one.
    void serve();

    // Settles every position whose expiry has passed; the simulator calls
    // it as time goes by, and every request does too.
    void settleDue();

    std::optional<double> balanceOf(const std::string& userId);
    void setBalance(const std::string& userId, double balance);
    // Every position of a user, oldest first.
    ns::Value positionsOf(const std::string& userId);
    // The fields of the last accepted request to a path, in order.
    std::optional<std::vector<std::pair<std::string, std::string>>> lastFields(const std::string& path);

private:
    using Fields = std::vector<std::pair<std::string, std::string>>;
    using Action = ns::Value (FakeBinaryOptionService::*)(const std::string& userId, const ns::Value& fields);

    void route(const char* path, std::vector<std::string> order, Action action);
    ns::Value userInfo(const std::string& userId, const ns::Value& fields);
    ns::Value submit(const std::string& userId, const ns::Value& fields);
    ns::Value query(const std::string& userId, const ns::Value& fields);
    double& balanceLocked(const std::string& userId);
    void settleLocked();

    FakeHttpServer& m_host;
    std::string m_signingKey;
    TokenOf m_tokenOf;
    PriceOf m_priceOf;
    std::mutex m_mutex;
    std::map<std::string, double> m_balances;
    struct Position {
        std::string userId;
        std::string excode;
        ns::Value record;
        bool settled { false };
    };
    std::vector<Position> m_positions;
    long long m_nextPositionId { 1001 };
    std::map<std::string, Fields> m_lastFields;
};

}  // namespace fakes
