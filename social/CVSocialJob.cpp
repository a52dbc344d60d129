/*
 * Carries one action to the sharing service and its reply back into stored state. makeResquest
 * enciphers the path and fields and queues the operation, whose callbacks lead to
 * handleSuccessJson or handleFail. Both drop a stale reply, make the job's own data manager
 * current, start the next queued job and end in finish, which tells the completion and the
 * delegate. The current data manager is shared by all jobs, so it is selected by hash again after
 * the next job was started.
 */
#include "social/CVSocialJob.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/JpegEncoder.h"
#include "platform/net/URLRequest.h"
#include "social/CVSDataManager.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSEntityFactory.h"
#include "social/CVSocialCryptor.h"
#include "social/CVSocialHttpClient.h"
#include "social/CVSocialJobFactory.h"
#include "social/CVUtils.h"

#include <algorithm>

// The constructor is private, which rules out make_shared; the job must live in a shared_ptr
// because its callbacks use shared_from_this.
std::shared_ptr<CVSocialJob> CVSocialJob::make() { return std::shared_ptr<CVSocialJob>(new CVSocialJob()); }

std::string CVSocialJob::encryPathString(std::string_view path)
{
    const std::size_t question = path.find('?');
    if (question == std::string_view::npos || question + 1 == path.size())
        return std::string(path);
    // The cipher text goes in as it is: the service reads the raw query.
    std::optional<std::string> cipher = CVSocialCryptor::AES128Encrypt(path.substr(question + 1));
    // "like/get/?a=1&b=2" becomes "like/get/?ud_get=" plus the cipher text of "a=1&b=2".
    return std::string(path.substr(0, question + 1)) + ns::format("ud_get=%@", cipher.value_or(""));
}

namespace {

// The field names only: the values may hold tokens.
std::string fieldNames(const std::optional<CVJsonValue>& fields)
{
    std::string names;
    if (fields) {
        for (const auto& [key, value] : fields->items())
            names += (names.empty() ? "" : ",") + key;
    }
    return names;
}

// An image that cannot be encoded, like an empty picture, adds no part, and the form goes out with
// its other fields only.
void appendPicture(CVSocialQLStreamingMultipartFormData& form, const CVSocialImage& picture)
{
    if (const auto* image = std::get_if<cg::Image>(&picture)) {
        if (auto jpeg = cg::JpegEncoder::encode(*image, 0.9))
            form.appendPartWithFileData(*jpeg, "pic", "pic.jpg", "file-data");
    } else if (const auto* data = std::get_if<ns::Data>(&picture)) {
        form.appendPartWithFileData(*data, "pic", "pic.gif", "file-data");
    }
}

}  // namespace

void CVSocialJob::makeResquest()
{
    const std::string path = encryPathString(pathString);
    // The path is cut at the "?" so that the log shows no part of the query.
    CVUtils::outLog("makeRequestWithPath is %@, parameters is %@", path.substr(0, path.find('?')), fieldNames(baseDic));
    // Stays null for a job without fields, so a GET carries nothing besides its path.
    ns::Value parameters;
    if (baseDic) {
        parameters = ns::Value::object();
        if (auto json = CVUtils::JSONFragment(*baseDic)) {
            if (auto cipher = CVSocialCryptor::AES128Encrypt(*json))
                parameters["ud_post"] = *cipher;
        }
    }
    auto client = CVSocialHttpClient::sharedClient();
    std::optional<net::URLRequest> request;
    switch (networkType) {
    case Get: request = client->requestWithMethod("GET", path, parameters); break;
    case PostForm: request = client->requestWithMethod("POST", path, parameters); break;
    case PostMultipart:
        request = client->multipartFormRequestWithMethod("POST", path, parameters,
            [picture = shareImage](CVSocialQLStreamingMultipartFormData& form) { appendPicture(form, picture); });
        break;
    // Nothing was built, and the lines below need a request. No callback will follow for such a
    // job.
    default: return;
    }
    request->setTimeoutInterval(client->timeoutInterval());
    request->setCachePolicy(net::URLRequest::ReloadIgnoringLocalCacheData);
    auto operation = CVSocialQLHTTPRequestOperation::initWithRequest(*request);
    // Both callbacks hold the job, which keeps it alive until the reply even if its queue is
    // emptied meanwhile.
    operation->setCompletionBlockWithSuccess([job = shared_from_this()](CVSocialQLHTTPRequestOperation&,
                                                 const ns::Data& body) { job->handleSuccessJson(body); },
        [job = shared_from_this()](
            CVSocialQLHTTPRequestOperation&, const ns::Error& error) { job->handleFail(error); });
    client->enqueueHTTPRequestOperation(operation);
}

