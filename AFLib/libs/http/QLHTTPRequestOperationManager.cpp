/*
 * Turns a method, a URL string and parameters into a request, wraps it in an operation that
 * carries the manager's settings, and puts that on the manager's queue. The verb methods go
 * through send(), except the multipart POST, which has its request built differently; both ways
 * end in enqueue(). The settings sit behind one mutex and are read anew for each operation, so
 * replacing one affects only operations made later. An archive holds the base URL and the two
 * serializers but none of the other settings.
 */
#include "AFLib/libs/http/QLHTTPRequestOperationManager.h"

#include "AFLib/libs/http/QLCompoundResponseSerializer.h"
#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "AFLib/libs/http/QLNetworkReachabilityManager.h"
#include "AFLib/libs/http/QLSecurityPolicy.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <cstdio>

// "http://h/api?x" -> "http://h/api/?x"; a URL without a path, or whose
// path already ends in "/", stays as it is.
std::optional<net::URL> QLHTTPRequestOperationManager::withTrailingSlash(std::optional<net::URL> url)
{
    if (!url || url->path() == "/" || url->path().empty() || url->path().back() == '/')
        return url;
    const std::string& text = url->absoluteString();
    std::size_t authority = text.find("://");
    std::size_t pathStart = text.find('/', authority == std::string::npos ? 0 : authority + 3);
    std::size_t pathEnd = text.find_first_of("?#", pathStart);
    if (pathEnd == std::string::npos)
        pathEnd = text.size();
    auto slashed = net::URL::fromString(text.substr(0, pathEnd) + "/" + text.substr(pathEnd));
    // If the new text does not parse as a URL, the one given is kept.
    return slashed ? slashed : url;
}

std::shared_ptr<QLHTTPRequestOperationManager> QLHTTPRequestOperationManager::manager()
{
    // With no base, absoluteURLString() hands every URL string on unchanged.
    return initWithBaseURL(std::nullopt);
}

std::shared_ptr<QLHTTPRequestOperationManager> QLHTTPRequestOperationManager::initWithBaseURL(std::optional<net::URL> baseURL)
{
    return std::shared_ptr<QLHTTPRequestOperationManager>(new QLHTTPRequestOperationManager(std::move(baseURL)));
}

QLHTTPRequestOperationManager::QLHTTPRequestOperationManager(std::optional<net::URL> baseURL)
    : m_baseURL(withTrailingSlash(std::move(baseURL)))
    , m_reachabilityManager(QLNetworkReachabilityManager::sharedManager())
    , m_requestSerializer(QLHTTPRequestSerializer::serializer())
    , m_responseSerializer(QLJSONResponseSerializer::serializer())
    , m_securityPolicy(QLSecurityPolicy::defaultPolicy())
{
}

// Carries over the base URL and copies of both serializers, so that changing a serializer of one
// manager leaves the other alone. The credential, security policy, completion queue and completion
// group are not taken along; the copy has those of a new manager. The base already ends as
// withTrailingSlash() wants it, so passing it through again changes nothing.
std::shared_ptr<QLHTTPRequestOperationManager> QLHTTPRequestOperationManager::copy() const
{
    auto copied = initWithBaseURL(m_baseURL);
    copied->setRequestSerializer(requestSerializer()->copy());
    copied->setResponseSerializer(responseSerializer()->copy());
    return copied;
}

// ---- settings -----------------------------------------------------------------------

std::shared_ptr<QLHTTPRequestSerializer> QLHTTPRequestOperationManager::requestSerializer() const
{
    // The caller gets its own shared pointer, so the serializer stays alive after the lock is
    // released, even if another thread sets a new one meanwhile.
    std::lock_guard lock(m_mutex);
    return m_requestSerializer;
}

// The serializer must not be null: send(), copy() and encodeWithCoder() call through it without a
// check.
void QLHTTPRequestOperationManager::setRequestSerializer(std::shared_ptr<QLHTTPRequestSerializer> serializer)
{
    std::lock_guard lock(m_mutex);
    m_requestSerializer = std::move(serializer);
}

std::shared_ptr<QLHTTPResponseSerializer> QLHTTPRequestOperationManager::responseSerializer() const
{
    std::lock_guard lock(m_mutex);
    return m_responseSerializer;
}

