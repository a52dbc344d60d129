/*
 * Builds the push service's JSON requests, sends them and turns the replies into callbacks.
 * Requests start from bodyWithHeader, which adds the header and, when there is one, the device
 * token; postNow sends and lets CVPTools::handleResponse judge the reply. Register, launch, tag
 * and alias calls go through post on a global queue, while click reports run whole on the
 * message-cache queue, since they read the cache before sending and change it afterwards. Refusals
 * found before sending are answered directly by the calling method. The shared state is the
 * pending counter here and the stored data in CVPCoreData.
 */
#include "push/CVPNetworkLogic.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"
#include "push/CVPCoreData.h"
#include "push/CVPInstallation.h"
#include "push/CVPushUtils.h"

#include <atomic>
#include <memory>

namespace {

// Atomic because requests start and finish on different threads.
std::atomic<std::size_t> g_pending { 0 };

// Counts a request from its start to the end of its callback.
struct PendingRequest {
    // Copying is deleted so that one object stands for one count; the blocks share it through a
    // shared_ptr, and the count drops when the last holder lets go.
    PendingRequest() { ++g_pending; }
    ~PendingRequest() { --g_pending; }
    PendingRequest(const PendingRequest&) = delete;
};

// Waits until the block has run, so blocks may capture locals by reference. It is called from
// blocks on background queues, which stay occupied until the callback returns.
void onMain(const std::function<void()>& block) { gcd::Queue::main()->sync(block); }

// The number of tags the service still accepts, or -1 when the reply gives none: a "remain" of 61
// gives 61, a reply without it gives -1.
long long remainOf(const CVJsonValue& reply)
{
    const long long remain = CVPushUtils::getIntergerFromDictionary(reply, "remain");
    return remain == CVPushUtils::kNoInteger ? -1 : remain;
}

// Splits the reply's "tags" at commas, dropping empty parts and duplicates: "b,a,,b" gives the set
// a, b.
std::set<std::string> tagSet(const CVJsonValue& reply)
{
    const std::vector<std::string> tags = CVPTools::getTagsWithString(CVPushUtils::getStringFromDictionary(reply, "tags"));
    return { tags.begin(), tags.end() };
}

// The tag operations' common refusals: no token (4), switched off (5).
std::optional<ns::Error> tagRefusal(const std::string& noTokenLog)
{
    // The token is checked first, so a client without one gets error 4 even when the tag policy is
    // 1.
    if (!CVPInstallation::currentInstallation().deviceToken()) {
        CVPushUtils::outLog("%@", noTokenLog);
        return CVPTools::errorWithType(4);
    }
    if (CVPCoreData::sharedInstance().tagPolicy() == 1) {
        CVPushUtils::outLog("getTags error for server set shutdown");
        return CVPTools::errorWithType(5);
    }
    return std::nullopt;
}

}  // namespace

std::size_t CVPNetworkLogic::pendingRequests() { return g_pending.load(); }

// Joined to the path as it stands, with no separator added; the paths used here begin with "/".
std::string CVPNetworkLogic::baseURL() { return ns::Configuration::shared().string("push.baseUrl"); }

// `ts` goes into the header and may be absent. "device_token" is set only when the installation
// has one, and callers test for that key to decide whether the body can be sent.
CVJsonValue CVPNetworkLogic::bodyWithHeader(std::optional<double> ts)
{
    CVJsonValue body = CVJsonValue::object();
    body["header"] = CVPInstallation::currentInstallation().headerDictionaryWithTs(ts, CVPCoreData::sharedInstance().location());
    if (std::optional<std::string> token = CVPInstallation::currentInstallation().deviceToken())
        body["device_token"] = *token;
    return body;
}

// Blocks until the reply is there or the request has failed. A request that can't be built gives
// error 0 without touching the network.
CVPTools::Outcome CVPNetworkLogic::postNow(const std::string& path, const CVJsonValue& parameters)
{
    std::optional<net::URLRequest> request = CVPTools::requestWithUrl(baseURL() + path, parameters);
    if (!request)
        return { std::nullopt, CVPTools::errorWithType(0, "url or parameters nil") };
    std::optional<net::HTTPURLResponse> response;
    ns::Error transportError;
    std::optional<ns::Data> body = net::URLConnection::sendSynchronousRequest(*request, &response, &transportError);
    std::optional<std::string> text;
    if (body)
        text = std::string(body->begin(), body->end());
    // The transport error is passed on only when there is no body at all. An empty body therefore
    // reaches handleResponse without one and ends as error 0.
    std::optional<ns::Error> error;
    if (!body)
        error = transportError;
    // Without a response object the status is 0, which is outside 2xx and so can't count as
    // success.
    return CVPTools::handleResponse(text, error, response ? response->statusCode() : 0);
}

