#pragma once
// A URL session: creates tasks that load requests through URLConnection on
// one run loop (the network thread the caller gives) and reports their
// events to one delegate, on that loop's thread. Tasks are created
// suspended; resume() starts them. The session keeps its delegate until it
// has become invalid (invalidateAndCancel, finishTasksAndInvalidate).

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLSessionTask.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace net {

class AuthenticationChallenge;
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
    virtual void didReceiveChallenge(URLSession&, URLSessionTask&, AuthenticationChallenge& challenge);
    virtual void didSendBodyData(URLSession&, URLSessionTask&, std::int64_t bytesSent, std::int64_t totalBytesSent,
                                 std::int64_t totalBytesExpectedToSend) {}
    virtual void didReceiveResponse(URLSession&, URLSessionTask&, const HTTPURLResponse&) {}
    virtual void didReceiveData(URLSession&, URLSessionTask&, std::span<const std::uint8_t>) {}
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
    static std::shared_ptr<URLSession> create(std::shared_ptr<URLSessionDelegate> delegate, ns::RunLoop& loop);

    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // Suspended tasks; nullptr once the session is being invalidated.
    std::shared_ptr<URLSessionTask> dataTaskWithRequest(URLRequest request);
    // Sends `body` in place of the request's own body.
    std::shared_ptr<URLSessionTask> uploadTaskWithRequest(URLRequest request, ns::Data body);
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

private:
    friend class URLSessionTask;
    URLSession(std::shared_ptr<URLSessionDelegate> delegate, ns::RunLoop& loop);

    std::shared_ptr<URLSessionTask> addTask(URLSessionTask::Kind kind, URLRequest request);
    // On the loop thread, as a task completes: it leaves the task lists
    // before the delegate hears of it.
    void removeTask(URLSessionTask& task);
    void becomeInvalidIfDone();
    std::shared_ptr<URLSessionDelegate> delegate() const;

    ns::RunLoop& m_loop;
    mutable std::mutex m_mutex;
    std::shared_ptr<URLSessionDelegate> m_delegate;
    std::map<std::uint64_t, std::shared_ptr<URLSessionTask>> m_tasks;
    bool m_invalidating { false };
    bool m_invalid { false };
};

}  // namespace net
