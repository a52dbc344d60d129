/*
 * Runs one transfer by splitting the work between the caller's thread and the session's loop.
 * Public calls change the locked state at once and post the rest to the loop, where the
 * connection, the download file and the delegate calls are handled. Events come back from the
 * connection through the connector, which looks up the task, its session and the delegate anew for
 * each one and sends the bytes either to the delegate or to the download file. The endings that
 * are reported to the delegate meet in finish(), which lets only the first one through.
 */
#include "platform/net/URLSessionTask.h"

#include "platform/foundation/Value.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

namespace net {

// Hands the connection's events to the task and its session's delegate; it
// holds the task weakly so that a dropped task ends its connection.
class URLSessionTask::Connector final : public URLConnectionDelegate {
public:
    explicit Connector(std::weak_ptr<URLSessionTask> task) : m_task(std::move(task)) {}

    std::optional<URLRequest> willSendRequest(URLConnection&, URLRequest request, const HTTPURLResponse& redirect) override
    {
        auto [task, session, delegate] = parties();
        // Without a delegate the proposed request goes back unchanged.
        if (!delegate)
            return request;
        return delegate->willPerformHTTPRedirection(*session, *task, redirect, std::move(request));
    }
    void willSendRequestForAuthenticationChallenge(URLConnection&, AuthenticationChallenge& challenge) override
    {
        auto [task, session, delegate] = parties();
        if (!delegate)
            return challenge.performDefaultHandling();
        // A server trust challenge is offered to the session-level method first; only when that
        // returns false does it reach the task-level one, which gets the other kinds directly.
        if (std::string_view(challenge.authenticationMethod()) == AuthenticationChallenge::kServerTrustMethod
            && delegate->didReceiveSessionChallenge(*session, challenge))
            return;
        delegate->didReceiveChallenge(*session, *task, challenge);
    }
    std::shared_ptr<InputStream> needNewBodyStream(URLConnection&, const URLRequest&) override
    {
        auto [task, session, delegate] = parties();
        return delegate ? delegate->needNewBodyStream(*session, *task) : nullptr;
    }
    void didSendBodyData(URLConnection&, long long sent, long long total, long long expected) override
    {
        if (auto [task, session, delegate] = parties(); delegate)
            delegate->didSendBodyData(*session, *task, sent, total, expected);
    }
    void didReceiveResponse(URLConnection&, const HTTPURLResponse& response) override
    {
        auto [task, session, delegate] = parties();
        if (!task)
            return;
        // Stored before any delegate call, so that a delegate asking the task for its response
        // already finds it.
        task->m_response.set(response);
        if (task->m_kind == Kind::Download) {
            task->startDownloadFile(response);
            // Tested after startDownloadFile(), which sets the offset back to 0 unless the server
            // answered 206. With 1000 bytes on disk and a 200 reply, no resumption is reported.
            if (delegate && task->m_download.offset > 0)
                delegate->didResumeAtOffset(*session, *task, task->m_download.offset, task->m_download.expected);
            return;
        }
        if (!delegate)
            return;
        switch (delegate->didReceiveResponse(*session, *task, response)) {
        case URLSessionDelegate::ResponseDisposition::Allow:
            break;
        case URLSessionDelegate::ResponseDisposition::Cancel:
            // Already on the loop, so the cancellation runs directly instead of being posted.
            task->cancelFromLoop();
            break;
        case URLSessionDelegate::ResponseDisposition::BecomeDownload:
            if (!session->continueAsDownload(*task, response, *delegate))
                task->cancelFromLoop();
            break;
        }
    }
    std::size_t didReceiveData(URLConnection&, std::span<const std::uint8_t> data) override
    {
        auto [task, session, delegate] = parties();
        // With the task gone the bytes are reported as taken, because 0 would mean that they are
        // held back.
        if (!task)
            return data.size();
        // suspend() only changes the state, so this is where a pause takes effect: the first data
        // to arrive afterwards is refused.
        if (task->state() == Suspended) {
            task->m_receivingPaused = true;
            return 0;  // paused: the bytes come again after resume()
        }
        if (task->m_kind == Kind::Download) {
            Download& d = task->m_download;
            // A short write counts as a failure too. The connection is cancelled before the task
            // finishes, so the error reported is the file error.
            if (!d.file || std::fwrite(data.data(), 1, data.size(), d.file) != data.size()) {
                ns::Error error = URLError::make(URLError::Unknown, {}, "The download file could not be written.");
                if (task->m_connection)
                    task->m_connection->cancel();
                task->finish(&error);
                return data.size();
            }
            d.written += static_cast<std::int64_t>(data.size());
            // The totals cover the whole file, not just this connection: resumed at 1000 with 500
            // bytes written since, a chunk of 200 reports 200, then 1700.
            if (delegate)
                delegate->didWriteData(*session, *task, static_cast<std::int64_t>(data.size()), d.offset + d.written, d.expected);
            return data.size();
        }
        if (delegate)
            delegate->didReceiveData(*session, *task, data);
        return data.size();
    }
    std::optional<CachedURLResponse> willCacheResponse(URLConnection&, const CachedURLResponse& proposed) override
    {
        auto [task, session, delegate] = parties();
        // A download's body went to its file: only data tasks keep replies.
        if (!task || task->m_kind != Kind::Data)
            return std::nullopt;
        return delegate ? delegate->willCacheResponse(*session, *task, proposed) : std::optional(proposed);
    }
    void didFinishLoading(URLConnection&) override
    {
        auto [task, session, delegate] = parties();
        if (!task)
            return;
        if (task->m_kind == Kind::Download) {
            Download& d = task->m_download;
            if (d.file) {
                // Closing flushes the buffered bytes, so the delegate finds the complete file at
                // the path.
                std::fclose(d.file);
                d.file = nullptr;
            }
            if (delegate)
                delegate->didFinishDownloadingTo(*session, *task, d.path);
            // The delegate has to move or read the file during its call. If it was moved, this
            // removal finds nothing and its result is ignored.
            std::remove(d.path.c_str());  // what the delegate did not move away
        }
        task->finish(nullptr);
    }
    void didFailWithError(URLConnection&, const ns::Error& error) override
    {
        if (auto task = m_task.lock()) {
            // Removed before finish(), so the partial file is already gone when the delegate hears
            // of the error.
            task->discardDownloadFile();
            task->finish(&error);
        }
    }