void CVPNetworkLogic::post(const std::string& path, const CVJsonValue& parameters, Response response)
{
    // Made before the block is queued, so the request counts as pending from this call on, and
    // held by the block until the callback has returned.
    auto pending = std::make_shared<PendingRequest>();
    gcd::Queue::global()->async([path, parameters, response, pending] {
        CVPTools::Outcome outcome = postNow(path, parameters);
        if (response)
            onMain([&] { response(outcome.reply, outcome.error); });
    });
}

void CVPNetworkLogic::sendRegister(const ns::Data& token) { sendToken(token, true); }
void CVPNetworkLogic::sendLaunch(const ns::Data& token) { sendToken(token, false); }

// Shared by register and launch, which differ in the path and in whether success stores the token.
// The body carries the installation's token; the `token` argument is used only for storing.
void CVPNetworkLogic::sendToken(const ns::Data& token, bool isRegister)
{
    const CVJsonValue body = bodyWithHeader(ns::Clock::current().now());
    if (!body.contains("device_token")) {
        CVPushUtils::outLog("register error: no device token");
        return;  // nothing to register, and nothing stored
    }
    CVPushUtils::outLog("register param [%@]", CVPTools::redactedForLog(body));
    post(isRegister ? "/register" : "/launch", body, [token, isRegister](const auto& reply, const auto& error) {
        // On failure nothing stored changes: policies, location and the date of the last report
        // stay as they were.
        if (!reply || error) {
            CVPushUtils::outLog("register error [%@] object[%@]", error ? error->debugDescription() : "",
                                reply ? CVPTools::redactedForLog(*reply) : "");
            return;
        }
        CVPushUtils::outLog("register ok for token [%@]!",
                            CVPTools::redactedToken(CVPInstallation::currentInstallation().deviceToken().value_or("")));
        CVPCoreData& data = CVPCoreData::sharedInstance();
        // The policies are taken over only when present and in range: a "launch_policy" of 3
        // leaves the stored one in place.
        if (reply->contains("launch_policy")) {
            const long long policy = CVPushUtils::getIntergerFromDictionary(*reply, "launch_policy");
            if (policy >= 0 && policy <= 2)
                data.setReportPolicy(policy);
        }
        if (reply->contains("tag_policy")) {
            const long long policy = CVPushUtils::getIntergerFromDictionary(*reply, "tag_policy");
            if (policy == 0 || policy == 1)
                data.setTagPolicy(policy);
        }
        if (isRegister)
            data.setToken(token);
        // The location went out with this request's header, so it is dropped here. sync comes last
        // so that it covers the changes made above.
        data.clearLocation();
        data.updateRegisterSendedDate();
        data.sync();
    });
}

// Does its work in one block on the message-cache queue, the synchronous send included, so no
// other block of that queue can add or clear records between reading the cache and clearing it.
void CVPNetworkLogic::sendClickMsgId(const std::optional<std::string>& msgId, std::optional<double> ts, Completion finish)
{
    std::shared_ptr<CVPCoreData> data = CVPCoreData::sharedInstance().shared_from_this();
    auto pending = std::make_shared<PendingRequest>();
    data->msgCacheQueue()->async([msgId, ts, finish, data, pending] {
        // Both the id and the time stamp are needed for a click; with either missing, only the
        // cached records are reported.
        const bool withClick = msgId && !msgId->empty() && ts;
        CVJsonValue body = bodyWithHeader(ts);
        // The click's own id is left out of the cached records because a fresh record for it is
        // appended below. With two other records cached, "actions" ends up holding three.
        std::optional<ns::Value> cached = data->cacheMsgsArrayExceptMsgId(withClick ? *msgId : std::string());
        if (withClick) {
            ns::Value actions = cached.value_or(ns::Value::array());
            actions.push_back({ { "msg_id", *msgId }, { "action_type", 1 }, { "ts", *ts } });
            body["actions"] = CVJsonValue(actions);
        } else if (cached) {
            body["actions"] = CVJsonValue(*cached);
        } else {
            // No click and nothing cached: no request is made, but `finish` still runs, on the
            // main queue.
            if (finish)
                onMain(finish);
            return;
        }
        // Without a device token the service cannot place the report: it
        // waits in the cache for one.
        const CVPTools::Outcome outcome = body.contains("device_token")
            ? (CVPushUtils::outLog("click param [%@]", CVPTools::redactedForLog(body)), postNow("/push_logs", body))
            : CVPTools::Outcome { std::nullopt, CVPTools::errorWithType(4) };
        // The cache is cleared only after success, so after a failure the older records remain for
        // the next report.
        if (outcome.succeeded()) {
            CVPushUtils::outLog("click ok for msgid [%@]!", msgId.value_or(""));
            data->clearCacheMsgs();
            data->clearLocation();
        } else {
            CVPushUtils::outLog("click error [%@] for msgid [%@] object[%@]!", outcome.error ? outcome.error->debugDescription() : "",
                                msgId.value_or(""), outcome.reply ? CVPTools::redactedForLog(*outcome.reply) : "");
            // Only the new click has to be saved, as the cached records were never removed. It has
            // no duration, hence the nullopt. This block is already on the cache queue, which is
            // why the OnQueue variant is called.
            if (withClick)
                data->saveMsgIdOnQueue(*msgId, *ts, std::nullopt);  // goes out with the next report
        }
        data->sync();
        // Runs after the cache has been updated and synced, whether or not the report went out.
        if (finish)
            onMain(finish);
    });
}

