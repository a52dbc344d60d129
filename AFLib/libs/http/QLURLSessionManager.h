#pragma once
// Runs requests as tasks of one URL session on the network thread and
// turns each task's events into one completion handler (on the completion
// queue, main by default), a progress object and the task notifications of
// QLURLSessionTaskNotifications. Tasks are returned suspended.

#include "AFLib/libs/http/QLURLResponseSerialization.h"
#include "AFLib/libs/http/QLURLSessionManagerTaskDelegate.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Guarded.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"

#include <cstdint>
#include <filesystem>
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
namespace ns {
class Progress;
}
class QLNetworkReachabilityManager;
class QLSecurityPolicy;

class QLURLSessionManager : public ns::Coding, public std::enable_shared_from_this<QLURLSessionManager> {
public:
    using TaskPtr = std::shared_ptr<net::URLSessionTask>;
    using ProgressPtr = std::shared_ptr<ns::Progress>;
    using CompletionHandler = QLURLSessionManagerTaskDelegate::CompletionHandler;
    using Destination = QLURLSessionManagerTaskDelegate::Destination;
    using ResponseDisposition = net::URLSessionDelegate::ResponseDisposition;

    // The default configuration when none is given.
    static std::shared_ptr<QLURLSessionManager> create(
        std::optional<net::URLSessionConfiguration> configuration = std::nullopt);
    ~QLURLSessionManager() override;
    QLURLSessionManager(const QLURLSessionManager&) = delete;
    QLURLSessionManager& operator=(const QLURLSessionManager&) = delete;

    const std::shared_ptr<net::URLSession>& session() const { return m_session; }
    const net::URLSessionConfiguration& sessionConfiguration() const { return m_sessionConfiguration; }

    // A file upload that the session refuses is asked for again, up to 3
    // more times, when this is set and the session is a background one.
    bool attemptsToRecreateUploadTasksForBackgroundSessions() const;
    void setAttemptsToRecreateUploadTasksForBackgroundSessions(bool attempts);

    // ---- tasks ----------------------------------------------------------------------
    // Each returns nullptr when the session makes no task (it is being
    // invalidated, the file cannot be read, the resume data is not ours).
    // A progress out-argument, when given, receives the task's progress.
    TaskPtr dataTaskWithRequest(const net::URLRequest& request, CompletionHandler completionHandler);
    TaskPtr uploadTaskWithRequest(const net::URLRequest& request, const std::filesystem::path& fromFile,
                                  ProgressPtr* progress, CompletionHandler completionHandler);
    TaskPtr uploadTaskWithRequest(const net::URLRequest& request, const ns::Data& fromData, ProgressPtr* progress,
                                  CompletionHandler completionHandler);
    // Sends the request's body stream.
    TaskPtr uploadTaskWithStreamedRequest(const net::URLRequest& request, ProgressPtr* progress,
                                          CompletionHandler completionHandler);
    // Without a destination the file stays at its temporary location, which
    // the session deletes once the task has finished.
    TaskPtr downloadTaskWithRequest(const net::URLRequest& request, ProgressPtr* progress, Destination destination,
                                    CompletionHandler completionHandler);
    TaskPtr downloadTaskWithResumeData(const ns::Data& resumeData, ProgressPtr* progress, Destination destination,
                                       CompletionHandler completionHandler);

    // The task's progress (bytes sent for uploads, written for downloads);
    // nullptr for a task this manager does not follow.
    ProgressPtr uploadProgressForTask(const net::URLSessionTask& task) const;
    ProgressPtr downloadProgressForTask(const net::URLSessionTask& task) const;

    // The session's unfinished tasks: data, upload and download, in that
    // order.
    std::vector<TaskPtr> tasks() const;
    std::vector<TaskPtr> dataTasks() const;
    std::vector<TaskPtr> uploadTasks() const;
    std::vector<TaskPtr> downloadTasks() const;

    // true: cancel the running tasks, then invalidate; false: let them end.
    void invalidateSessionCancelingTasks(bool cancelPendingTasks);