void CVSocialJob::updateAction()
{
    // The factory reads whichever data manager is current, so the caller must have selected the
    // right one. When it refuses to build, the job keeps its earlier content. Completion and hash
    // are never replaced.
    std::shared_ptr<CVSocialJob> fresh = CVSocialJobFactory::createSocialJob(actionType, paramDic);
    if (!fresh)
        return;
    if (actionType != 3)
        pathString = fresh->pathString;
    baseDic = fresh->baseDic;
    networkType = fresh->networkType;
    shareImage = fresh->shareImage;
}

std::optional<CVJsonValue> CVSocialJob::readReply(const ns::Data& body)
{
    const std::string text(body.begin(), body.end());
    std::optional<CVJsonValue> reply;
    if (std::optional<std::string> plain = CVSocialCryptor::AES128Decrypt(text))
        reply = CVUtils::JSONValue(*plain);
    // Callers look up members by name, which only an object offers.
    if (reply && !reply->is_object())
        reply.reset();
    return reply;
}

bool CVSocialJob::isStale() const
{
    // A job must therefore sit in a queue before it is sent, or its own reply is dropped.
    if (CVSDataManagerSet::shareInstance().managerQueuing(*this))
        return false;
    // The state it was sent for is gone: its reply must not set the user id
    // or send the next job of a queue that is not its own.
    CVUtils::outLog("actionType is %d , its reply comes after a reset and is dropped", actionType);
    return true;
}

void CVSocialJob::handleSuccessJson(const ns::Data& body)
{
    if (isStale())
        return;
    const std::optional<CVJsonValue> reply = readReply(body);

    // Another manager may have become current while the request was out, and the bar read below
    // comes from the current one.
    CVSDataManagerSet::shareInstance().setDataManagerWithHash(dataManagerHash);
    CVSEntityFactory& factory = CVSEntityFactory::sharedInstance();
    // The factory is one shared object, so the action is set afresh for each reply.
    factory.config = actionType;
    CVSocialResponseEntity response = factory.makeResponse(reply.value_or(CVJsonValue()));
    CVUtils::outLog("actionType is %d , received status is %d", actionType, response.responseCode);
    // Only an accepted reply changes what is stored: an error reply or one
    // that cannot be read leaves the bar, the accounts and the user as they were.
    if (reply && response.responseCode == CVSocialResponseEntity::kSuccess) {
        // A reply without a "data" member is stored from its top level.
        auto data = reply->find("data");
        factory.saveObjects(data != reply->end() ? *data : *reply, paramDic);
    }
    handleNextAction();
    CVSDataManagerSet::shareInstance().setDataManagerWithHash(dataManagerHash);
    CVSDataManager* manager = CVSDataManager::currentDataManager();
    // The accepted like request flips the local state: not liked with 5 likes becomes liked with
    // 6, and the next one goes back to 5.
    if (actionType == 1 && response.responseCode == CVSocialResponseEntity::kSuccess) {
        std::shared_ptr<CVSBarEntity> bar = manager->barEntity();
        bar->isLike = !bar->isLike;
        bar->likeCount += bar->isLike ? 1 : -1;
        manager->setBarEntity(bar);
    }
    finish(std::move(response));
}

void CVSocialJob::handleFail(const ns::Error& error)
{
    if (isStale())
        return;
    // Same order as for a success, but nothing is stored.
    CVSDataManagerSet::shareInstance().setDataManagerWithHash(dataManagerHash);
    handleNextAction();
    CVSDataManagerSet::shareInstance().setDataManagerWithHash(dataManagerHash);
    CVSocialResponseEntity response;
    response.error = error;
    response.responseCode = CVSocialResponseEntity::kNetworkFailure;
    response.message = "network error, you can get details in error";
    finish(std::move(response));
}

void CVSocialJob::finish(CVSocialResponseEntity response)
{
    CVSDataManager* manager = CVSDataManager::currentDataManager();
    response.responseType = actionType;
    // Stored before the callbacks run, so they can already read it from the manager.
    manager->responseEntity = response;
    // Emptied before the call, so the completion runs at most once even if it leads back here.
    if (CVSocialCompletion done = std::exchange(completion, nullptr))
        done(response);
    // Looked up again because the completion may have changed the current manager.
    if (CVSNetworkDelegate* delegate = CVSDataManager::currentDataManager()->netWorkDelegate)
        delegate->didFinishGetResponseInSDK(response);
}

void CVSocialJob::handleNextAction()
{
    // The queue that holds it: a job made while another manager was current
    // may sit in a queue other than its own manager's.
    CVSDataManager* manager = CVSDataManagerSet::shareInstance().managerQueuing(*this);
    if (!manager)
        return;
    auto& queue = manager->actionArray;
    // The search cannot miss, as managerQueuing has just found the job in this queue; erasing the
    // end position would be undefined.
    queue.erase(std::find(queue.begin(), queue.end(), shared_from_this()));
    if (queue.empty())
        return;
    // The next job stays at the front while it is out and is removed by its own reply. Taking it
    // out here would make that reply stale.
    std::shared_ptr<CVSocialJob> next = queue.front();
    next->updateAction();
    next->makeResquest();
}
