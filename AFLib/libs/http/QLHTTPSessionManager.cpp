/*
 * Builds requests with the request serializer, turns them into session tasks and starts them,
 * reporting the outcome to one of two blocks. The verb calls go through send, apart from the
 * multipart POST, which makes an upload task but follows the same steps: make an empty cell,
 * create the task with a completion that holds the cell, fill the cell, resume. initWithBaseURL is
 * the one place where a manager is constructed and its session started; the other factories,
 * initWithCoder and copy go through it, and the last two then put their serializers in.
 */
#include "AFLib/libs/http/QLHTTPSessionManager.h"

#include "AFLib/libs/http/QLCompoundResponseSerializer.h"
#include "AFLib/libs/http/QLHTTPRequestOperationManager.h"
#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "AFLib/libs/http/QLHTTPResponseSerializer.h"
#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSessionTask.h"

#include <cstdio>

// The trailing slash matters when relative strings are resolved: by the standard rules, "items"
// against the path /v1/ gives /v1/items, but against /v1 it gives /items. The session is not
// started here; initWithBaseURL does that.
QLHTTPSessionManager::QLHTTPSessionManager(std::optional<net::URL> baseURL, std::optional<net::URLSessionConfiguration> configuration)
    : QLURLSessionManager(std::move(configuration))
    , m_baseURL(QLHTTPRequestOperationManager::withTrailingSlash(std::move(baseURL)))
    , m_requestSerializer(QLHTTPRequestSerializer::serializer())
{
}

std::shared_ptr<QLHTTPSessionManager> QLHTTPSessionManager::manager()
{
    return initWithBaseURL(std::nullopt);
}

std::shared_ptr<QLHTTPSessionManager> QLHTTPSessionManager::initWithBaseURL(std::optional<net::URL> baseURL,
                                                                            std::optional<net::URLSessionConfiguration> configuration)
{
    // The constructor is private, so std::make_shared could not reach it. The session starts only
    // once the shared_ptr owns the manager.
    std::shared_ptr<QLHTTPSessionManager> manager(new QLHTTPSessionManager(std::move(baseURL), std::move(configuration)));
    manager->startSession();
    return manager;
}

std::shared_ptr<QLHTTPSessionManager> QLHTTPSessionManager::initWithSessionConfiguration(
    std::optional<net::URLSessionConfiguration> configuration)
{
    return initWithBaseURL(std::nullopt, std::move(configuration));
}

std::shared_ptr<QLHTTPRequestSerializer> QLHTTPSessionManager::requestSerializer() const
{
    // The caller gets a shared_ptr of its own, so a request being built keeps its serializer alive
    // if another is set meanwhile.
    return m_requestSerializer.get();
}

void QLHTTPSessionManager::setRequestSerializer(std::shared_ptr<QLHTTPRequestSerializer> serializer)
{
    m_requestSerializer.set(std::move(serializer));
}

std::string QLHTTPSessionManager::absoluteURLString(std::string_view URLString) const
{
    // Without a base URL, or when resolving fails, the string goes on unchanged and the request
    // serializer decides whether it makes a request.
    if (m_baseURL) {
        if (auto resolved = net::URL::resolve(URLString, *m_baseURL))
            return resolved->absoluteString();
    }
    return std::string(URLString);
}

