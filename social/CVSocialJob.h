#pragma once
// One exchange with the sharing service: an action, its path and fields,
// sent enciphered (GET: the query becomes "ud_get=<cipher>"; POST: the
// fields become the JSON text of the one field "ud_post"), and its
// enciphered reply turned into entities and a CVSocialResponseEntity.
//
// A job belongs to the data manager that was current when it was made; its
// queue sends one job at a time and rebuilds a waiting job just before it
// goes, so it carries the state of that moment (an entity key that a bar
// reply brought meanwhile). Main thread only.

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialJobParameters.h"
#include "social/platforms/CVJsonBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVSocialQLHTTPRequestOperation;

class CVSocialJob : public std::enable_shared_from_this<CVSocialJob> {
public:
    enum NetworkType : std::int32_t { PostForm = 0, Get = 1, PostMultipart = 2, NoRequest = 3 };

    static std::shared_ptr<CVSocialJob> make();

    std::int32_t actionType { 0 };
    // Relative to the base URL, with the plain query for GET actions.
    std::string pathString;
    // The plain fields of a POST action; none for GET.
    std::optional<CVJsonValue> baseDic;
    CVSocialJobParameters paramDic;
    std::int32_t networkType { NoRequest };
    CVSocialCompletion completion;
    std::string dataManagerHash;
    bool isEncry { true };
    // The picture of a multipart upload, sent as the file part "pic".
    CVSocialImage shareImage;

    // Enciphers and queues the request on the shared client.
    void makeResquest();
    // The path with the text after its first "?" enciphered as "ud_get";
    // a path without a query (or ending in "?") stays as it is.
    static std::string encryPathString(std::string_view path);
    // Path (but for a bar request), fields and method from a fresh build.
    void updateAction();

    // The reply object of an enciphered body; none when the body is not
    // Base64 of whole blocks, does not decipher to UTF-8 JSON, or is no object.
    static std::optional<CVJsonValue> readReply(const ns::Data& body);
    void handleSuccessJson(const ns::Data& body);
    void handleFail(const ns::Error& error);
    // Leaves the queue and sends the next job of its data manager.
    void handleNextAction();

private:
    // No queue holds it any more (the sharing state was reset since it went
    // out): its reply is dropped.
    bool isStale() const;
    CVSocialJob() = default;
    void finish(CVSocialResponseEntity response);
};
