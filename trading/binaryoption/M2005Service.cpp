/*
 * Sends the game's three requests and turns each reply into an optional result. A reply handler
 * shows a message when there is no usable result and then calls the completion, with the value or
 * with nullopt. userInfo and submit share answerBalance, since both expect a balance back, while
 * query hands on the list in msg. The handlers capture the completion but nothing of the service
 * object, so a temporary M2005Service may be destroyed before the reply arrives.
 */
#include "trading/binaryoption/M2005Service.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <cstdlib>

M2005Service::M2005Service(std::string userId, std::string token)
    : m_userId(std::move(userId))
    , m_token(std::move(token))
{
}

std::optional<double> M2005Service::balanceOf(const CommunityRequest::Reply& reply)
{
    if (reply.outcome != CommunityRequest::Outcome::Success)
        return std::nullopt;
    const ns::Value* msg = ns::find(reply.body, "msg");
    const ns::Value* balance = msg ? ns::find(*msg, "balance") : nullptr;
    if (!balance || !(balance->is_number() || balance->is_string()))
        return std::nullopt;
    std::string text = ns::description(*balance);
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot read, so the end pointer must reach the end of
    // the text: "120.5" gives 120.5, while "120.5x", an empty text and "inf" give nullopt.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void M2005Service::showFailure(const CommunityRequest::Reply& reply)
{
    // A true result means the alert has been shown already; going on would put up a second one.
    if (CommunityRequest::alertIfFailed(reply))
        return;
    AFUtils::alertMessage(reply.msg.empty() ? kRefused : reply.msg);
}

namespace {

// A success without a usable balance is no answer either.
void answerBalance(const CommunityRequest::Reply& reply, const M2005Service::BalanceCompletion& completion)
{
    std::optional<double> balance = M2005Service::balanceOf(reply);
    if (!balance) {
        // A success whose balance cannot be read gets the fixed text, as its own message explains
        // no failure.
        if (reply.outcome == CommunityRequest::Outcome::Success)
            AFUtils::alertMessage(M2005Service::kRefused);
        else
            M2005Service::showFailure(reply);
    }
    // Runs after a failure too, so a caller waiting for the reply can finish.
    completion(balance);
}

}  // namespace

void M2005Service::userInfo(BalanceCompletion completion) const
{
    CommunityRequest::post(kUserInfoPath,
        { { "user_id", m_userId }, { "time", "" }, { "token", m_token }, { "key", "" } }, m_token,
        [completion](const CommunityRequest::Reply& reply) { answerBalance(reply, completion); });
}

void M2005Service::submit(const Submission& s, BalanceCompletion completion) const
{
    // The fields go out as texts: the expiry as a decimal integer, the direction as "0" for Call
    // and "1" otherwise.
    CommunityRequest::post(kSubmitPath,
        { { "user_id", m_userId }, { "excode", s.excode }, { "code", s.code }, { "excode_name", s.excodeName },
            { "code_name", s.codeName }, { "expiryunixtime", ns::format("%lld", s.expiry) },
            { "direction", s.direction == Call ? "0" : "1" }, { "price", s.price },
            { "potentialpayout", s.potentialPayout }, { "investment", s.investment }, { "time", "" },
            { "token", m_token }, { "key", "" } },
        m_token, [completion](const CommunityRequest::Reply& reply) { answerBalance(reply, completion); });
}

void M2005Service::query(PositionState state, PositionsCompletion completion) const
{
    CommunityRequest::post(kQueryPath,
        { { "user_id", m_userId }, { "position_state", state == Open ? "0" : "1" }, { "time", "" },
            { "token", m_token }, { "key", "" } },
        m_token, [completion](const CommunityRequest::Reply& reply) {
            const ns::Value* msg = ns::find(reply.body, "msg");
            // An empty array is an answer too and means no positions; only a msg that is absent or
            // no array is treated as a failure.
            if (reply.outcome == CommunityRequest::Outcome::Success && msg && msg->is_array()) {
                completion(*msg);
                return;
            }
            if (reply.outcome == CommunityRequest::Outcome::Success)
                AFUtils::alertMessage(kRefused);
            else
                showFailure(reply);
            // M2005OrderInfoView lowers its count of pending requests in this completion, so it
            // must run after a failure as well.
            completion(std::nullopt);
        });
}
