/*
 * Runs a blocking site call on a global queue, sorts its answer into unreachable, refused or
 * successful, and delivers that on the main queue. classify() touches no shared state, so it can
 * run on the worker before the hop back.
 */
#include "community/account/ProductSiteCall.h"

#include "AFLib/AFNetManager.h"
#include "community/CommunityLog.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"

ProductSiteCall::Reply ProductSiteCall::classify(const std::optional<std::string>& body)
{
    Reply reply;
    reply.info = kNetworkFailure;
    // "-100" (no reply or a status other than 200) and text that is no JSON
    // object are network failures, not refusals.
    auto json = body ? ns::JsonSerialization::JSONObjectWithData(*body) : std::nullopt;
    if (!json || !json->is_object())
        return reply;
    reply.reached = true;
    reply.body = *json;
    const ns::Value* info = ns::find(*json, "info");
    // A reply without a usable message gets an empty text here, replacing the network failure text
    // set above, because the site was reached.
    reply.info = info && (info->is_string() || info->is_number()) ? ns::description(*info) : std::string();
    const ns::Value* code = ns::find(*json, "code");
    // The code may come as a number or as text: 200 and "200" both count as success.
    reply.success = code && (code->is_number() || code->is_string()) && ns::format("%d", ns::intValue(*code)) == "200";
    return reply;
}

void ProductSiteCall::run(Call call, Completion completion)
{
    gcd::Queue::global()->async([call = std::move(call), completion = std::move(completion)] {
        auto body = call(*AFNetManager::manager());
        Reply reply = classify(body);
        if (reply.reached)
            CommunityLog::log(" product site reply", reply.body);
        gcd::Queue::main()->async([completion, reply] { completion(reply); });
    });
}
