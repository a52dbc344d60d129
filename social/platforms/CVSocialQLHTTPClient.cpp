/*
 * Builds URL requests from a base URL, default headers and parameters, queues operations, and
 * tracks whether the base URL's host can be reached. A request starts from the resolved URL and
 * the default headers, then takes its parameters into the query or a body; the multipart path
 * reuses that start without parameters and adds them as parts. Reachability flags are reduced to
 * one status, which is stored, handed to the block and, from the target's callback, also posted as
 * a notification. Monitoring must start after a shared_ptr owns the client, because the callback
 * reaches it through a weak pointer.
 */
#include "social/platforms/CVSocialQLHTTPClient.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferredLanguages.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"
#include "social/platforms/CVSocialQLQueryStringPair.h"

#include <arpa/inet.h>

#include <cstdio>

namespace {

bool isNumericHost(const std::string& host)
{
    unsigned char address[16];
    // inet_pton takes no brackets, so "[::1]" is tried as "::1". The 16-byte buffer fits the
    // larger IPv6 address.
    std::string bare = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    return inet_pton(AF_INET, bare.c_str(), address) == 1 || inet_pton(AF_INET6, bare.c_str(), address) == 1;
}

std::string userAgent()
{
    const ns::Bundle& bundle = ns::Bundle::main();
    std::string name = bundle.executableName();
    // The bundle identifier stands in when there is no executable name, and a screen that reports
    // no scale counts as 1.00.
    if (name.empty())
        name = bundle.bundleIdentifier();
    ui::Device device = ui::Device::current();
    ui::Screen screen = ui::Screen::main();
    return ns::format("%@/%@ (%@; iOS %@; Scale/%0.2f)", name, bundle.version(), device.model(), device.systemVersion(),
        screen.reportsScale() ? screen.scale() : 1.0);
}

}  // namespace

CVSocialQLHTTPClient::CVSocialQLHTTPClient(std::optional<net::URL> baseURL)
{
    if (baseURL && baseURL->path() != "/" && !baseURL->path().empty() && !baseURL->absoluteString().ends_with("/"))
        baseURL = net::URL::fromString(baseURL->absoluteString() + "/");
    m_baseURL = std::move(baseURL);
    // Preferred languages "fr" and "de" give "fr, de, en-us;q=0.8", which leaves US English as the
    // lower-ranked fallback.
    m_defaultHeaders.set("Accept-Language", ns::format("%@, en-us;q=0.8", ns::join(ns::preferredLanguages(), ", ")));
    m_defaultHeaders.set("User-Agent", userAgent());
}

CVSocialQLHTTPClient::~CVSocialQLHTTPClient() { stopMonitoringNetworkReachability(); }

void CVSocialQLHTTPClient::setDefaultHeader(std::string_view header, std::optional<std::string> value)
{
    if (value)
        m_defaultHeaders.set(header, std::move(*value));
    else
        m_defaultHeaders.remove(header);
}

// ---- requests ---------------------------------------------------------------------------

net::URLRequest CVSocialQLHTTPClient::requestWithMethod(
    std::string_view method, std::string_view path, const ns::Value& parameters) const
{
    ns::requireMainThread();
    // Without a base URL the path must be a complete URL by itself. If no URL results, the request
    // is still built and returned without one.
    std::optional<net::URL> url = m_baseURL ? net::URL::resolve(path, *m_baseURL) : net::URL::fromString(path);
    net::URLRequest request(url);
    request.setHTTPMethod(std::string(method));
    // Defaults go in first, so the Content-Type set for a body below comes after any default of
    // that name.
    for (const auto& [name, value] : m_defaultHeaders.fields())
        request.setValue(value, name);
    if (parameters.is_null())
        return request;

    if (method == "GET" || method == "HEAD" || method == "DELETE") {
        std::string query = CVSocialQLQueryStringPair::queryStringFromParameters(parameters, m_stringEncoding);
        if (url) {
            // Only the path is searched for "?": the path "search?a=1" with the query "b=2" ends
            // in "search?a=1&b=2", while "search" ends in "search?b=2".
            std::string joined = url->absoluteString() + (path.find('?') == std::string_view::npos ? "?" : "&") + query;
            request.setURL(net::URL::fromString(joined));
        }
        return request;
    }

    std::string charset = net::TextEncoding::IANACharsetName(m_stringEncoding).value_or("utf-8");
    ns::Error error;
    std::optional<std::string> body;
    switch (m_parameterEncoding) {
    case FormURLParameterEncoding: {
        request.setValue(ns::format("application/x-www-form-urlencoded; charset=%@", charset), "Content-Type");
        body = CVSocialQLQueryStringPair::queryStringFromParameters(parameters, m_stringEncoding);
        break;
    }
    case JSONParameterEncoding:
        request.setValue(ns::format("application/json; charset=%@", charset), "Content-Type");
        body = ns::JsonSerialization::dataWithJSONObject(parameters, 0, &error);
        break;
    case PropertyListParameterEncoding:
        request.setValue(ns::format("application/x-plist; charset=%@", charset), "Content-Type");
        body = ns::PropertyList::dataWithPropertyList(parameters, ns::PropertyList::Format::XML, &error);
        break;
    default: return request;
    }
    // A serialization failure reaches the caller only as a request that has its Content-Type but
    // no body; the reason goes to the log.
    if (!body) {
        ns::logf(
            "%@ %@: %@", "CVSocialQLHTTPClient", "requestWithMethod:path:parameters:", error.localizedDescription());
        return request;
    }
    request.setHTTPBody(ns::Data(body->begin(), body->end()));
    return request;
}

