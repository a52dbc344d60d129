#pragma once
// The sharing client's own HTTP client: a base URL, default headers and an
// operation queue. It builds requests for a method, a path relative to the
// base URL and parameters (a query, a form, JSON or property-list body, or a
// streamed multipart body), queues request operations, which run on the
// sharing client's network thread, and watches the reachability of the
// base URL's host (a block and the notification
// "com.marrowfen.networking.reachability.change", status under
// "QuillaneReachabilityNotificationStatusItem"; on the main thread).
//
// Main thread only. The client offers no cancelling by path: whoever queued
// an operation cancels it, so a cancel never reaches another caller's work.

#include "platform/foundation/TypeName.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/ReachabilityTarget.h"
#include "platform/net/TextEncoding.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "social/platforms/CVSocialQLHTTPRequestOperation.h"
#include "social/platforms/CVSocialQLStreamingMultipartFormData.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

class CVSocialQLHTTPClient : public std::enable_shared_from_this<CVSocialQLHTTPClient> {
public:
    enum ParameterEncoding : long {
        FormURLParameterEncoding = 0,
        JSONParameterEncoding = 1,
        PropertyListParameterEncoding = 2
    };
    enum ReachabilityStatus : long { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static constexpr const char* kReachabilityDidChangeNotification = "com.marrowfen.networking.reachability.change";
    static constexpr const char* kReachabilityNotificationStatusItem = "QuillaneReachabilityNotificationStatusItem";

    using StatusBlock = std::function<void(long status)>;
    using ConstructingBodyBlock = std::function<void(CVSocialQLStreamingMultipartFormData& formData)>;

    // A client of the given class (this one or a subclass), monitoring the
    // reachability of the base URL's host from the start.
    template <class Client = CVSocialQLHTTPClient>
    static std::shared_ptr<Client> clientWithBaseURL(std::optional<net::URL> baseURL)
    {
        std::shared_ptr<Client> client(new Client(std::move(baseURL)));
        client->startMonitoringNetworkReachability();
        return client;
    }
    virtual ~CVSocialQLHTTPClient();

    // With a trailing "/" when it has a path.
    const std::optional<net::URL>& baseURL() const { return m_baseURL; }
    net::TextEncoding::Code stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(net::TextEncoding::Code encoding) { m_stringEncoding = encoding; }
    long parameterEncoding() const { return m_parameterEncoding; }
    // Other values than the three encodings encode no body.
    void setParameterEncoding(long encoding) { m_parameterEncoding = encoding; }
    net::OperationQueue& operationQueue() { return m_operationQueue; }

    std::optional<std::string> defaultValueForHeader(std::string_view header) const
    {
        return m_defaultHeaders.value(header);
    }
    // nullopt removes the header.
    void setDefaultHeader(std::string_view header, std::optional<std::string> value);
    const net::HTTPHeaderFields& defaultHeaders() const { return m_defaultHeaders; }

    // ---- requests -------------------------------------------------------------
    // Parameters null: none. "GET", "HEAD" and "DELETE" (as written: "get"
    // sends a body) put them in the query; other methods in a body of the
    // parameter encoding.
    net::URLRequest requestWithMethod(
        std::string_view method, std::string_view path, const ns::Value& parameters) const;
    // Every flattened parameter becomes a text part (binary values as they
    // are, null as an empty part); then `block` may add parts.
    net::URLRequest multipartFormRequestWithMethod(std::string_view method, std::string_view path,
        const ns::Value& parameters, const ConstructingBodyBlock& block) const;
    void enqueueHTTPRequestOperation(std::shared_ptr<CVSocialQLHTTPRequestOperation> operation);

    // ---- operation classes ------------------------------------------------------
    // Names of the operation classes registered, most recent first; kept for
    // whoever asks, not consulted by the builders. Only request-operation
    // classes (the class itself or one derived from it) are taken.
    template <class Operation>
    bool registerHTTPOperationClass()
    {
        if constexpr (!std::is_base_of_v<CVSocialQLHTTPRequestOperation, Operation>) {
            return false;
        } else {
            registerHTTPOperationClassName(ns::typeName(typeid(Operation)));
            return true;
        }
    }
    template <class Operation>
    void unregisterHTTPOperationClass()
    {
        std::erase(m_registeredHTTPOperationClassNames, ns::typeName(typeid(Operation)));
    }
    const std::vector<std::string>& registeredHTTPOperationClassNames() const
    {
        return m_registeredHTTPOperationClassNames;
    }

    // ---- reachability ----------------------------------------------------------
    long networkReachabilityStatus() const { return m_networkReachabilityStatus; }
    void setReachabilityStatusChangeBlock(StatusBlock block) { m_networkReachabilityStatusBlock = std::move(block); }
    void startMonitoringNetworkReachability();
    void stopMonitoringNetworkReachability();
    static long statusForFlags(net::ReachabilityFlags flags);

    // "<CVSocialQLHTTPClient: 0x..., baseURL: ..., defaultHeaders: ...,
    // registeredOperationClasses: ..., operationQueue: ...>"
    std::string description() const;

protected:
    explicit CVSocialQLHTTPClient(std::optional<net::URL> baseURL);

private:
    void reachabilityChanged(long status);
    void registerHTTPOperationClassName(const std::string& name);

    std::optional<net::URL> m_baseURL;
    net::TextEncoding::Code m_stringEncoding { net::TextEncoding::UTF8 };
    long m_parameterEncoding { FormURLParameterEncoding };
    std::vector<std::string> m_registeredHTTPOperationClassNames;
    net::HTTPHeaderFields m_defaultHeaders;
    net::OperationQueue m_operationQueue { "NSOperationQueue" };
    std::shared_ptr<net::ReachabilityTarget> m_networkReachability;
    long m_networkReachabilityStatus { Unknown };
    StatusBlock m_networkReachabilityStatusBlock;
};
