#pragma once
// The push service's requests: register, launch, click report, tags and
// aliases. Each is one POST of a JSON object under the base URL (setting
// "push.baseUrl"), sent on a background queue (click reports one after
// another on the message-cache queue); results and callbacks come on the
// main queue. Every callback is called exactly once.

#include "platform/foundation/Error.h"
#include "push/CVPTools.h"
#include "social/platforms/CVJsonBase.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

class CVPNetworkLogic {
public:
    using Response = std::function<void(const std::optional<CVJsonValue>& reply, const std::optional<ns::Error>& error)>;
    using TagsResponse = std::function<void(const std::optional<std::set<std::string>>& tags, long long remain,
                                            const std::optional<ns::Error>& error)>;
    using TagResponse = std::function<void(const std::optional<CVJsonValue>& reply, long long remain,
                                           const std::optional<ns::Error>& error)>;
    using Completion = std::function<void()>;

    // A register that succeeds stores the token; a launch that succeeds
    // dates today's report. Both take the service's policies.
    static void sendRegister(const ns::Data& token);
    static void sendLaunch(const ns::Data& token);
    // Reports the cached records, and this click when an id and time stamp
    // are given; a click that fails to go out stays cached.
    static void sendClickMsgId(const std::optional<std::string>& msgId, std::optional<double> ts, Completion finish);

    static void getTags(TagsResponse response);
    // `tags`: a string or an array of strings.
    static void addTag(const ns::Value& tags, TagResponse response);
    static void removeTag(const ns::Value& tags, TagResponse response);
    static void removeAllTags(TagResponse response);
    static void addAlias(const std::string& name, const std::string& type, Response response);
    static void setAlias(const std::string& name, const std::string& type, Response response);
    static void removeAlias(const std::string& name, const std::string& type, Response response);

    // Sends in the background; the callback, if any, runs on the main queue.
    static void post(const std::string& path, const CVJsonValue& parameters, Response response);
    // Sends on the calling thread.
    static CVPTools::Outcome postNow(const std::string& path, const CVJsonValue& parameters);

    static std::string baseURL();
    // Requests started and not yet finished with their callbacks (tests and
    // shutdown wait on it).
    static std::size_t pendingRequests();

private:
    static void sendToken(const ns::Data& token, bool isRegister);
    struct TagTexts;
    static void sendTagChange(const char* path, const TagTexts& texts, const ns::Value& tags, TagResponse response);
    static void sendAlias(const char* path, const char* name, const std::string& alias, const std::string& type,
                          Response response);
    static CVJsonValue bodyWithHeader(std::optional<double> ts);
};