// `task` is filled in once the task exists, and emptied when the
// completion has run, so that the task and its handler do not keep each
// other.
QLHTTPSessionManager::CompletionHandler QLHTTPSessionManager::completionFor(std::shared_ptr<TaskPtr> task, SuccessBlock success,
                                                                            FailureBlock failure) const
{
    // The lambda captures the cell and not the task, because the completion has to be made before
    // the task that takes it.
    return [task, success = std::move(success), failure = std::move(failure)](
               const std::optional<net::HTTPURLResponse>&, const QLResponseObject& object, const std::optional<ns::Error>& error) {
        // The local copy has to come before the reset: it keeps the task for the block, while the
        // emptied cell no longer ties the handler to the task.
        TaskPtr finished = *task;
        task->reset();
        // The error alone decides. An error with no failure block ends here without calling
        // success, and the failure block does not get the response object.
        if (error) {
            if (failure)
                failure(finished, *error);
        } else if (success) {
            success(finished, object);
        }
    };
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::send(std::string_view method, std::string_view URLString,
                                                         const ns::Value& parameters, SuccessBlock success, FailureBlock failure)
{
    std::optional<net::URLRequest> request = requestSerializer()->requestWithMethod(method, absoluteURLString(URLString), parameters);
    // A URL string that makes no request still gives a task, which fails
    // with a bad-URL error, so the failure block hears of it.
    auto shared = std::make_shared<TaskPtr>();
    TaskPtr task = dataTaskWithRequest(request ? *request : net::URLRequest(),
                                       completionFor(shared, std::move(success), std::move(failure)));
    if (!task)
        return nullptr;
    *shared = task;
    // Resuming comes after the cell is filled; a completion that ran earlier would hand the block
    // a null task.
    task->resume();
    return task;
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::GET(std::string_view URLString, const ns::Value& parameters,
                                                        SuccessBlock success, FailureBlock failure)
{
    return send("GET", URLString, parameters, std::move(success), std::move(failure));
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::HEAD(std::string_view URLString, const ns::Value& parameters,
                                                         std::function<void(const TaskPtr&)> success, FailureBlock failure)
{
    // An empty success stays an empty SuccessBlock, which the completion skips. Wrapped, it would
    // look callable and throw std::bad_function_call when run.
    SuccessBlock headSuccess;
    if (success)
        headSuccess = [success](const TaskPtr& task, const QLResponseObject&) { success(task); };
    return send("HEAD", URLString, parameters, std::move(headSuccess), std::move(failure));
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::POST(std::string_view URLString, const ns::Value& parameters,
                                                         SuccessBlock success, FailureBlock failure)
{
    return send("POST", URLString, parameters, std::move(success), std::move(failure));
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::POST(std::string_view URLString, const ns::Value& parameters,
                                                         const std::function<void(QLMultipartFormData&)>& constructingBodyWithBlock,
                                                         SuccessBlock success, FailureBlock failure)
{
    std::optional<net::URLRequest> request
        = requestSerializer()->multipartFormRequestWithMethod("POST", absoluteURLString(URLString), parameters, constructingBodyWithBlock);
    auto shared = std::make_shared<TaskPtr>();
    TaskPtr task = uploadTaskWithStreamedRequest(request ? *request : net::URLRequest(), nullptr,
                                                 completionFor(shared, std::move(success), std::move(failure)));
    if (!task)
        return nullptr;
    *shared = task;
    task->resume();
    return task;
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::PUT(std::string_view URLString, const ns::Value& parameters,
                                                        SuccessBlock success, FailureBlock failure)
{
    return send("PUT", URLString, parameters, std::move(success), std::move(failure));
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::PATCH(std::string_view URLString, const ns::Value& parameters,
                                                          SuccessBlock success, FailureBlock failure)
{
    return send("PATCH", URLString, parameters, std::move(success), std::move(failure));
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::DELETE(std::string_view URLString, const ns::Value& parameters,
                                                           SuccessBlock success, FailureBlock failure)
{
    return send("DELETE", URLString, parameters, std::move(success), std::move(failure));
}

std::string QLHTTPSessionManager::description() const
{
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<%@: %@, baseURL: %@, session: %@, operationQueue: %@>", codingClassName(), pointer,
                      m_baseURL ? m_baseURL->absoluteString() : std::string("(null)"), sessionDescription(),
                      operationQueueDescription());
}

// ---- archiving and copying ----------------------------------------------------------

void QLHTTPSessionManager::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    QLURLSessionManager::encodeWithCoder(coder);
    // The key is written only when there is a base URL; initWithCoder tests for the key and
    // otherwise leaves the manager without one.
    if (m_baseURL)
        coder.encodeString(m_baseURL->absoluteString(), "baseURL");
    coder.encodeObject(*requestSerializer(), "requestSerializer");
    if (auto serializer = responseSerializer())
        coder.encodeObject(*serializer, "responseSerializer");
}

// An archive with only an identifier makes a background configuration.
std::shared_ptr<QLHTTPSessionManager> QLHTTPSessionManager::initWithCoder(ns::KeyedUnarchiver& coder)
{
    std::optional<net::URLSessionConfiguration> configuration;
    // A full configuration wins over a bare identifier; with neither, the optional stays empty and
    // the default configuration is used.
    if (auto decoded = coder.decodeObjectOfClass<net::URLSessionConfiguration>("sessionConfiguration"))
        configuration = *decoded;
    else if (coder.containsValueForKey("identifier"))
        configuration = net::URLSessionConfiguration::backgroundSessionConfiguration(coder.decodeString("identifier"));
    std::optional<net::URL> baseURL;
    if (coder.containsValueForKey("baseURL"))
        baseURL = net::URL::fromString(coder.decodeString("baseURL"));
    // The configuration and base URL have to be read first, because this call starts the session.
    auto manager = initWithBaseURL(std::move(baseURL), std::move(configuration));
    // A null result leaves the serializer that the constructor gave the new manager.
    if (auto serializer = QLHTTPRequestSerializer::decodeSerializer(coder, "requestSerializer"))
        manager->setRequestSerializer(std::move(serializer));
    if (auto serializer = QLCompoundResponseSerializer::decodeSerializer(coder, "responseSerializer"))
        manager->setResponseSerializer(std::move(serializer));
    // Failure is checked once, after all the reads, so one the coder has recorded by then gives
    // null instead of a partly restored manager.
    return coder.failed() ? nullptr : manager;
}

std::shared_ptr<QLURLSessionManager> QLHTTPSessionManager::copy() const
{
    auto copied = initWithBaseURL(m_baseURL, sessionConfiguration());
    copied->setRequestSerializer(requestSerializer()->copy());
    auto serializer = responseSerializer();
    // An HTTP serializer is copied through its virtual copy, so changing the original's accepted
    // codes later leaves the new one alone; the string encoding goes back to UTF-8. Any other
    // serializer, or none, is handed over as it is, so both managers share that object.
    if (auto http = std::dynamic_pointer_cast<QLHTTPResponseSerializer>(serializer))
        copied->setResponseSerializer(http->copy());
    else
        copied->setResponseSerializer(serializer);
    return copied;
}
