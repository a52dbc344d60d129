/*
 * Uploads a share image and asks the data server for a page that shows it.
 * serverShareUrlCreateWithUploadImage chains the two requests: the relative path that uploadImage
 * hands its completion becomes the input of serverShareUrl. Both build their signed fields from
 * the settings, the stored user and a fresh time pair, then send them through post, which turns a
 * reply into a JSON object or nullopt. No request state is kept in the object; what a reply needs
 * travels in its callbacks.
 */
#include "shell/AppUpload.h"

#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "AFLib/MUserData.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLHTTPRequestOperationManager.h"
#include "AFLib/libs/http/QLHTTPResponseSerializer.h"
#include "AFLib/libs/http/QLMultipartFormData.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"

namespace {

ns::Data bytes(const std::string& text) { return ns::Data(text.begin(), text.end()); }

// Accepts the number 0 and the text "0" alike. A reply without "code" counts as refused, so an
// unexpected JSON object is never taken for success.
bool codeIsZero(const ns::Value& reply)
{
    if (!reply.contains("code"))
        return false;
    const ns::Value& code = reply["code"];
    return code.is_number() ? ns::intValue(code) == 0 : code == "0";
}

// A missing key and a value that is not text both give "", so a reply of the wrong shape cannot
// throw here.
std::string textOf(const ns::Value& reply, const char* key)
{
    return reply.contains(key) && reply[key].is_string() ? reply[key].get<std::string>() : std::string();
}

ns::SharedInstance<AppUpload> s_sharedAppUpload;

}  // namespace

std::shared_ptr<AppUpload> AppUpload::manager() { return s_sharedAppUpload.get(); }

std::string AppUpload::shareImageName()
{
    return "temp_iPhone_" + MUserData::manager()->userId().value_or("0") + ".jpg";
}

void AppUpload::post(const std::string& url, std::vector<Part> parts, const ns::Data* file, const std::string& fileName,
    std::function<void(std::optional<ns::Value>)> answered, std::function<void()> failed)
{
    auto manager = QLHTTPRequestOperationManager::manager();
    manager->setResponseSerializer(QLHTTPResponseSerializer::serializer());
    // The form builder gets its own copy of the bytes, so the caller's data need not outlive this
    // call.
    ns::Data fileData = file ? *file : ns::Data();
    // Kept apart from the data's size: an empty file still sends an "upload_file" part, while a
    // null pointer sends none.
    bool withFile = file != nullptr;
    manager->POST(url, ns::Value::object(),
        [parts = std::move(parts), fileData = std::move(fileData), withFile, fileName](QLMultipartFormData& form) {
            for (const auto& [name, value] : parts)
                form.appendPartWithFormData(bytes(value), name);
            if (withFile)
                form.appendPartWithFileData(fileData, "upload_file", fileName, "image/jpg");
        },
        [answered](QLHTTPRequestOperation& operation, const QLResponseObject&) {
            // A body that is missing, not JSON or not an object still goes to answered, as
            // nullopt; failed is reserved for the request's own error. The callers' codes 1 and -1
            // rest on this split.
            auto body = operation.responseString();
            auto reply = body ? ns::JsonSerialization::JSONObjectWithData(*body) : std::nullopt;
            answered(reply && reply->is_object() ? reply : std::nullopt);
        },
        [failed](QLHTTPRequestOperation&, const ns::Error& error) {
            ns::log(" error = " + error.localizedDescription());
            failed();
        });
}

void AppUpload::uploadImage(const ns::Data& jpeg, const std::string& fileKind, const std::string& fileCode,
    const std::string& fileName, Completion completion)
{
    ns::requireMainThread();
    auto& settings = ns::Configuration::shared();
    // Both values must come from one httpUnixTime call: time is sent as a field, while time_key
    // goes only into the signature. Taking them from two calls could pair a time with another
    // time's key.
    ns::Value timePair = AppSetting::manager()->httpUnixTime();
    std::string time = timePair["time"];
    std::string timeKey = timePair["time_key"];
    std::string key = AFUtils::signature({ time, fileCode, fileKind, timeKey, settings.string("upload.signingKey") });
    std::vector<Part> parts = { { "time", time }, { "user_id", MUserData::manager()->userId().value_or("0") },
        { "file_code", fileCode }, { "file_kind", fileKind }, { "key", key } };
    post(settings.string("upload.baseUrl") + "/fileUpload.php", std::move(parts), &jpeg, fileName,
        [completion](std::optional<ns::Value> reply) {
            if (!reply)
                return completion(1, "");
            // Of the refusals only this one carries text: {"code": 1, "msg": "full"} gives (1,
            // "full"), while an unreadable reply gives (1, "").
            if (!codeIsZero(*reply))
                return completion(1, textOf(*reply, "msg"));
            ns::log(" file_name = " + textOf(*reply, "file_name"));
            ns::log(" file_relative_path = " + textOf(*reply, "file_relative_path"));
            completion(0, textOf(*reply, "file_relative_path"));
        },
        [completion] { completion(-1, ""); });
}

void AppUpload::serverShareUrlCreateWithUploadImage(const ns::Data& jpeg, const std::string& text, Completion completion)
{
    ns::requireMainThread();
    // Held weakly so that a pending upload does not keep the shared instance alive. If the
    // instance is gone when the reply arrives, even a successful upload ends as (1, "") and no
    // share page is requested.
    std::weak_ptr<AppUpload> weak = manager();
    uploadImage(jpeg, "image", "share", shareImageName(), [weak, text, completion](int code, const std::string& path) {
        // Any failed upload, a transport failure too, is a failed upload:
        // only the share-page request's own transport failure gives -1.
        auto self = weak.lock();
        if (code == 0 && self)
            self->serverShareUrl(path, text, completion);
        else
            completion(1, "");
    });
}

void AppUpload::serverShareUrl(const std::string& relativePath, const std::string& text, Completion completion)
{
    ns::requireMainThread();
    auto& settings = ns::Configuration::shared();
    ns::Value timePair = AppSetting::manager()->httpUnixTime();
    std::string time = timePair["time"];
    std::string timeKey = timePair["time_key"];
    std::string userId = MUserData::manager()->userId().value_or("0");
    // Without a stored user the token is sent and signed as "", even if one is still stored. The
    // same string must go into both the signature and the fields.
    std::string token = userId == "0" ? "" : MUserData::manager()->userToken().value_or("");
    std::string key = AFUtils::signature({ token, timeKey, settings.string("community.signingKey") });
    std::vector<Part> parts = { { "user_id", userId }, { "text", text }, { "file_code", "share" },
        { "file_kind", "image" }, { "file_relative_path", relativePath }, { "token", token }, { "time", time },
        { "key", key } };
    post(settings.string("dataServer.baseUrl") + "/society/share/gkline_create.php", std::move(parts), nullptr, "",
        [completion](std::optional<ns::Value> reply) {
            // Unlike in uploadImage, the server's "msg" is dropped: an unreadable reply and a
            // refusal look the same to the caller.
            if (reply && codeIsZero(*reply)) {
                ns::log(" server share_url = " + textOf(*reply, "share_url"));
                completion(0, textOf(*reply, "share_url"));
            } else {
                completion(1, "");
            }
        },
        [completion] { completion(-1, ""); });
}