// An operation given null falls back to the plain serializer, but copy() and encodeWithCoder()
// call through the pointer unchecked, so null must not be set here either.
void QLHTTPRequestOperationManager::setResponseSerializer(std::shared_ptr<QLHTTPResponseSerializer> serializer)
{
    std::lock_guard lock(m_mutex);
    m_responseSerializer = std::move(serializer);
}

std::shared_ptr<QLSecurityPolicy> QLHTTPRequestOperationManager::securityPolicy() const
{
    std::lock_guard lock(m_mutex);
    return m_securityPolicy;
}

void QLHTTPRequestOperationManager::setSecurityPolicy(std::shared_ptr<QLSecurityPolicy> policy)
{
    std::lock_guard lock(m_mutex);
    m_securityPolicy = std::move(policy);
}

gcd::QueuePtr QLHTTPRequestOperationManager::completionQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_completionQueue;
}

// With a null queue the operations run their success and failure blocks on the main queue.
void QLHTTPRequestOperationManager::setCompletionQueue(gcd::QueuePtr queue)
{
    std::lock_guard lock(m_mutex);
    m_completionQueue = std::move(queue);
}

std::shared_ptr<gcd::Group> QLHTTPRequestOperationManager::completionGroup() const
{
    std::lock_guard lock(m_mutex);
    return m_completionGroup;
}

// With a null group the blocks run in one group shared by all such operations. Setting a group
// lets a caller wait for just the operations of this manager.
void QLHTTPRequestOperationManager::setCompletionGroup(std::shared_ptr<gcd::Group> group)
{
    std::lock_guard lock(m_mutex);
    m_completionGroup = std::move(group);
}

// ---- operations ---------------------------------------------------------------------

std::optional<net::URLCredential> QLHTTPRequestOperationManager::credential() const
{
    std::lock_guard lock(m_mutex);
    return m_credential;
}

void QLHTTPRequestOperationManager::setCredential(std::optional<net::URLCredential> credential)
{
    std::lock_guard lock(m_mutex);
    m_credential = std::move(credential);
}

bool QLHTTPRequestOperationManager::shouldUseCredentialStorage() const
{
    std::lock_guard lock(m_mutex);
    return m_shouldUseCredentialStorage;
}

void QLHTTPRequestOperationManager::setShouldUseCredentialStorage(bool use)
{
    std::lock_guard lock(m_mutex);
    m_shouldUseCredentialStorage = use;
}

// Makes the operation without queueing it, so a caller can adjust it before adding it to a queue.
// The operation shares the manager's response serializer instead of copying it, so a change made
// inside that serializer also shows in operations already created.
std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::HTTPRequestOperationWithRequest(net::URLRequest request,
                                                                                                      SuccessBlock success,
                                                                                                      FailureBlock failure) const
{
    auto operation = QLHTTPRequestOperation::initWithRequest(std::move(request));
    operation->setResponseSerializer(responseSerializer());
    operation->setShouldUseCredentialStorage(shouldUseCredentialStorage());
    operation->setCredential(credential());
    operation->setSecurityPolicy(securityPolicy());
    // The completion block looks up its queue and group only when it runs, so they can still be
    // set after it.
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
    operation->setCompletionQueue(completionQueue());
    operation->setCompletionGroup(completionGroup());
    return operation;
}

std::string QLHTTPRequestOperationManager::absoluteURLString(std::string_view URLString) const
{
    if (!m_baseURL)
        return std::string(URLString);
    auto resolved = net::URL::resolve(URLString, *m_baseURL);
    return resolved ? resolved->absoluteString() : std::string(URLString);
}

