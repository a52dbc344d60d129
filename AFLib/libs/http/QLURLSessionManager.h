#pragma once
// Runs requests as tasks of one URL session on the network thread and
// turns each task's events into one completion handler (on the completion
// queue, main by default) and the task notifications of
// QLURLSessionTaskNotifications. Tasks are returned suspended.

#include "AFLib/libs/http/QLURLResponseSerialization.h"
#include "AFLib/libs/http/QLURLSessionManagerTaskDelegate.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gcd {
class Queue;
class Group;
}
namespace net {
class AuthenticationChallenge;
class HTTPURLResponse;
class URLSession;
class URLSessionTask;
}
class QLSecurityPolicy;

class QLURLSessionManager : public std::enable_shared_from_this<QLURLSessionManager> {
public:
    using TaskPtr = std::shared_ptr<net::URLSessionTask>;
    using CompletionHandler = QLURLSessionManagerTaskDelegate::CompletionHandler;

    static std::shared_ptr<QLURLSessionManager> create();
    virtual ~QLURLSessionManager();
    QLURLSessionManager(const QLURLSessionManager&) = delete;
    QLURLSessionManager& operator=(const QLURLSessionManager&) = delete;

    const std::shared_ptr<net::URLSession>& session() const { return m_session; }

    TaskPtr dataTaskWithRequest(const net::URLRequest& request, CompletionHandler completionHandler);

    TaskPtr uploadTaskWithRequest(const net::URLRequest& request, const ns::Data& bodyData, CompletionHandler completionHandler);

    using Destination = QLURLSessionManagerTaskDelegate::Destination;
    TaskPtr downloadTaskWithRequest(const net::URLRequest& request, Destination destination, CompletionHandler completionHandler);
    TaskPtr downloadTaskWithResumeData(const ns::Data& resumeData, Destination destination, CompletionHandler completionHandler);

    std::vector<TaskPtr> tasks() const;
    std::vector<TaskPtr> dataTasks() const;

    // true: cancel the running tasks, then invalidate; false: let them end.
    void invalidateSessionCancelingTasks(bool cancelPendingTasks);

    std::shared_ptr<QLURLResponseSerialization> responseSerializer() const;
    virtual void setResponseSerializer(std::shared_ptr<QLURLResponseSerialization> serializer);
    std::shared_ptr<QLSecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<QLSecurityPolicy> policy);
    // nullptr: the main queue / one process-wide group.
    void setCompletionQueue(std::shared_ptr<gcd::Queue> queue);
    void setCompletionGroup(std::shared_ptr<gcd::Group> group);
    std::shared_ptr<gcd::Queue> completionQueue() const;
    std::shared_ptr<gcd::Group> completionGroup() const;

    // Client overrides of the session's callbacks (on the network thread).
    void setSessionDidBecomeInvalidBlock(std::function<void(net::URLSession&)> block);
    void setTaskWillPerformHTTPRedirectionBlock(std::function<std::optional<net::URLRequest>(
        net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&, const net::URLRequest&)> block);
    void setTaskDidReceiveAuthenticationChallengeBlock(
        std::function<void(net::URLSession&, net::URLSessionTask&, net::AuthenticationChallenge&)> block);
    // An unknown expected total is taken from the request's "Content-Length".
    void setTaskDidSendBodyDataBlock(std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t bytesSent,
                                                        std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend)> block);
    void setTaskDidCompleteBlock(std::function<void(net::URLSession&, net::URLSessionTask&, const ns::Error*)> block);
    void setDataTaskDidReceiveResponseBlock(
        std::function<void(net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&)> block);
    void setDataTaskDidReceiveDataBlock(
        std::function<void(net::URLSession&, net::URLSessionTask&, std::span<const std::uint8_t>)> block);

    std::string description() const;

    static constexpr const char* kDidInvalidateNotification = "com.marrowfen.networking.session.invalidate";
    static constexpr const char* kDownloadFileManagerErrorNotification = "com.marrowfen.networking.session.download.file-manager-error";
    // Keys of the task-complete notification's user information.
    static constexpr const char* kResponseSerializerKey = "com.marrowfen.networking.task.complete.responseserializer";
    static constexpr const char* kAssetPathKey = "com.marrowfen.networking.task.complete.assetpath";
    static constexpr const char* kResponseDataKey = "com.marrowfen.networking.complete.finish.responsedata";
    static constexpr const char* kSerializedResponseKey = "com.marrowfen.networking.task.complete.serializedresponse";
    static constexpr const char* kErrorKey = "com.marrowfen.networking.task.complete.error";

protected:
    QLURLSessionManager();
    // Makes the session; called by the creating function.
    void startSession();
    void addDelegateForDataTask(const TaskPtr& task, CompletionHandler completionHandler);

private:
    class SessionDelegate;
    friend class QLURLSessionManagerTaskDelegate;

    std::shared_ptr<QLURLSessionManagerTaskDelegate> delegateForTask(const net::URLSessionTask& task) const;
    void setDelegate(std::shared_ptr<QLURLSessionManagerTaskDelegate> delegate, const TaskPtr& task);
    void removeDelegateForTask(net::URLSessionTask& task);
    void removeAllDelegates();

    // Session callbacks, on the network thread.
    void didBecomeInvalid(net::URLSession& session);
    void didComplete(net::URLSession& session, net::URLSessionTask& task, const ns::Error* error);

    std::shared_ptr<net::URLSession> m_session;
    mutable std::mutex m_lock;  // the task-to-delegate map and the settings
    std::map<std::uint64_t, std::shared_ptr<QLURLSessionManagerTaskDelegate>> m_mutableTaskDelegatesKeyedByTaskIdentifier;
    std::shared_ptr<QLURLResponseSerialization> m_responseSerializer;
    std::shared_ptr<QLSecurityPolicy> m_securityPolicy;
    std::shared_ptr<gcd::Queue> m_completionQueue;
    std::shared_ptr<gcd::Group> m_completionGroup;

    std::function<void(net::URLSession&)> m_sessionDidBecomeInvalid;
    std::function<std::optional<net::URLRequest>(net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&,
                                                 const net::URLRequest&)> m_taskWillPerformHTTPRedirection;
    std::function<void(net::URLSession&, net::URLSessionTask&, net::AuthenticationChallenge&)> m_taskDidReceiveChallenge;
    std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t, std::int64_t)> m_taskDidSendBodyData;
    std::function<void(net::URLSession&, net::URLSessionTask&, const ns::Error*)> m_taskDidComplete;
    std::function<void(net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&)> m_dataTaskDidReceiveResponse;
    std::function<void(net::URLSession&, net::URLSessionTask&, std::span<const std::uint8_t>)> m_dataTaskDidReceiveData;
};
