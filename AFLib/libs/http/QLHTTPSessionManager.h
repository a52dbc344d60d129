#pragma once
// The session manager for one HTTP service: a base URL that relative URL
// strings resolve against, a request serializer, and one call per verb that
// returns the task already resumed.

#include "AFLib/libs/http/QLURLSessionManager.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class QLHTTPRequestSerializer;
class QLMultipartFormData;

class QLHTTPSessionManager : public QLURLSessionManager {
public:
    using SuccessBlock = std::function<void(const TaskPtr& task, const QLResponseObject& responseObject)>;
    using FailureBlock = std::function<void(const TaskPtr& task, const ns::Error& error)>;

    static std::shared_ptr<QLHTTPSessionManager> manager();
    // A base URL with a path gets a trailing "/"; no configuration means
    // the default one.
    static std::shared_ptr<QLHTTPSessionManager> initWithBaseURL(
        std::optional<net::URL> baseURL, std::optional<net::URLSessionConfiguration> configuration = std::nullopt);
    static std::shared_ptr<QLHTTPSessionManager> initWithSessionConfiguration(
        std::optional<net::URLSessionConfiguration> configuration);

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
    // A multipart form POST: the parameters, then the parts the block
    // appends, streamed as the body of an upload task.
    TaskPtr POST(std::string_view URLString, const ns::Value& parameters,
                 const std::function<void(QLMultipartFormData& formData)>& constructingBodyWithBlock, SuccessBlock success,
                 FailureBlock failure);

    std::string description() const override;

    // Archives the base URL, the session configuration and both
    // serializers; a copy has its own copies of the serializers.
    static constexpr std::string_view kCodingClassName = "QLHTTPSessionManager";
    static std::shared_ptr<QLHTTPSessionManager> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    std::shared_ptr<QLURLSessionManager> copy() const override;

private:
    QLHTTPSessionManager(std::optional<net::URL> baseURL, std::optional<net::URLSessionConfiguration> configuration);
    std::string absoluteURLString(std::string_view URLString) const;
    // The completion that hands the outcome to success or failure.
    CompletionHandler completionFor(std::shared_ptr<TaskPtr> task, SuccessBlock success, FailureBlock failure) const;
    TaskPtr send(std::string_view method, std::string_view URLString, const ns::Value& parameters, SuccessBlock success,
                 FailureBlock failure);

    std::optional<net::URL> m_baseURL;
    ns::Guarded<std::shared_ptr<QLHTTPRequestSerializer>> m_requestSerializer;
};
