#pragma once
// The session manager for one HTTP service: a base URL that relative URL
// strings resolve against, a request serializer, and one call per verb that
// returns the task already resumed.

#include "AFLib/libs/http/QLURLSessionManager.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/net/URL.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class QLHTTPRequestSerializer;

class QLHTTPSessionManager : public QLURLSessionManager {
public:
    using SuccessBlock = std::function<void(const TaskPtr& task, const QLResponseObject& responseObject)>;
    using FailureBlock = std::function<void(const TaskPtr& task, const ns::Error& error)>;

    static std::shared_ptr<QLHTTPSessionManager> manager();
    static std::shared_ptr<QLHTTPSessionManager> initWithBaseURL(std::optional<net::URL> baseURL);

    const std::optional<net::URL>& baseURL() const { return m_baseURL; }
    std::shared_ptr<QLHTTPRequestSerializer> requestSerializer() const;
    void setRequestSerializer(std::shared_ptr<QLHTTPRequestSerializer> serializer);

    TaskPtr GET(std::string_view URLString, const ns::Value& parameters, SuccessBlock success, FailureBlock failure);
    // Success gets no response object.
    TaskPtr HEAD(std::string_view URLString, const ns::Value& parameters, std::function<void(const TaskPtr&)> success,
                 FailureBlock failure);
    TaskPtr POST(std::string_view URLString, const ns::Value& parameters, SuccessBlock success, FailureBlock failure);
    TaskPtr PUT(std::string_view URLString, const ns::Value& parameters, SuccessBlock success, FailureBlock failure);
    TaskPtr PATCH(std::string_view URLString, const ns::Value& parameters, SuccessBlock success, FailureBlock failure);
    TaskPtr DELETE(std::string_view URLString, const ns::Value& parameters, SuccessBlock success, FailureBlock failure);

    std::string description() const;

private:
    explicit QLHTTPSessionManager(std::optional<net::URL> baseURL);
    TaskPtr send(std::string_view method, std::string_view URLString, const ns::Value& parameters, SuccessBlock success,
                 FailureBlock failure);

    std::optional<net::URL> m_baseURL;
    mutable std::mutex m_serializerLock;
    std::shared_ptr<QLHTTPRequestSerializer> m_requestSerializer;
};