    // The events go to another task from now on.
    void retarget(std::weak_ptr<URLSessionTask> task) { m_task = std::move(task); }

private:
    struct Parties {
        std::shared_ptr<URLSessionTask> task;
        std::shared_ptr<URLSession> session;
        std::shared_ptr<URLSessionDelegate> delegate;
    };
    // Each pointer is looked up only if the one before it was found, so a non-null delegate proves
    // that the task and session are there too. The shared pointers keep all three alive during the
    // callback.
    Parties parties() const
    {
        Parties p;
        p.task = m_task.lock();
        if (p.task)
            p.session = p.task->m_session.lock();
        if (p.session)
            p.delegate = p.session->delegate();
        return p;
    }

    std::weak_ptr<URLSessionTask> m_task;
};

URLSessionTask::URLSessionTask(std::weak_ptr<URLSession> session, Kind kind, std::uint64_t identifier, URLRequest request)
    : m_session(std::move(session))
    , m_kind(kind)
    , m_identifier(identifier)
    , m_originalRequest(std::move(request))
{
}

URLSessionTask::~URLSessionTask()
{
    // The connector holds the task weakly, so an unfinished connection does not prevent this
    // destructor and has to be cancelled here.
    if (m_connection)
        m_connection->cancel();
    if (m_download.file)
        std::fclose(m_download.file);
}

void URLSessionTask::discardDownloadFile()
{
    if (m_kind != Kind::Download)
        return;
    if (m_download.file) {
        std::fclose(m_download.file);
        m_download.file = nullptr;
    }
    std::remove(m_download.path.c_str());
}

void URLSessionTask::startDownloadFile(const HTTPURLResponse& response)
{
    Download& d = m_download;
    // Only a 206 reply continues the old file. Any other status starts at byte 0, so the file is
    // truncated rather than appended to.
    bool continues = d.offset > 0 && response.statusCode() == 206;
    if (!continues)
        d.offset = 0;  // the server sent the whole body again
    if (d.file)
        std::fclose(d.file);
    d.file = std::fopen(d.path.c_str(), continues ? "ab" : "wb");
    d.written = 0;
    long long length = response.expectedContentLength();
    // The length covers only this reply's body: 4000 bytes after an offset of 1000 make 5000
    // expected. A negative length means unknown.
    d.expected = length < 0 ? kTransferSizeUnknown : d.offset + length;
    auto ranges = response.valueForHTTPHeaderField("Accept-Ranges");
    // A 206 reply proves range support by itself; otherwise the header must name bytes, which a
    // value of "none" does not.
    d.acceptsRanges = response.statusCode() == 206 || (ranges && ranges->find("bytes") != std::string::npos);
    d.validator = response.valueForHTTPHeaderField("ETag");
}

void URLSessionTask::cancelByProducingResumeData(std::function<void(const ns::Data&)> completion)
{
    auto session = m_session.lock();
    State current = state();
    if (!session || current == Canceling || current == Completed) {
        if (completion)
            completion({});
        return;
    }
    // Set before posting, so that a resume() or second cancel() from another thread is turned away
    // before the loop gets to this.
    setState(Canceling);
    session->loop().post([self = shared_from_this(), completion] {
        std::shared_ptr<URLConnection> connection;
        {
            std::lock_guard lock(self->m_mutex);
            connection = self->m_connection;
        }
        if (connection)
            connection->cancel();
        Download& d = self->m_download;
        // Closed before the resume data is made, so that the bytes counted below are flushed to
        // the file.
        if (d.file) {
            std::fclose(d.file);
            d.file = nullptr;
        }
        ns::Data resumeData;
        // An earlier resumption counts as well: offset 1000 plus 500 written gives a new offset of
        // 1500. When resume data is made the file stays on disk, since the data names its path;
        // otherwise a download's file is removed.
        std::int64_t have = d.offset + d.written;
        if (self->m_kind == Kind::Download && d.acceptsRanges && have > 0 && self->m_originalRequest.url()) {
            ns::Value value = ns::Value::object();
            value["url"] = self->m_originalRequest.url()->absoluteString();
            value["path"] = d.path;
            value["offset"] = have;
            if (d.validator)
                value["validator"] = *d.validator;
            std::string text = value.dump();
            resumeData.assign(text.begin(), text.end());
        } else if (self->m_kind == Kind::Download) {
            std::remove(d.path.c_str());
        }
        std::string url = self->m_originalRequest.url() ? self->m_originalRequest.url()->absoluteString() : std::string();
        ns::Error error = URLError::make(URLError::Cancelled, url);
        // The delegate hears of the cancelled error before the completion receives the resume
        // data.
        self->finish(&error);
        if (completion)
            completion(resumeData);
    });
}

URLSessionTask::State URLSessionTask::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const
{
    return m_response.get();
}

void URLSessionTask::setStateObserver(StateObserver observer)
{
    m_observer.set(std::move(observer));
}

void URLSessionTask::setState(State state)
{
    State old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_state, state);
    }
    // The observer is called with the mutex released, because it may call state() or cancel() on
    // this task and the mutex is not recursive.
    StateObserver observer = m_observer.get();
    if (observer)
        observer(*this, old, state);
}