void CVPNetworkLogic::getTags(TagsResponse response)
{
    // Wraps the callback so that the paths below needn't test for an empty one; sendTagChange and
    // sendAlias do the same.
    auto answer = [response](std::optional<std::set<std::string>> tags, long long remain, std::optional<ns::Error> error) {
        if (response)
            response(tags, remain, error);
    };
    // A refusal is answered before this method returns, on the calling thread, with no tags and a
    // count of -1.
    if (std::optional<ns::Error> refusal = tagRefusal("getTags error token nil")) {
        answer(std::nullopt, -1, refusal);
        return;
    }
    const CVJsonValue body = bodyWithHeader(ns::Clock::current().now());
    CVPushUtils::outLog("get tags param [%@]", CVPTools::redactedForLog(body));
    post("/tag/get", body, [answer](const auto& reply, const auto& error) {
        if (!reply || error) {
            CVPushUtils::outLog("get tags error[%@] object[%@]!", error ? error->debugDescription() : "", "");
            answer(std::nullopt, -1, error);
            return;
        }
        const long long remain = remainOf(*reply);
        CVPushUtils::outLog("get tags ok [%@] remainNumber [%ld]!", CVPushUtils::getStringFromDictionary(*reply, "tags"), long(remain));
        answer(tagSet(*reply), remain, std::nullopt);
    });
}

// The log texts of one tag operation, as the service's client has always
// written them.
struct CVPNetworkLogic::TagTexts {
    const char* noTag;  // with the tags
    const char* noToken;  // with the tags
    const char* param;  // with the body
    const char* ok;  // with the reply's tags and the remaining count
    const char* error;  // with the error and the reply
};

// The texts are static because sendTagChange's reply callback keeps a pointer to them and runs
// after this method has returned; removeTag and removeAllTags rely on the same.
void CVPNetworkLogic::addTag(const ns::Value& tags, TagResponse response)
{
    static const TagTexts texts { "add tag[%@] error tag error", "add tag[%@] error token nil", "add tag param [%@]",
        "add tag ok [%@] remainNumber [%ld]!", "add tag error[%@] object[%@]!" };
    sendTagChange("/tag/add", texts, tags, std::move(response));
}

void CVPNetworkLogic::removeTag(const ns::Value& tags, TagResponse response)
{
    static const TagTexts texts { "removeTag tag[%@] error", "removeTag tag[%@] error token nil",
        "remove tags param [%@]", "remove tag ok [%@] remainNumber [%ld]!", "remove tag error[%@] object[%@]!" };
    sendTagChange("/tag/delete", texts, tags, std::move(response));
}

void CVPNetworkLogic::removeAllTags(TagResponse response)
{
    // The null first text tells sendTagChange that there are no tags to check or send.
    static const TagTexts texts { nullptr, "removeAllTags error token nil", "reset tags param [%@]",
        "remove all tags ok [%@] remainNumber[%ld]!", "remove all tags error[%@] object[%@]!" };
    sendTagChange("/tag/reset", texts, ns::Value(), std::move(response));
}

