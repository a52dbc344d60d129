/*
 * Sends calls to the community service and sorts what comes back into outcomes. post signs the
 * fields, packs them as a multipart form and starts the operation. Its success block runs the body
 * through classify, while its failure block hands over a default Reply, whose outcome is Failure.
 * Callers can pass the reply to alertIfFailed, which separates a refusal by the service from a
 * call that brought no usable answer.
 */
#include "community/CommunityRequest.h"

#include "AFLib/AppSetting.h"
#include "AFLib/MUserData.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "AFLib/libs/http/QLMultipartFormData.h"
#include "community/CommunityLog.h"
#include "community/account/ProductSiteCall.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"

// Works on its own copy and overwrites values in place, so the field order survives. Names are not
// added: a list without a "time" or "key" entry goes out without it.
AFUtils::QueryFields CommunityRequest::signedFields(AFUtils::QueryFields fields, const std::string& signingId,
                                                    const ns::Value& timePair)
{
    std::string time = ns::description(timePair.value("time", ns::Value("")));
    std::string timeKey = ns::description(timePair.value("time_key", ns::Value("")));
    // The signature takes time_key while the "time" field carries time, so both must come from the
    // same pair. The order of the three parts matters too.
    std::string key = AFUtils::signature({ signingId, timeKey, ns::Configuration::shared().string("community.signingKey") });
    for (auto& [name, value] : fields) {
        if (name == "time")
            value = time;
        else if (name == "key")
            value = key;
    }
    return fields;
}

// No body at all leaves the default Failure; an empty body, broken JSON or a top-level array gives
// NotObject.
CommunityRequest::Reply CommunityRequest::classify(const std::optional<std::string>& body)
{
    Reply reply;
    if (!body)
        return reply;
    reply.outcome = Outcome::NotObject;
    auto json = ns::JsonSerialization::JSONObjectWithData(*body);
    if (!json || !json->is_object())
        return reply;
    reply.body = *json;
    // A numeric msg is turned into text, so 12 becomes "12"; other types leave msg empty.
    if (const ns::Value* msg = ns::find(*json, "msg"); msg && (msg->is_string() || msg->is_number()))
        reply.msg = ns::description(*msg);
    reply.outcome = isSuccess(*json) ? Outcome::Success : Outcome::Refusal;
    return reply;
}

bool CommunityRequest::isSuccess(const ns::Value& object)
{
    // A reply without a code is no success.
    const ns::Value* code = ns::find(object, "code");
    // Both 0 and "0" pass. Empty text is ruled out separately so that it cannot count as zero, and
    // a boolean or null code fails the type test.
    return code && (code->is_number() || code->is_string()) && ns::intValue(*code) == 0
        && !(code->is_string() && code->get<std::string>().empty());
}

void CommunityRequest::post(const std::string& path, AFUtils::QueryFields fields, const std::string& signingId,
                            Completion completion)
{
    auto signedList = signedFields(std::move(fields), signingId, AppSetting::manager()->httpUnixTime());
    std::string url = ns::Configuration::shared().string("community.baseUrl") + path;
    // The form builder borrows signedList by reference, so it has to run before post returns. It
    // adds the parts in list order.
    auto request = QLHTTPRequestSerializer::serializer()->multipartFormRequestWithMethod(
        "POST", url, ns::Value(), [&signedList](QLMultipartFormData& form) {
            for (const auto& [name, value] : signedList)
                form.appendPartWithFormData(ns::Data(value.begin(), value.end()), name);
        });
    if (!request) {
        ns::logf(" community request not built: %@", path);
        // Queued rather than called directly, so the caller does not get its completion while
        // still inside post.
        gcd::Queue::main()->async([completion] { completion(Reply {}); });
        return;
    }
    auto operation = QLHTTPRequestOperation::initWithRequest(std::move(*request));
    operation->setCompletionBlockWithSuccess(
        [completion, path](QLHTTPRequestOperation& op, const QLResponseObject&) {
            // Missing data becomes an empty body, which classify reports as NotObject, not as
            // Failure.
            auto data = op.responseData().value_or(ns::Data());
            Reply reply = classify(std::string(data.begin(), data.end()));
            // classify leaves body unset for NotObject, so only the path is logged; objects go
            // through CommunityLog, which masks tokens.
            if (reply.outcome == Outcome::NotObject)
                ns::logf(" community reply of %@ is not an object", path);
            else
                CommunityLog::log(" community reply of " + path, reply.body);
            completion(reply);
        },
        [completion, path](QLHTTPRequestOperation&, const ns::Error& error) {
            ns::logf(" community request %@ failed: %@", path, error.localizedDescription());
            completion(Reply {});
        });
    operation->start();
}

std::string CommunityRequest::userId() { return MUserData::manager()->userId().value_or("0"); }

std::string CommunityRequest::userToken() { return MUserData::manager()->userToken().value_or(""); }

bool CommunityRequest::alertIfFailed(const Reply& reply)
{
    // A refusal returns false without an alert, so the caller has to deal with it, for example by
    // showing reply.msg.
    if (reply.outcome == Outcome::Success || reply.outcome == Outcome::Refusal)
        return false;
    AFUtils::alertMessage(ProductSiteCall::kNetworkFailure);
    return true;
}