// Returns an operation even when no request could be built, so a bad URL reaches the caller
// through the failure block like any other connection error, not as a null result.
std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::enqueue(std::optional<net::URLRequest> request,
                                                                              std::string_view method, SuccessBlock success,
                                                                              FailureBlock failure)
{
    if (!request) {
        // No URL: the operation fails as the connection refuses it.
        request.emplace();
        request->setHTTPMethod(std::string(method));
    }
    auto operation = HTTPRequestOperationWithRequest(std::move(*request), std::move(success), std::move(failure));
    // Added last, since the queue may start the operation from here on and its settings and blocks
    // must be in place by then.
    m_operationQueue.addOperation(operation);
    return operation;
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::send(std::string_view method, std::string_view URLString,
                                                                           const ns::Value& parameters, SuccessBlock success,
                                                                           FailureBlock failure)
{
    // One request serializer is fetched and used for the whole build, so a setRequestSerializer()
    // on another thread cannot swap it halfway.
    auto request = requestSerializer()->requestWithMethod(method, absoluteURLString(URLString), parameters);
    return enqueue(std::move(request), method, std::move(success), std::move(failure));
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::GET(std::string_view URLString, const ns::Value& parameters,
                                                                          SuccessBlock success, FailureBlock failure)
{
    return send("GET", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::HEAD(std::string_view URLString, const ns::Value& parameters,
                                                                           HeadSuccessBlock success, FailureBlock failure)
{
    // Stays empty when the caller gave no success block. Wrapping an empty block would make a
    // callable one, which would pass the operation's check for a success block and then throw when
    // run.
    SuccessBlock operationOnly;
    if (success)
        operationOnly = [success = std::move(success)](QLHTTPRequestOperation& operation, const QLResponseObject&) { success(operation); };
    return send("HEAD", URLString, parameters, std::move(operationOnly), std::move(failure));
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::POST(std::string_view URLString, const ns::Value& parameters,
                                                                           SuccessBlock success, FailureBlock failure)
{
    return send("POST", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::POST(std::string_view URLString, const ns::Value& parameters,
                                                                           const QLHTTPRequestSerializer::ConstructingBodyBlock& block,
                                                                           SuccessBlock success, FailureBlock failure)
{
    // Takes the place of send() because the serializer needs the block to gather the parts of the
    // body. This method uses the block only in this call and does not hand it to the operation.
    auto request = requestSerializer()->multipartFormRequestWithMethod("POST", absoluteURLString(URLString), parameters, block);
    return enqueue(std::move(request), "POST", std::move(success), std::move(failure));
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::PUT(std::string_view URLString, const ns::Value& parameters,
                                                                          SuccessBlock success, FailureBlock failure)
{
    return send("PUT", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::PATCH(std::string_view URLString, const ns::Value& parameters,
                                                                            SuccessBlock success, FailureBlock failure)
{
    return send("PATCH", URLString, parameters, std::move(success), std::move(failure));
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperationManager::DELETE(std::string_view URLString, const ns::Value& parameters,
                                                                             SuccessBlock success, FailureBlock failure)
{
    return send("DELETE", URLString, parameters, std::move(success), std::move(failure));
}

std::string QLHTTPRequestOperationManager::description() const
{
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<%@: %@, baseURL: %@, operationQueue: %@>", codingClassName(), pointer,
                      m_baseURL ? m_baseURL->absoluteString() : std::string("(null)"), m_operationQueue.description());
}

// ---- archiving ----------------------------------------------------------------------

void QLHTTPRequestOperationManager::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // The key is left out when there is no base URL, rather than written as an empty text.
    if (m_baseURL)
        coder.encodeString(m_baseURL->absoluteString(), "baseURL");
    coder.encodeObject(*requestSerializer(), "requestSerializer");
    coder.encodeObject(*responseSerializer(), "responseSerializer");
}

// Starts from a manager with the usual defaults and replaces what the archive supplies. A
// serializer that decodes to null leaves the default in place, but once the coder has failed the
// whole manager is dropped and null returned.
std::shared_ptr<QLHTTPRequestOperationManager> QLHTTPRequestOperationManager::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto manager = initWithBaseURL(net::URL::fromString(coder.decodeString("baseURL")));
    if (auto serializer = QLHTTPRequestSerializer::decodeSerializer(coder, "requestSerializer"))
        manager->setRequestSerializer(std::move(serializer));
    // Goes through the compound serializer's decoder, so classes that another library installed
    // there can be read here too.
    if (auto serializer = QLCompoundResponseSerializer::decodeSerializer(coder, "responseSerializer"))
        manager->setResponseSerializer(std::move(serializer));
    return coder.failed() ? nullptr : manager;
}