// `texts.noTag` null: the operation takes no tags (a reset).
void CVPNetworkLogic::sendTagChange(
    const char* path, const TagTexts& texts, const ns::Value& tags, TagResponse response)
{
    // Adding is the one operation whose "success" value is examined further once the reply
    // arrives.
    const bool isAdd = std::string_view(path) == "/tag/add";
    auto answer = [response](std::optional<CVJsonValue> reply, long long remain, std::optional<ns::Error> error) {
        if (response)
            response(reply, remain, error);
    };
    std::optional<std::string> tagString;
    const std::string shownTags = texts.noTag ? ns::description(tags) : std::string();
    if (texts.noTag) {
        tagString = CVPTools::getStringWithTags(tags);
        // An array without any strings joins to an empty string, so it is refused with error 3
        // just like a value of the wrong kind.
        if (!tagString || tagString->empty()) {
            CVPushUtils::outLog(texts.noTag, shownTags);
            answer(std::nullopt, -1, CVPTools::errorWithType(3));
            return;
        }
    }
    // The add and remove texts have a place for the tags; the reset text has none and is used
    // unformatted.
    const std::string noTokenLine = texts.noTag ? ns::format(texts.noToken, shownTags) : std::string(texts.noToken);
    if (std::optional<ns::Error> refusal = tagRefusal(noTokenLine)) {
        answer(std::nullopt, -1, refusal);
        return;
    }
    // Built after the checks, so a refused call makes no body. A reset sends the body without
    // "tags".
    CVJsonValue body = bodyWithHeader(ns::Clock::current().now());
    if (tagString)
        body["tags"] = *tagString;
    CVPushUtils::outLog(texts.param, CVPTools::redactedForLog(body));
    post(path, body, [answer, texts = &texts, isAdd](const auto& reply, const auto& error) {
        if (!reply || error) {
            CVPushUtils::outLog(
                texts->error, error ? error->debugDescription() : "", reply ? CVPTools::redactedForLog(*reply) : "");
            // A failed reply is still handed over with its remaining count, so the caller can see,
            // for example, how much room was left when a tag was refused.
            answer(reply, reply ? remainOf(*reply) : -1, error);
            return;
        }
        const long long remain = remainOf(*reply);
        CVPushUtils::outLog(texts->ok, CVPushUtils::getStringFromDictionary(*reply, "tags"), long(remain));
        // handleResponse accepts any non-empty "success", but an add counts only with "ok": "fail"
        // gives error 2 and any other text error 1.
        if (isAdd) {
            const std::string success = CVPushUtils::getStringFromDictionary(*reply, "success");
            if (success == "fail") {
                answer(reply, remain, CVPTools::errorWithType(2));
                return;
            }
            if (success != "ok") {
                answer(reply, remain, CVPTools::errorWithType(1, ns::format("unexpected success value %@", success)));
                return;
            }
        }
        answer(reply, remain, std::nullopt);
    });
}

void CVPNetworkLogic::addAlias(const std::string& name, const std::string& type, Response response)
{
    sendAlias("/alias", "addAlias", name, type, std::move(response));
}
void CVPNetworkLogic::setAlias(const std::string& name, const std::string& type, Response response)
{
    sendAlias("/alias/set", "setAlias", name, type, std::move(response));
}
void CVPNetworkLogic::removeAlias(const std::string& name, const std::string& type, Response response)
{
    sendAlias("/alias/delete", "removeAlias", name, type, std::move(response));
}

// The checks run in a fixed order: an empty type becomes "NONE" and doesn't stop the call, an
// empty name gives error 3, then a missing token error 4. The tag policy isn't consulted for
// aliases.
void CVPNetworkLogic::sendAlias(const char* path, const char* name, const std::string& alias, const std::string& type,
                                Response response)
{
    const std::string operation = name;
    auto answer = [response](std::optional<CVJsonValue> reply, std::optional<ns::Error> error) {
        if (response)
            response(reply, error);
    };
    std::string aliasType = type;
    if (aliasType.empty()) {
        CVPushUtils::outLog("warning: type is nil");
        aliasType = "NONE";
    }
    if (alias.empty()) {
        CVPushUtils::outLog("error:name is nil");
        answer(std::nullopt, CVPTools::errorWithType(3));
        return;
    }
    if (!CVPInstallation::currentInstallation().deviceToken()) {
        CVPushUtils::outLog(operation == "removeAlias" ? "removeAlias error token nil" : "addAlias error token nil");
        answer(std::nullopt, CVPTools::errorWithType(4));
        return;
    }
    CVJsonValue body = bodyWithHeader(ns::Clock::current().now());
    body["alias"] = alias;
    body["type"] = aliasType;
    // "add alias param [%@]", "set alias param [%@]", "remove alias param [%@]"
    const std::string verb = operation.substr(0, operation.size() - std::string_view("Alias").size());
    // The verb is the operation's name without its last five letters, so the name must end in
    // "Alias": "removeAlias" has eleven and leaves "remove".
    CVPushUtils::outLog("%@ alias param [%@]", verb, CVPTools::redactedForLog(body));
    post(path, body, [answer, operation, alias, aliasType](const auto& reply, const auto& error) {
        if (!reply || error)
            CVPushUtils::outLog("%@ error for name [%@] type [%@]![%@]", operation, alias, aliasType, error ? error->debugDescription() : "");
        else
            CVPushUtils::outLog("%@ ok for name [%@] type [%@]!", operation, alias, aliasType);
        // Passes both values on unchanged, so on failure the caller gets the error together with
        // whatever reply there was.
        answer(reply, error);
    });
}