    // ---- settings -------------------------------------------------------------------
    std::shared_ptr<QLURLResponseSerialization> responseSerializer() const;
    virtual void setResponseSerializer(std::shared_ptr<QLURLResponseSerialization> serializer);
    std::shared_ptr<QLSecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<QLSecurityPolicy> policy);
    std::shared_ptr<QLNetworkReachabilityManager> reachabilityManager() const;
    void setReachabilityManager(std::shared_ptr<QLNetworkReachabilityManager> manager);
    // nullptr: the main queue / one process-wide group.
    void setCompletionQueue(std::shared_ptr<gcd::Queue> queue);
    void setCompletionGroup(std::shared_ptr<gcd::Group> group);
    std::shared_ptr<gcd::Queue> completionQueue() const;
    std::shared_ptr<gcd::Group> completionGroup() const;

    // ---- client overrides of the session's callbacks (on the network thread) --------
    void setSessionDidBecomeInvalidBlock(std::function<void(net::URLSession&, const ns::Error*)> block);
    // Server-trust challenges; the block answers the challenge (a
    // credential for the trust, default handling, or cancel). Without it
    // the security policy judges the server.
    void setSessionDidReceiveAuthenticationChallengeBlock(std::function<void(net::URLSession&, net::AuthenticationChallenge&)> block);
    // A body stream for a task that must send its body again.
    void setTaskNeedNewBodyStreamBlock(
        std::function<std::shared_ptr<net::InputStream>(net::URLSession&, net::URLSessionTask&)> block);
    void setTaskWillPerformHTTPRedirectionBlock(std::function<std::optional<net::URLRequest>(
        net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&, const net::URLRequest&)> block);
    // HTTP authentication challenges of a task (server trust goes to the
    // session-level callback).
    void setTaskDidReceiveAuthenticationChallengeBlock(
        std::function<void(net::URLSession&, net::URLSessionTask&, net::AuthenticationChallenge&)> block);
    // An unknown expected total is taken from the request's "Content-Length".
    void setTaskDidSendBodyDataBlock(std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t bytesSent,
                                                        std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend)> block);
    void setTaskDidCompleteBlock(std::function<void(net::URLSession&, net::URLSessionTask&, const ns::Error*)> block);
    // What to do with the body; allowed without a block.
    void setDataTaskDidReceiveResponseBlock(
        std::function<ResponseDisposition(net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&)> block);
    void setDataTaskDidBecomeDownloadTaskBlock(
        std::function<void(net::URLSession&, net::URLSessionTask& dataTask, net::URLSessionTask& downloadTask)> block);
    void setDataTaskDidReceiveDataBlock(
        std::function<void(net::URLSession&, net::URLSessionTask&, std::span<const std::uint8_t>)> block);
    // Where every finished download goes (nullopt: the task's own
    // destination decides); a failed move is announced by the
    // file-manager-error notification.
    void setDownloadTaskDidFinishDownloadingBlock(std::function<std::optional<std::string>(
        net::URLSession&, net::URLSessionTask&, const std::string& location)> block);
    void setDownloadTaskDidWriteDataBlock(std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t bytesWritten,
                                                             std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite)> block);
    void setDownloadTaskDidResumeBlock(std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t fileOffset,
                                                          std::int64_t expectedTotalBytes)> block);

    // What the response cache keeps of a data task's reply: the block's
    // answer (nullopt: nothing); without a block, the proposed reply.
    using CachedResponse = net::CachedURLResponse;
    void setDataTaskWillCacheResponseBlock(
        std::function<std::optional<CachedResponse>(net::URLSession&, net::URLSessionTask&, const CachedResponse&)>
            block);
    // Stored for callers written against the session's full set of hooks,
    // but never called: there are no background sessions whose events could
    // finish while the app is away.
    void setDidFinishEventsForBackgroundURLSessionBlock(std::function<void(net::URLSession&)> block);

    virtual std::string description() const;

    // ---- archiving and copying ----------------------------------------------------------
    // Archives the session configuration; a decoded or copied manager has a
    // new session made with it (tasks and blocks are not carried).
    static constexpr std::string_view kCodingClassName = "QLURLSessionManager";
    static std::shared_ptr<QLURLSessionManager> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    virtual std::shared_ptr<QLURLSessionManager> copy() const;

    static constexpr const char* kDidInvalidateNotification = "com.marrowfen.networking.session.invalidate";
    static constexpr const char* kDownloadFileManagerErrorNotification = "com.marrowfen.networking.session.download.file-manager-error";
    // Keys of the task-complete notification's user information.
    static constexpr const char* kResponseSerializerKey = "com.marrowfen.networking.task.complete.responseserializer";
    static constexpr const char* kAssetPathKey = "com.marrowfen.networking.task.complete.assetpath";
    static constexpr const char* kResponseDataKey = "com.marrowfen.networking.complete.finish.responsedata";
    static constexpr const char* kSerializedResponseKey = "com.marrowfen.networking.task.complete.serializedresponse";
    static constexpr const char* kErrorKey = "com.marrowfen.networking.task.complete.error";

