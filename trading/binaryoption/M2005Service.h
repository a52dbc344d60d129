#pragma once
// The binary-option game's service: the user's virtual balance, a new
// position and the lists of open and expired positions. Its calls are
// community requests (signed with the user's token) whose paths follow the
// data-server base directly. Completions run on the main queue.
//
// A reply that is no success is shown: the service's message for a
// refusal, the network-failure alert for anything else.

#include "community/CommunityRequest.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

class M2005Service {
public:
    static constexpr const char* kUserInfoPath = "/game-binaryoptions-users/userinfo";
    static constexpr const char* kSubmitPath = "/game-binaryoptions-positions/positionsubmit";
    static constexpr const char* kQueryPath = "/game-binaryoptions-positions/positionquery";
    // Shown for a refusal that carries no message.
    static constexpr const char* kRefused = "请求未被受理，请稍后再试!";

    enum Direction { Call = 0, Put = 1 };
    enum PositionState { Open = 0, Expired = 1 };

    struct Submission {
        std::string excode;
        std::string code;
        std::string excodeName;
        std::string codeName;
        long long expiry { 0 };
        Direction direction { Call };
        std::string price;
        std::string potentialPayout;
        std::string investment;
    };

    // The balance of a success, or nullopt (shown) for anything else.
    using BalanceCompletion = std::function<void(std::optional<double> balance)>;
    // The positions as the service listed them, or nullopt (shown).
    using PositionsCompletion = std::function<void(std::optional<ns::Value> positions)>;

    M2005Service(std::string userId, std::string token);

    void userInfo(BalanceCompletion completion) const;
    void submit(const Submission& submission, BalanceCompletion completion) const;
    void query(PositionState state, PositionsCompletion completion) const;

    // The new balance of a reply: msg.balance as a number (or numeric
    // text); nullopt when the reply is no success or lacks one.
    static std::optional<double> balanceOf(const CommunityRequest::Reply& reply);
    // Shows why a reply brought nothing: the refusal's message or the
    // network-failure alert.
    static void showFailure(const CommunityRequest::Reply& reply);

private:
    std::string m_userId;
    std::string m_token;
};
