#include "AFLib/libs/http/QLHTTPSessionManager.h"

#include "AFLib/libs/http/QLHTTPRequestOperationManager.h"
#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSessionTask.h"

#include <cstdio>

QLHTTPSessionManager::QLHTTPSessionManager(std::optional<net::URL> baseURL)
    : m_baseURL(QLHTTPRequestOperationManager::withTrailingSlash(std::move(baseURL)))
    , m_requestSerializer(QLHTTPRequestSerializer::serializer())
{
}

std::shared_ptr<QLHTTPSessionManager> QLHTTPSessionManager::manager()
{
    return initWithBaseURL(std::nullopt);
}

std::shared_ptr<QLHTTPSessionManager> QLHTTPSessionManager::initWithBaseURL(std::optional<net::URL> baseURL)
{
    std::shared_ptr<QLHTTPSessionManager> manager(new QLHTTPSessionManager(std::move(baseURL)));
    manager->startSession();
    return manager;
}

std::shared_ptr<QLHTTPRequestSerializer> QLHTTPSessionManager::requestSerializer() const
{
    return m_requestSerializer.get();
}

void QLHTTPSessionManager::setRequestSerializer(std::shared_ptr<QLHTTPRequestSerializer> serializer)
{
    m_requestSerializer.set(std::move(serializer));
}

QLHTTPSessionManager::TaskPtr QLHTTPSessionManager::send(std::string_view method, std::string_view URLString,
                                                         const ns::Value& parameters, SuccessBlock success, FailureBlock failure)
{
    std::string absolute(URLString);
    if (m_baseURL) {
        if (auto resolved = net::URL::resolve(URLString, *m_baseURL))
            absolute = resolved->absoluteString();
    }
    std::optional<net::URLRequest> request = requestSerializer()->requestWithMethod(method, absolute, parameters);
    // A URL string that makes no request still gives a task, which fails
    // with a bad-URL error, so the failure block hears of it.
    auto shared = std::make_shared<TaskPtr>();
    TaskPtr task = dataTaskWithRequest(request ? *request : net::URLRequest(),
                                       [shared, success, failure](const std::optional<net::HTTPURLResponse>&,
                                                                  const QLResponseObject& object, const std::optional<ns::Error>& error) {
                                           TaskPtr task = *shared;
                                           shared->reset();
                                           if (error) {
                                               if (failure)
                                                   failure(task, *error);
                                           } else if (success) {
                                               success(task, object);
                                           }
                                       });
    if (!task)
        return nullptr;
    *shared = task;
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
    char text[256];
    std::snprintf(text, sizeof text, "<QLHTTPSessionManager: %p, baseURL: %s>", static_cast<const void*>(this),
                  m_baseURL ? m_baseURL->absoluteString().c_str() : "(null)");
    return text;
}