protected:
    explicit QLURLSessionManager(std::optional<net::URLSessionConfiguration> configuration);
    // Makes the session; called by the creating function.
    void startSession();
    std::string sessionDescription() const;
    // The run loop the session's callbacks are delivered on.
    std::string operationQueueDescription() const;

private:
    class SessionDelegate;
    friend class QLURLSessionManagerTaskDelegate;

    std::shared_ptr<QLURLSessionManagerTaskDelegate> delegateForTask(const net::URLSessionTask& task) const;
    void setDelegate(std::shared_ptr<QLURLSessionManagerTaskDelegate> delegate, const TaskPtr& task);
    void removeDelegateForTask(net::URLSessionTask& task);
    void removeAllDelegates();
    void addDelegateForDataTask(const TaskPtr& task, CompletionHandler completionHandler);
    void addDelegateForUploadTask(const TaskPtr& task, ProgressPtr* progress, CompletionHandler completionHandler);
    void addDelegateForDownloadTask(const TaskPtr& task, ProgressPtr* progress, Destination destination,
                                    CompletionHandler completionHandler);

    // Session callbacks, on the network thread.
    void didBecomeInvalid(net::URLSession& session, const ns::Error* error);
    void didComplete(net::URLSession& session, net::URLSessionTask& task, const ns::Error* error);

    const net::URLSessionConfiguration m_sessionConfiguration;
    std::shared_ptr<net::URLSession> m_session;
    mutable std::mutex m_lock;  // the task-to-delegate map
    std::map<std::uint64_t, std::shared_ptr<QLURLSessionManagerTaskDelegate>> m_mutableTaskDelegatesKeyedByTaskIdentifier;
    ns::Guarded<bool> m_attemptsToRecreateUploadTasksForBackgroundSessions { false };
    ns::Guarded<std::shared_ptr<QLURLResponseSerialization>> m_responseSerializer;
    ns::Guarded<std::shared_ptr<QLSecurityPolicy>> m_securityPolicy;
    ns::Guarded<std::shared_ptr<QLNetworkReachabilityManager>> m_reachabilityManager;
    ns::Guarded<std::shared_ptr<gcd::Queue>> m_completionQueue;
    ns::Guarded<std::shared_ptr<gcd::Group>> m_completionGroup;

    ns::Guarded<std::function<void(net::URLSession&, const ns::Error*)>> m_sessionDidBecomeInvalid;
    ns::Guarded<std::function<void(net::URLSession&, net::AuthenticationChallenge&)>> m_sessionDidReceiveChallenge;
    ns::Guarded<std::function<std::shared_ptr<net::InputStream>(net::URLSession&, net::URLSessionTask&)>> m_taskNeedNewBodyStream;
    ns::Guarded<std::function<std::optional<net::URLRequest>(net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&,
                                                             const net::URLRequest&)>> m_taskWillPerformHTTPRedirection;
    ns::Guarded<std::function<void(net::URLSession&, net::URLSessionTask&, net::AuthenticationChallenge&)>> m_taskDidReceiveChallenge;
    ns::Guarded<std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t, std::int64_t)>> m_taskDidSendBodyData;
    ns::Guarded<std::function<void(net::URLSession&, net::URLSessionTask&, const ns::Error*)>> m_taskDidComplete;
    ns::Guarded<std::function<ResponseDisposition(net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&)>> m_dataTaskDidReceiveResponse;
    ns::Guarded<std::function<void(net::URLSession&, net::URLSessionTask&, net::URLSessionTask&)>> m_dataTaskDidBecomeDownloadTask;
    ns::Guarded<std::function<void(net::URLSession&, net::URLSessionTask&, std::span<const std::uint8_t>)>> m_dataTaskDidReceiveData;
    ns::Guarded<
        std::function<std::optional<CachedResponse>(net::URLSession&, net::URLSessionTask&, const CachedResponse&)>>
        m_dataTaskWillCacheResponse;
    ns::Guarded<std::function<void(net::URLSession&)>> m_didFinishEventsForBackgroundURLSession;
    ns::Guarded<std::function<std::optional<std::string>(net::URLSession&, net::URLSessionTask&, const std::string&)>> m_downloadTaskDidFinishDownloading;
    ns::Guarded<std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t, std::int64_t)>> m_downloadTaskDidWriteData;
    ns::Guarded<std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t)>> m_downloadTaskDidResume;
};