void URLSessionTask::resume()
{
    auto session = m_session.lock();
    State current = state();
    if (!session || (current != Suspended && current != Running))
        return;
    setState(Running);
    // The block owns a reference, so the task lives until the loop has run it.
    session->loop().post([self = shared_from_this()] {
        std::shared_ptr<URLConnection> connection;
        bool start = false;
        {
            std::lock_guard lock(self->m_mutex);
            // The state may have changed since the post. After resume() and a quick suspend() this
            // block does nothing, and the next resume() posts another that starts the connection.
            if (self->m_state != Running || self->m_finished)
                return;
            // Only the first effective resume() creates a connection; later ones find it and just
            // continue receiving.
            if (!self->m_connection) {
                self->m_connector = std::make_shared<Connector>(self);
                self->m_connection = URLConnection::create(self->m_originalRequest, self->m_connector);
                if (auto session = self->m_session.lock())
                    self->m_connection->scheduleInRunLoop(session->loop());
                start = true;
            }
            connection = self->m_connection;
        }
        // Outside the lock: a request that cannot start fails at once.
        if (start) {
            connection->start();
        } else {
            // Cleared before receiving continues, so that a new pause set while the held bytes are
            // delivered is not overwritten.
            self->m_receivingPaused = false;
            connection->resumeReceiving();
        }
    });
}

void URLSessionTask::suspend()
{
    State current = state();
    if (current == Running || current == Suspended)
        setState(Suspended);
}

void URLSessionTask::cancel()
{
    State current = state();
    if (current == Canceling || current == Completed)
        return;
    setState(Canceling);
    // Without a session there is no loop to post to, so only the state changes.
    auto session = m_session.lock();
    if (!session)
        return;
    session->loop().post([self = shared_from_this()] { self->cancelFromLoop(); });
}

void URLSessionTask::cancelFromLoop()
{
    // The connector can come here without cancel() having run. The test keeps the observer from
    // hearing of Canceling twice after a cancel().
    if (state() != Canceling && state() != Completed)
        setState(Canceling);
    std::shared_ptr<URLConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        connection = m_connection;
    }
    if (connection)
        connection->cancel();
    discardDownloadFile();
    std::string url = m_originalRequest.url() ? m_originalRequest.url()->absoluteString() : std::string();
    ns::Error error = URLError::make(URLError::Cancelled, url);
    finish(&error);
}

void URLSessionTask::handOverTransfer(URLSessionTask& download, const HTTPURLResponse& response)
{
    {
        // Takes both mutexes together without risk of deadlock, whichever order another thread
        // locks them in.
        std::scoped_lock lock(m_mutex, download.m_mutex);
        download.m_connection = std::move(m_connection);
        download.m_connector = std::move(m_connector);
        download.m_response.set(response);
        download.m_state = Running;
        // Makes a later finish() on this task return at once, so the delegate gets no completion
        // for the data task.
        m_finished = true;
    }
    // The connection keeps the same connector; only its target changes, so the next bytes go to
    // the download and its file.
    if (download.m_connector)
        download.m_connector->retarget(download.weak_from_this());
    download.startDownloadFile(response);
}

void URLSessionTask::endQuietly()
{
    setState(Completed);
}

void URLSessionTask::finish(const ns::Error* error)
{
    {
        std::lock_guard lock(m_mutex);
        // Test and set share one lock, so of two endings, such as a cancel after a failure, only
        // the first is reported.
        if (m_finished)
            return;
        m_finished = true;
    }
    setState(Completed);
    auto session = m_session.lock();
    if (!session)
        return;
    // The session may drop its reference here, so callers must hold their own. The invalidation
    // check comes last, after the delegate has had this task's completion.
    session->removeTask(*this);
    if (auto delegate = session->delegate())
        delegate->didComplete(*session, *this, error);
    session->becomeInvalidIfDone();
}

}  // namespace net
