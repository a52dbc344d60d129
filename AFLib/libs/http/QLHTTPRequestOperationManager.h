#pragma once
// A small front for HTTP request operations: it keeps a base URL, a request
// serializer, a response serializer (JSON unless replaced), a security
// policy and an operation queue, and turns one call - method, URL relative
// to the base, parameters, success and failure - into an operation that it
// starts on its queue.
//
// With the default request serializer GET, HEAD and DELETE put the
// parameters into the query, POST, PUT and PATCH into a form body.
// Completion blocks run on completionQueue (the main queue unless set).

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "AFLib/libs/http/QLOperationQueue.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QLNetworkReachabilityManager;
class QLSecurityPolicy;

class QLHTTPRequestOperationManager : public ns::Coding, public std::enable_shared_from_this<QLHTTPRequestOperationManager> {
public:
    using SuccessBlock = QLHTTPRequestOperation::SuccessBlock;
    using FailureBlock = QLHTTPRequestOperation::FailureBlock;
    using HeadSuccessBlock = std::function<void(QLHTTPRequestOperation& operation)>;

    // Without a base URL: URL strings must then be absolute.
    static std::shared_ptr<QLHTTPRequestOperationManager> manager();
    // A base URL with a path gains a trailing "/" ("http://h/api" becomes
    // "http://h/api/"), so that "list" resolves to "http://h/api/list".
    static std::shared_ptr<QLHTTPRequestOperationManager> initWithBaseURL(std::optional<net::URL> baseURL);

    // The same base URL and copies of both serializers.
    std::shared_ptr<QLHTTPRequestOperationManager> copy() const;

    const std::optional<net::URL>& baseURL() const { return m_baseURL; }
    std::shared_ptr<QLHTTPRequestSerializer> requestSerializer() const;
    void setRequestSerializer(std::shared_ptr<QLHTTPRequestSerializer> serializer);
    // Applies to operations made from now on.
    std::shared_ptr<QLHTTPResponseSerializer> responseSerializer() const;
    void setResponseSerializer(std::shared_ptr<QLHTTPResponseSerializer> serializer);
    std::shared_ptr<QLSecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<QLSecurityPolicy> policy);
    // Given to the operations made from now on (see QLURLConnectionOperation).
    std::optional<net::URLCredential> credential() const;
    void setCredential(std::optional<net::URLCredential> credential);
    bool shouldUseCredentialStorage() const;
    void setShouldUseCredentialStorage(bool use);
    // The shared monitor; not started here.
    const std::shared_ptr<QLNetworkReachabilityManager>& reachabilityManager() const { return m_reachabilityManager; }
    QLOperationQueue& operationQueue() { return m_operationQueue; }
    gcd::QueuePtr completionQueue() const;
    void setCompletionQueue(gcd::QueuePtr queue);
    std::shared_ptr<gcd::Group> completionGroup() const;
    void setCompletionGroup(std::shared_ptr<gcd::Group> group);

    // An operation set up with the manager's settings, not started.
    std::shared_ptr<QLHTTPRequestOperation> HTTPRequestOperationWithRequest(net::URLRequest request, SuccessBlock success,
                                                                            FailureBlock failure) const;

    // Each returns the started operation. A URL string that does not make a
    // URL gives an operation that fails with a bad-URL error.
    std::shared_ptr<QLHTTPRequestOperation> GET(std::string_view URLString, const ns::Value& parameters, SuccessBlock success,
                                                FailureBlock failure);
    std::shared_ptr<QLHTTPRequestOperation> HEAD(std::string_view URLString, const ns::Value& parameters,
                                                 HeadSuccessBlock success, FailureBlock failure);
    std::shared_ptr<QLHTTPRequestOperation> POST(std::string_view URLString, const ns::Value& parameters, SuccessBlock success,
                                                 FailureBlock failure);
    std::shared_ptr<QLHTTPRequestOperation> POST(std::string_view URLString, const ns::Value& parameters,
                                                 const QLHTTPRequestSerializer::ConstructingBodyBlock& block,
                                                 SuccessBlock success, FailureBlock failure);
    std::shared_ptr<QLHTTPRequestOperation> PUT(std::string_view URLString, const ns::Value& parameters, SuccessBlock success,
                                                FailureBlock failure);
    std::shared_ptr<QLHTTPRequestOperation> PATCH(std::string_view URLString, const ns::Value& parameters, SuccessBlock success,
                                                  FailureBlock failure);
    std::shared_ptr<QLHTTPRequestOperation> DELETE(std::string_view URLString, const ns::Value& parameters, SuccessBlock success,
                                                   FailureBlock failure);

    // "<QLHTTPRequestOperationManager: 0x..., baseURL: ..., operationQueue: ...>"
    std::string description() const;

    // Archives the base URL and both serializers.
    static constexpr std::string_view kCodingClassName = "QLHTTPRequestOperationManager";
    static std::shared_ptr<QLHTTPRequestOperationManager> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    // A base URL with a path gets a trailing "/", so that relative URLs
    // resolve beneath it ("http://h/api?x" -> "http://h/api/?x").
    static std::optional<net::URL> withTrailingSlash(std::optional<net::URL> url);

private:
    explicit QLHTTPRequestOperationManager(std::optional<net::URL> baseURL);

    std::string absoluteURLString(std::string_view URLString) const;
    std::shared_ptr<QLHTTPRequestOperation> enqueue(std::optional<net::URLRequest> request, std::string_view method,
                                                    SuccessBlock success, FailureBlock failure);
    std::shared_ptr<QLHTTPRequestOperation> send(std::string_view method, std::string_view URLString, const ns::Value& parameters,
                                                 SuccessBlock success, FailureBlock failure);

    const std::optional<net::URL> m_baseURL;
    const std::shared_ptr<QLNetworkReachabilityManager> m_reachabilityManager;
    mutable std::mutex m_mutex;
    std::shared_ptr<QLHTTPRequestSerializer> m_requestSerializer;
    std::shared_ptr<QLHTTPResponseSerializer> m_responseSerializer;
    std::shared_ptr<QLSecurityPolicy> m_securityPolicy;
    std::optional<net::URLCredential> m_credential;
    bool m_shouldUseCredentialStorage { true };
    gcd::QueuePtr m_completionQueue;
    std::shared_ptr<gcd::Group> m_completionGroup;
    QLOperationQueue m_operationQueue;
};