net::URLRequest CVSocialQLHTTPClient::multipartFormRequestWithMethod(std::string_view method, std::string_view path,
    const ns::Value& parameters, const ConstructingBodyBlock& block) const
{
    // Null parameters keep the builder from putting them in a query or body. They become parts
    // instead, ahead of those the block adds, and finalizing comes last so that it covers both.
    CVSocialQLStreamingMultipartFormData formData(requestWithMethod(method, path, nullptr), m_stringEncoding);
    formData.appendPartsWithParameters(parameters, m_stringEncoding);
    if (block)
        block(formData);
    return formData.requestByFinalizingMultipartFormData();
}

void CVSocialQLHTTPClient::enqueueHTTPRequestOperation(std::shared_ptr<CVSocialQLHTTPRequestOperation> operation)
{
    ns::requireMainThread();
    m_operationQueue.addOperation(std::move(operation));
}

// ---- reachability ------------------------------------------------------------------------

long CVSocialQLHTTPClient::statusForFlags(net::ReachabilityFlags flags)
{
    // A host that needs a connection set up first counts as not reachable: Reachable with
    // ConnectionRequired gives 0, Reachable with IsWWAN gives 1, Reachable alone gives 2.
    bool reachable = (flags & net::ReachabilityFlag::Reachable) && !(flags & net::ReachabilityFlag::ConnectionRequired);
    if (!reachable)
        return NotReachable;
    return (flags & net::ReachabilityFlag::IsWWAN) ? ReachableViaWWAN : ReachableViaWiFi;
}

void CVSocialQLHTTPClient::startMonitoringNetworkReachability()
{
    // A repeated start drops the earlier target first, so that two targets never report to the
    // same client.
    stopMonitoringNetworkReachability();
    if (!m_baseURL)
        return;
    m_networkReachability = net::ReachabilityTarget::withName(m_baseURL->host());
    if (!m_networkReachability)
        return;
    // The client owns the target and the target holds the callback, so a strong pointer here would
    // keep the client alive for good.
    std::weak_ptr<CVSocialQLHTTPClient> weak = weak_from_this();
    m_networkReachability->setCallback([weak](net::ReachabilityFlags flags) {
        // The client's stored status and block are brought up to date before observers of the
        // notification run.
        long status = statusForFlags(flags);
        if (auto client = weak.lock())
            client->reachabilityChanged(status);
        ns::NotificationCenter::defaultCenter().post(
            kReachabilityDidChangeNotification, nullptr, ns::Value { { kReachabilityNotificationStatusItem, status } });
    });
    m_networkReachability->scheduleWithRunLoop(ns::RunLoop::main());
    // A numeric host has its status at once, without a notification.
    if (isNumericHost(m_baseURL->host())) {
        std::optional<net::ReachabilityFlags> flags = m_networkReachability->flags();
        long status = flags ? statusForFlags(*flags) : NotReachable;
        // Deferred to the main queue, so a caller that sets its status block right after creating
        // the client still gets this first status. Flags that can't be read count as not
        // reachable.
        gcd::Queue::main()->async([weak, status] {
            if (auto client = weak.lock())
                client->reachabilityChanged(status);
        });
    }
}

void CVSocialQLHTTPClient::stopMonitoringNetworkReachability()
{
    if (!m_networkReachability)
        return;
    // The callback is cleared before the target is unscheduled and released. The last known status
    // stays as it was.
    m_networkReachability->setCallback(nullptr);
    m_networkReachability->unscheduleFromRunLoop(ns::RunLoop::main());
    m_networkReachability.reset();
}

void CVSocialQLHTTPClient::reachabilityChanged(long status)
{
    // Stored before the block runs, so the block reads the new value from the client too. A status
    // equal to the previous one is reported again.
    m_networkReachabilityStatus = status;
    if (m_networkReachabilityStatusBlock)
        m_networkReachabilityStatusBlock(status);
}

std::string CVSocialQLHTTPClient::description() const
{
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    ns::Value names = ns::Value::array();
    for (const std::string& name : m_registeredHTTPOperationClassNames)
        names.push_back(name);
    return ns::format("<%@: %@, baseURL: %@, defaultHeaders: %@, registeredOperationClasses: %@, operationQueue: %@>",
        "CVSocialQLHTTPClient", pointer, m_baseURL ? m_baseURL->absoluteString() : std::string("(null)"),
        m_defaultHeaders.dictionaryValue(), names, m_operationQueue.description());
}

void CVSocialQLHTTPClient::registerHTTPOperationClassName(const std::string& name)
{
    // Erasing first keeps names unique and moves a repeated one to the front: with B, A
    // registered, registering A again gives A, B.
    std::erase(m_registeredHTTPOperationClassNames, name);
    m_registeredHTTPOperationClassNames.insert(m_registeredHTTPOperationClassNames.begin(), name);
}
