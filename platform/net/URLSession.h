#pragma once
// A URL session: creates tasks that load requests through URLConnection on
// one run loop (the network thread the caller gives) and reports their
// events to one delegate, on that loop's thread. Tasks are created
// suspended; resume() starts them. The session keeps its delegate until it
// has become invalid (invalidateAndCancel, finishTasksAndInvalidate).

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CachedURLResponse.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionTask.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace net {

class AuthenticationChallenge;
class InputStream;
class URLSession;

// Every method is optional; all run on the session's loop thread.
class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;

    // `error` is null after finishTasksAndInvalidate / invalidateAndCancel.
    virtual void didBecomeInvalid(URLSession&, const ns::Error* error) {}
    // The request to follow a redirect with, or nullopt to refuse it.
    virtual std::optional<URLRequest> willPerformHTTPRedirection(URLSession&, URLSessionTask&, const HTTPURLResponse&,
                                                                 URLRequest request)
    {
        return request;
    }
    // A server-trust challenge goes first to the session-level callback;
    // returning false leaves it to the task-level one, which also gets the
    // HTTP authentication challenges.
    virtual bool didReceiveSessionChallenge(URLSession&, AuthenticationChallenge&) { return false; }
    virtual void didReceiveChallenge(URLSession&, URLSessionTask&, AuthenticationChallenge& challenge);
    // A task with a body stream must send its body again (a redirect that
    // keeps the method): a fresh stream, or nullptr to stop at the redirect.
    virtual std::shared_ptr<InputStream> needNewBodyStream(URLSession&, URLSessionTask&) { return nullptr; }
    virtual void didSendBodyData(URLSession&, URLSessionTask&, std::int64_t bytesSent, std::int64_t totalBytesSent,
                                 std::int64_t totalBytesExpectedToSend) {}
    // Data and upload tasks: whether to go on with the body, to cancel, or
    // to go on as a download task (announced by didBecomeDownloadTask,
    // after which the events are the download task's).
    enum class ResponseDisposition { Cancel = 0, Allow = 1, BecomeDownload = 2 };
    virtual ResponseDisposition didReceiveResponse(URLSession&, URLSessionTask&, const HTTPURLResponse&)
    {
        return ResponseDisposition::Allow;
    }
    virtual void didBecomeDownloadTask(URLSession&, URLSessionTask& dataTask, URLSessionTask& downloadTask) {}
    virtual void didReceiveData(URLSession&, URLSessionTask&, std::span<const std::uint8_t>) {}
    // A data task's whole reply may go into the response cache (URLCache):
    // what to keep, the proposed reply by default, or nullopt to keep
    // nothing. Asked before didComplete.
    virtual std::optional<CachedURLResponse> willCacheResponse(
        URLSession&, URLSessionTask&, const CachedURLResponse& proposed)
    {
        return proposed;
    }
    // Download tasks: bytes written to the task's file, a resumed download
    // going on at `offset`, and the finished file (moved or deleted once
    // this returns).
    virtual void didWriteData(URLSession&, URLSessionTask&, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                              std::int64_t totalBytesExpectedToWrite) {}
    virtual void didResumeAtOffset(URLSession&, URLSessionTask&, std::int64_t fileOffset, std::int64_t expectedTotalBytes) {}
    virtual void didFinishDownloadingTo(URLSession&, URLSessionTask&, const std::string& location) {}
    // The last event of a task; `error` is null on success.
    virtual void didComplete(URLSession&, URLSessionTask&, const ns::Error* error) {}
};

class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    static std::shared_ptr<URLSession> create(std::shared_ptr<URLSessionDelegate> delegate, ns::RunLoop& loop,
                                              URLSessionConfiguration configuration = URLSessionConfiguration::defaultSessionConfiguration());

    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // Suspended tasks; nullptr once the session is being invalidated.
    std::shared_ptr<URLSessionTask> dataTaskWithRequest(URLRequest request);
    // Sends `body` in place of the request's own body.
    std::shared_ptr<URLSessionTask> uploadTaskWithRequest(URLRequest request, ns::Data body);
    // Sends the file; nullptr when it is not a readable regular file.
    std::shared_ptr<URLSessionTask> uploadTaskWithRequest(URLRequest request, const std::filesystem::path& file);
    // Sends the request's body stream (its length is unknown to the task).
    std::shared_ptr<URLSessionTask> uploadTaskWithStreamedRequest(URLRequest request);
    // The body goes to a temporary file, handed over by didFinishDownloadingTo.
    std::shared_ptr<URLSessionTask> downloadTaskWithRequest(URLRequest request);
    // Goes on from what URLSessionTask::cancelByProducingResumeData gave;
    // nullptr when the resume data is not ours.
    std::shared_ptr<URLSessionTask> downloadTaskWithResumeData(const ns::Data& resumeData);

    // The tasks not yet completed, by kind.
    struct TaskLists {
        std::vector<std::shared_ptr<URLSessionTask>> dataTasks, uploadTasks, downloadTasks;
    };
    TaskLists tasks() const;

    // Cancels every task, then becomes invalid.
    void invalidateAndCancel();
    // Lets the running tasks end, then becomes invalid; no new tasks.
    void finishTasksAndInvalidate();
    bool isInvalidated() const;

    ns::RunLoop& loop() const { return m_loop; }
    const URLSessionConfiguration& configuration() const { return m_configuration; }

private:
    friend class URLSessionTask;
    URLSession(std::shared_ptr<URLSessionDelegate> delegate, ns::RunLoop& loop, URLSessionConfiguration configuration);

    std::shared_ptr<URLSessionTask> addTask(URLSessionTask::Kind kind, URLRequest request);
    // On the loop thread, as a task completes: it leaves the task lists
    // before the delegate hears of it.
    void removeTask(URLSessionTask& task);
    // A data task whose response the delegate wants as a download: a new
    // download task takes its transfer over. False when none can be made.
    bool continueAsDownload(URLSessionTask& dataTask, const HTTPURLResponse& response, URLSessionDelegate& delegate);
    void becomeInvalidIfDone();
    std::shared_ptr<URLSessionDelegate> delegate() const;

    ns::RunLoop& m_loop;
    const URLSessionConfiguration m_configuration;
    mutable std::mutex m_mutex;
    std::shared_ptr<URLSessionDelegate> m_delegate;
    std::map<std::uint64_t, std::shared_ptr<URLSessionTask>> m_tasks;
    bool m_invalidating { false };
    bool m_invalid { false };
};

}  // namespace net
