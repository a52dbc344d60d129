/*
 * Runs one URL request on a network thread while callers on other threads steer it through a small
 * state machine. start() posts to that thread, where the connection is created; its callbacks then
 * store the reply, write the body to the output stream and end in finish(). That call releases the
 * operation's hold on itself and hands out the completion block and the finish notification. State
 * changes go through setState, which ignores a step the table does not allow. The recursive m_lock
 * guards the shared fields, so methods holding it can call each other. The operation must be owned
 * by a shared_ptr, because posted tasks take shared_from_this().
 */
#include "platform/net/URLConnectionOperation.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/URLError.h"

#include <cstdio>

namespace net {

namespace {

// Fallback for completion blocks whose operation has no group of its own, or is gone by the time
// the block is called.
std::shared_ptr<gcd::Group> sharedCompletionGroup()
{
    static const auto group = gcd::Group::create();
    return group;
}

// Runs just the clean-up that drops a completion block after use, never the caller's block itself.
gcd::QueuePtr sharedCompletionQueue()
{
    static const auto queue = gcd::Queue::concurrent("com.marrowfen.networking.operation.queue");
    return queue;
}

// Ready may become Paused or Executing, and Finished only when cancelled;
// Executing may become Paused or Finished; Paused only Ready; Finished is
// final.
bool isValidTransition(long from, long to, bool cancelled)
{
    using Op = URLConnectionOperation;
    // Staying in the same state is refused for the four named states: a second Finished, for
    // example, returns false here, so setState does not run the completion block again.
    switch (from) {
    case Op::Ready: return to == Op::Paused || to == Op::Executing || (to == Op::Finished && cancelled);
    case Op::Executing: return to == Op::Paused || to == Op::Finished;
    case Op::Finished: return false;
    case Op::Paused: return to == Op::Ready;
    default: return to == Op::Paused || to == Op::Ready || to == Op::Executing || to == Op::Finished;
    }
}

ns::Value errorValue(const ns::Error& error)
{
    return { { "domain", error.domain() }, { "code", error.code() }, { "userInfo", error.userInfo() } };
}

// Reads back what errorValue wrote. Without a string domain there is no error at all; a missing
// code counts as 0 and missing userInfo becomes an empty object.
std::optional<ns::Error> errorFromValue(const ns::Value& value)
{
    if (!value.is_object() || !value.contains("domain") || !value["domain"].is_string())
        return std::nullopt;
    return ns::Error(value["domain"].get<std::string>(), static_cast<long>(ns::longLongValue(value.value("code", ns::Value(0)))),
                     value.value("userInfo", ns::Value::object()));
}

}  // namespace

// ---- creation ----------------------------------------------------------------------

URLConnectionOperation::URLConnectionOperation(URLRequest request, const Profile& profile)
    : m_request(std::move(request))
    , m_profile(profile)
    , m_networkThread(NetworkThread::named(profile.networkThreadName))
{
}

// While a connection runs, m_running keeps the operation alive, so this closes a stream left by an
// operation that was never started, was paused, or has already finished.
URLConnectionOperation::~URLConnectionOperation()
{
    if (m_outputStream)
        m_outputStream->close();
}

const char* URLConnectionOperation::keyForState(long state)
{
    switch (state) {
    case Paused: return "isPaused";
    case Ready: return "isReady";
    case Executing: return "isExecuting";
    case Finished: return "isFinished";
    default: return "state";
    }
}

// Copies hooks and the completion queue and group, but not the completion block, credential,
// stream, state or results. Only this operation's lock is taken, so `copy` must not yet be in use
// on another thread.
void URLConnectionOperation::copyInto(URLConnectionOperation& copy) const
{
    std::lock_guard lock(m_lock);
    copy.m_uploadProgress.set(m_uploadProgress.get());
    copy.m_downloadProgress.set(m_downloadProgress.get());
    copy.m_authenticationChallenge = m_authenticationChallenge;
    copy.m_redirectResponse = m_redirectResponse;
    copy.m_cacheResponse = m_cacheResponse;
    copy.m_completionQueue = m_completionQueue;
    copy.m_completionGroup = m_completionGroup;
}

// ---- the operation -------------------------------------------------------------------

void URLConnectionOperation::start()
{
    // With cancelledStartExecutes false, a cancelled operation goes from Ready straight to
    // Finished, which the table allows only once m_cancelled is set. With it true, it takes the
    // second branch, and operationDidStart ends it without a connection. An operation that is
    // already executing, or still waits for a dependency, is left as it is.
    std::lock_guard lock(m_lock);
    auto self = shared_from_this();
    if (m_cancelled && !m_profile.cancelledStartExecutes) {
        m_networkThread.post([self] { self->cancelConnection(); });
    } else if (isReady()) {
        // The state changes on the caller's thread, before the posted step runs. A second start()
        // therefore finds the operation no longer ready, and a cancel() or pause() from now on
        // takes its executing branch.
        setState(Executing);
        m_networkThread.post([self] { self->operationDidStart(); });
    }
}

void URLConnectionOperation::operationDidStart()
{
    {
        // A pause or cancel may have come between the post and this step, so the state is checked
        // again before anything is opened.
        std::lock_guard lock(m_lock);
        if (!m_cancelled && isExecuting()) {
            auto self = shared_from_this();
            m_running = self;
            // The operation holds the stream and the stream holds this handler: a strong pointer
            // here would close a cycle and keep both alive.
            std::weak_ptr<URLConnectionOperation> weak = self;
            outputStream()->setSpaceAvailableHandler([weak] {
                if (auto operation = weak.lock())
                    operation->spaceAvailable();
            });
            m_connection = URLConnection::create(m_request, std::static_pointer_cast<URLConnectionDelegate>(self));
            // This step runs on the network thread, so the current run loop is that thread's own,
            // and the delegate callbacks arrive there too.
            m_connection->scheduleInRunLoop(ns::RunLoop::current());
            m_connection->start();
        }
    }
    postNotification(kDidStartNotification);
    // Cancelled before its transfer began: it ends here, without one.
    if (m_cancelled)
        cancelConnection();
}

void URLConnectionOperation::cancel()
{
    // A Ready or Paused operation only gets the flag here; it finishes once it is started. An
    // executing one is ended on the network thread, where its connection lives.
    std::lock_guard lock(m_lock);
    if (isFinished() || m_cancelled)
        return;
    m_cancelled = true;
    if (isExecuting()) {
        auto self = shared_from_this();
        m_networkThread.post([self] { self->cancelConnection(); });
    }
}

void URLConnectionOperation::cancelConnection()
{
    ns::Value info = ns::Value::object();
    {
        std::lock_guard lock(m_lock);
        if (m_request.url())
            info[ns::Error::kFailingURLKey] = m_request.url()->absoluteString();
    }
    ns::Error error(ns::Error::kURLDomain, URLError::Cancelled, std::move(info));
    std::lock_guard lock(m_lock);
    // Two cancel steps can be under way, one posted by cancel() and one called by
    // operationDidStart. Whichever comes second stops here, so the operation finishes once.
    if (isFinished())
        return;
    if (m_connection) {
        // didFailWithError resets m_connection, so this local reference keeps the connection alive
        // until the call returns. m_connection must still be set when it is called, or isCurrent
        // would drop the error.
        std::shared_ptr<URLConnection> connection = m_connection;
        connection->cancel();
        didFailWithError(*connection, error);
    } else {
        // No connection was made, so no callback can deliver the error: it is stored before
        // finish(), which hands out the completion block.
        m_error = error;
        finish();
    }
}

void URLConnectionOperation::pause()
{
    std::lock_guard lock(m_lock);
    if (isPaused() || isFinished() || m_cancelled)
        return;
    if (isExecuting()) {
        // The connection stops counting at once, so that nothing it still
        // delivers lands after the offset a resume asks for.
        auto self = shared_from_this();
        // Moving the pointer out leaves m_connection null, which makes isCurrent false for the old
        // connection at once. The cancel itself waits for the network thread.
        m_networkThread.post([self, connection = std::move(m_connection)] { self->operationDidPause(connection); });
        // Observers get the finish notification for a pause as well, so they have to ask
        // isFinished() to tell the two apart.
        postNotification(kDidFinishNotification);
    }
    setState(Paused);
}

void URLConnectionOperation::operationDidPause(const std::shared_ptr<URLConnection>& connection)
{
    if (connection)
        connection->cancel();
    // If resume() got in first, the operation is executing again and must keep its hold on itself.
    // Otherwise the hold goes; the posted task still has a reference, so the operation is not
    // destroyed while its lock is held.
    std::lock_guard lock(m_lock);
    if (!isExecuting())
        m_running.reset();
}

void URLConnectionOperation::resume()
{
    std::lock_guard lock(m_lock);
    if (!isPaused())
        return;
    // Paused leads only to Ready, so this step has to come before start(), which would otherwise
    // do nothing.
    setState(Ready);
    start();
}

void URLConnectionOperation::askForTheRestOnResume()
{
    std::lock_guard lock(m_lock);
    if (!isPaused())
        return;
    // A file stream reports its own offset; otherwise the bytes kept in memory are counted, and
    // with neither the offset stays 0. With 1500 bytes kept (0 to 1499) the header becomes
    // "bytes=1500-", the first byte still wanted.
    std::shared_ptr<OutputStream> stream = outputStream();
    unsigned long long offset = 0;
    if (auto fileOffset = stream->fileCurrentOffset())
        offset = static_cast<unsigned long long>(*fileOffset);
    else if (auto kept = stream->sharedDataWrittenToMemory())
        offset = kept->size();
    URLRequest resumed = m_request;
    // If-Range makes the server send the rest only while the entity still has this tag. Otherwise
    // it sends the whole body with a 200, and didReceiveResponse then drops the kept part.
    if (m_response) {
        if (auto etag = m_response->valueForHTTPHeaderField("ETag"))
            resumed.setValue(*etag, "If-Range");
    }
    resumed.setValue(ns::format("bytes=%llu-", offset), "Range");
    m_request = std::move(resumed);
}

void URLConnectionOperation::setState(State state)
{
    // The check reads the state without the lock, as it always has.
    if (!isValidTransition(m_state, state, m_cancelled))
        return;
    std::lock_guard lock(m_lock);
    m_state = state;
    // Results must be in place before this point, because the completion block is handed to its
    // queue here and may start on another thread at once.
    if (state == Finished) {
        runCompletionBlock();
        didFinish();
    }
}

// The last step of success, failure and cancellation alike. Callers store the body or the error
// first and call it with m_lock held.
void URLConnectionOperation::finish()
{
    std::lock_guard lock(m_lock);
    setState(Finished);
    m_running.reset();
    postNotification(kDidFinishNotification);
}

// Only the pointer to `name` is captured, so it must outlive the task; the two notification
// constants do. The captured self keeps the operation alive until its observers have been called.
void URLConnectionOperation::postNotification(const char* name)
{
    gcd::Queue::main()->async([self = shared_from_this(), name] {
        ns::NotificationCenter::defaultCenter().post(name, self.get());
    });
}

// The completion block is always the wrapper of setCompletionBlock, which
// only hands the caller's block to its queue: it runs here at once.
void URLConnectionOperation::runCompletionBlock()
{
    if (CompletionBlock block = m_completionBlock)
        block();
}

void URLConnectionOperation::setCompletionBlock(CompletionBlock block)
{
    setCompletionBlock(std::move(block), nullptr);
}

void URLConnectionOperation::setCompletionBlock(CompletionBlock block, gcd::QueuePtr runOn)
{
    std::lock_guard lock(m_lock);
    if (!block) {
        m_completionBlock = nullptr;
        return;
    }
    // The wrapper is stored in the operation itself, so it holds it weakly; a strong pointer would
    // be a cycle. In a constructor weak_from_this() is still empty, and the wrapper would then
    // miss the operation's own group and queue.
    std::weak_ptr<URLConnectionOperation> weak = weak_from_this();
    m_completionBlock = [weak, runOn = std::move(runOn), block = std::move(block)] {
        auto strong = weak.lock();
        std::shared_ptr<gcd::Group> group = strong ? strong->completionGroup() : nullptr;
        // The queue given with the block wins, then the operation's completionQueue at the time of
        // finishing, then the main queue. Setting completionQueue after the block therefore still
        // counts.
        gcd::QueuePtr queue = runOn ? runOn : strong ? strong->completionQueue() : nullptr;
        if (!group)
            group = sharedCompletionGroup();
        if (!queue)
            queue = gcd::Queue::main();
        // notify fires when the group is empty. In a group shared with other work, the block and
        // the operation are held until that work is done too.
        group->async(queue, block);
        // Once the block has run, drop it and what it holds.
        group->notify(sharedCompletionQueue(), [strong] {
            if (strong)
                strong->setCompletionBlock(nullptr);
        });
    };
}

// Gives back the wrapper, not the block that was passed in: calling it submits the caller's block
// to its queue and later clears the stored one.
URLConnectionOperation::CompletionBlock URLConnectionOperation::completionBlock() const
{
    std::lock_guard lock(m_lock);
    return m_completionBlock;
}

// ---- properties ----------------------------------------------------------------------------

URLRequest URLConnectionOperation::request() const
{
    std::lock_guard lock(m_lock);
    return m_request;
}

void URLConnectionOperation::setRequest(URLRequest request)
{
    std::lock_guard lock(m_lock);
    m_request = std::move(request);
}

std::optional<HTTPURLResponse> URLConnectionOperation::response() const
{
    std::lock_guard lock(m_lock);
    return m_response;
}

std::optional<ns::Error> URLConnectionOperation::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

// Stays nullopt during a transfer: the body is published in didFinishLoading, or restored from an
// archive.
std::optional<ns::Data> URLConnectionOperation::responseData() const
{
    std::lock_guard lock(m_lock);
    if (!m_responseData)
        return std::nullopt;
    return *m_responseData;
}

TextEncoding::Code URLConnectionOperation::responseStringEncoding()
{
    std::lock_guard lock(m_lock);
    // 0 means not worked out yet. Before a reply arrives it is returned as it is and not replaced,
    // so an early call does not fix the answer.
    if (m_responseStringEncoding == 0 && m_response) {
        m_responseStringEncoding = TextEncoding::UTF8;
        if (const auto& name = m_response->textEncodingName()) {
            if (auto encoding = TextEncoding::fromIANACharsetName(*name))
                m_responseStringEncoding = *encoding;
        }
    }
    return m_responseStringEncoding;
}

std::optional<std::string> URLConnectionOperation::responseString()
{
    std::lock_guard lock(m_lock);
    // Decoded at the first call that has both reply and body, then kept. A body that does not
    // decode leaves the field empty and is tried again at the next call.
    if (!m_responseString && m_response && m_responseData) {
        std::string_view bytes(reinterpret_cast<const char*>(m_responseData->data()), m_responseData->size());
        m_responseString = TextEncoding::decode(bytes, responseStringEncoding());
    }
    return m_responseString;
}

std::shared_ptr<OutputStream> URLConnectionOperation::outputStream()
{
    std::lock_guard lock(m_lock);
    // Created on first use. After a finished memory transfer the stream has been let go, so a call
    // then makes a new, empty one; the body is in responseData().
    if (!m_outputStream)
        m_outputStream = OutputStream::toMemory();
    return m_outputStream;
}

void URLConnectionOperation::setOutputStream(std::shared_ptr<OutputStream> stream)
{
    std::lock_guard lock(m_lock);
    // Setting the current stream again must not reach the close below, which would shut the stream
    // that stays in use.
    if (stream == m_outputStream)
        return;
    if (m_outputStream)
        m_outputStream->close();
    // No stream means the default one: the body kept in memory. A running
    // transfer always has somewhere to write.
    m_outputStream = stream ? std::move(stream) : OutputStream::toMemory();
}

std::shared_ptr<InputStream> URLConnectionOperation::inputStream() const
{
    std::lock_guard lock(m_lock);
    return m_request.HTTPBodyStream();
}

void URLConnectionOperation::setInputStream(std::shared_ptr<InputStream> stream)
{
    std::lock_guard lock(m_lock);
    URLRequest copy = m_request;
    copy.setHTTPBodyStream(std::move(stream));
    m_request = std::move(copy);
}

gcd::QueuePtr URLConnectionOperation::completionQueue() const
{
    std::lock_guard lock(m_lock);
    return m_completionQueue;
}

void URLConnectionOperation::setCompletionQueue(gcd::QueuePtr queue)
{
    std::lock_guard lock(m_lock);
    m_completionQueue = std::move(queue);
}

std::shared_ptr<gcd::Group> URLConnectionOperation::completionGroup() const
{
    std::lock_guard lock(m_lock);
    return m_completionGroup;
}

void URLConnectionOperation::setCompletionGroup(std::shared_ptr<gcd::Group> group)
{
    std::lock_guard lock(m_lock);
    m_completionGroup = std::move(group);
}

ns::Value URLConnectionOperation::userInfo() const
{
    std::lock_guard lock(m_lock);
    return m_userInfo;
}

void URLConnectionOperation::setUserInfo(ns::Value userInfo)
{
    std::lock_guard lock(m_lock);
    m_userInfo = std::move(userInfo);
}

void URLConnectionOperation::setUploadProgressBlock(ProgressBlock block)
{
    m_uploadProgress.set(std::move(block));
}

void URLConnectionOperation::setDownloadProgressBlock(ProgressBlock block)
{
    m_downloadProgress.set(std::move(block));
}

// A block also changes how connections are shared: serverTrustPolicyName then gives no name. Set
// it before start().
void URLConnectionOperation::setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block)
{
    std::lock_guard lock(m_lock);
    m_authenticationChallenge = std::move(block);
}

std::optional<URLCredential> URLConnectionOperation::credential() const
{
    std::lock_guard lock(m_lock);
    return m_credential;
}

void URLConnectionOperation::setCredential(std::optional<URLCredential> credential)
{
    std::lock_guard lock(m_lock);
    m_credential = std::move(credential);
}

void URLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block)
{
    std::lock_guard lock(m_lock);
    m_redirectResponse = std::move(block);
}

void URLConnectionOperation::setCacheResponseBlock(CacheResponseBlock block)
{
    std::lock_guard lock(m_lock);
    m_cacheResponse = std::move(block);
}

std::string URLConnectionOperation::description() const
{
    std::lock_guard lock(m_lock);
    // A 64-bit pointer takes "0x", up to 16 digits and the terminator, 19 bytes in all.
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<%@: %@, state: %@, cancelled: %@ request: %@, response: %@>", className(), pointer,
                      keyForState(m_state), m_cancelled ? "YES" : "NO", m_request.description(),
                      m_response ? m_response->description() : std::string("(null)"));
}

// ---- connection callbacks (network thread) -------------------------------------------------

bool URLConnectionOperation::isCurrent(const URLConnection& connection) const
{
    // Callbacks of a connection that a pause or a cancel left behind change
    // nothing.
    return &connection == m_connection.get() && isExecuting();
}

std::optional<URLRequest> URLConnectionOperation::willSendRequest(URLConnection& connection, URLRequest request,
                                                                        const HTTPURLResponse& redirectResponse)
{
    // The block is copied under the lock and called without it, so a slow block does not hold up
    // other threads that use the operation. The other two hooks below do the same.
    RedirectResponseBlock hook;
    {
        std::lock_guard lock(m_lock);
        hook = m_redirectResponse;
    }
    if (hook)
        return hook(connection, request, redirectResponse);
    return request;
}

std::optional<CachedURLResponse> URLConnectionOperation::willCacheResponse(
    URLConnection& connection, const CachedURLResponse& proposed)
{
    CacheResponseBlock hook;
    {
        std::lock_guard lock(m_lock);
        hook = m_cacheResponse;
    }
    // A block decides alone, even for a cancelled operation; the cancelled check applies only
    // without one.
    if (hook)
        return hook(connection, proposed);
    if (isCancelled())
        return std::nullopt;
    return proposed;
}

void URLConnectionOperation::willSendRequestForAuthenticationChallenge(URLConnection& connection,
                                                                         AuthenticationChallenge& challenge)
{
    AuthenticationChallengeBlock hook;
    {
        std::lock_guard lock(m_lock);
        hook = m_authenticationChallenge;
    }
    if (hook) {
        hook(connection, challenge);
        return;
    }
    // The string_view compares the text, not the pointers. Every method other than server trust is
    // treated as a request for a credential.
    if (std::string_view(challenge.authenticationMethod()) != AuthenticationChallenge::kServerTrustMethod) {
        std::optional<URLCredential> offered = credential();
        if (challenge.previousFailureCount() == 0 && offered)
            challenge.useCredential(*offered);
        else
            challenge.continueWithoutCredential();
        return;
    }
    judgeServerTrust(challenge);
}

std::optional<std::string> URLConnectionOperation::serverTrustPolicyName(URLConnection&)
{
    std::lock_guard lock(m_lock);
    // A challenge block judges as it likes: its connections are its own.
    if (m_authenticationChallenge)
        return std::nullopt;
    return serverTrustJudgementName();
}

void URLConnectionOperation::didSendBodyData(URLConnection&, long long bytesWritten, long long totalBytesWritten,
                                               long long totalBytesExpectedToWrite)
{
    // The block is looked up when the task runs, so one replaced in the meantime gets the report.
    // Unlike download progress, each call posts its own task.
    gcd::Queue::main()->async([self = shared_from_this(), bytesWritten, totalBytesWritten, totalBytesExpectedToWrite] {
        if (ProgressBlock block = self->m_uploadProgress.get())
            block(static_cast<unsigned long long>(bytesWritten), totalBytesWritten, totalBytesExpectedToWrite);
    });
}

void URLConnectionOperation::didReceiveResponse(URLConnection& connection, const HTTPURLResponse& response)
{
    std::lock_guard lock(m_lock);
    if (!isCurrent(connection))
        return;
    m_response = response;
    responseArrived(response);
    // A resumed request that gets the whole body back (the server ignored
    // the range, or the entity changed) must not append it to the part kept
    // in memory or in the file: the kept part goes. A sink that could not
    // drop it would end up with mixed content, so the load fails instead.
    if (m_request.valueForHTTPHeaderField("Range") && response.statusCode() != 206 && !m_outputStream->discardContents()) {
        // discardContents() runs inside the condition above, and only for a request with a Range
        // whose reply is not 206. A 206 leaves the kept bytes in place for the rest to follow.
        if (auto streamError = m_outputStream->streamError()) {
            connection.cancel();
            didFailWithError(connection, *streamError);
            return;
        }
    }
    m_outputStream->open();
}

std::size_t URLConnectionOperation::didReceiveData(URLConnection& connection, std::span<const std::uint8_t> data)
{
    std::lock_guard lock(m_lock);
    if (!isCurrent(connection))
        return data.size();  // left behind: dropped
    // Counts what the stream took; returning less than data.size() pauses the transfer. If 16384
    // bytes come and the stream fills after 10000, the answer is 10000 and the other 6384 come
    // again after resumeReceiving().
    std::size_t written = 0;
    while (written < data.size()) {
        if (!m_outputStream->hasSpaceAvailable()) {
            if (auto streamError = m_outputStream->streamError()) {
                connection.cancel();
                didFailWithError(connection, *streamError);
                // The load has ended, so all bytes are claimed as taken: a smaller count would ask
                // for the rest to be delivered again.
                return data.size();
            }
            // The rest waits, and the transfer with it, until the stream
            // calls back (spaceAvailable).
            break;
        }
        // A write may take only part of what is left, so the loop goes on from the new position.
        long count = m_outputStream->write(data.data() + written, data.size() - written);
        if (count < 0) {
            connection.cancel();
            didFailWithError(connection, m_outputStream->streamError().value_or(ns::Error(ns::Error::kPOSIXDomain, EIO)));
            return data.size();
        }
        written += static_cast<std::size_t>(count);
    }
    if (written > 0) {
        // Chunks that arrive while the main queue has not yet reported the
        // earlier ones go into that report: one main-queue task at a time.
        m_unreportedBytes += static_cast<long long>(written);
        // The bytes are added before the flag is tested. Chunks of 1000 and 500 that arrive before
        // the main queue runs give one report of 1500.
        if (!m_progressReportPending.exchange(true)) {
            long long expected = m_response ? m_response->expectedContentLength() : -1;
            gcd::Queue::main()->async([self = shared_from_this(), expected] {
                // Cleared before the bytes are taken. The other way round, a chunk landing in
                // between would see a task pending and stay uncounted until another chunk came.
                self->m_progressReportPending = false;
                long long bytes = self->m_unreportedBytes.exchange(0);
                // A chunk added between the two lines above is taken by this task and also posts
                // the next one, which then finds nothing left.
                if (bytes == 0)
                    return;
                // The total grows here on the main queue, so totalBytesRead() can trail what the
                // stream has already taken.
                long long total = self->m_totalBytesRead += bytes;
                if (ProgressBlock block = self->m_downloadProgress.get())
                    block(static_cast<unsigned long long>(bytes), total, expected);
            });
        }
    }
    return written;
}

void URLConnectionOperation::spaceAvailable()
{
    std::lock_guard lock(m_lock);
    // After a pause or the end of the load there is no connection, and a late call from the stream
    // does nothing.
    if (m_connection)
        m_connection->resumeReceiving();
}

void URLConnectionOperation::didFinishLoading(URLConnection& connection)
{
    std::lock_guard lock(m_lock);
    if (!isCurrent(connection))
        return;
    // A memory stream shares its bytes: the body is not copied here.
    m_responseData = m_outputStream->sharedDataWrittenToMemory();
    // The shared bytes are taken before the stream is closed and let go. A stream that keeps
    // nothing in memory gives nullptr and stays available through outputStream().
    m_outputStream->close();
    if (m_responseData)
        m_outputStream.reset();
    m_connection.reset();
    finish();
}

void URLConnectionOperation::didFailWithError(URLConnection& connection, const ns::Error& error)
{
    std::lock_guard lock(m_lock);
    if (!isCurrent(connection))
        return;
    // Reached from the connection, from a failed stream and from cancelConnection. A partial body
    // in memory is not published as responseData().
    m_error = error;
    if (m_outputStream)
        m_outputStream->close();
    if (m_responseData)
        m_outputStream.reset();
    m_connection.reset();
    finish();
}

// ---- archiving -----------------------------------------------------------------------------------

void URLConnectionOperation::encodeBase(ns::KeyedArchiver& coder) const
{
    // pause() is virtual, so a subclass's version runs and can adjust the request before it is
    // encoded. An operation that was Ready is paused too, and needs resume() afterwards.
    const_cast<URLConnectionOperation*>(this)->pause();
    std::lock_guard lock(m_lock);
    coder.encodeObject(m_request, "request");
    long state = m_state;
    // Paused (-1) and Executing (2) are both written as Ready (1). Executing can still occur here,
    // since pause() leaves a cancelled operation alone.
    coder.encodeInt64(state == Paused || state == Executing ? Ready : state, "state");
    if (m_response)
        coder.encodeObject(*m_response, "response");
    if (m_error)
        coder.encodeValue(errorValue(*m_error), "error");
    if (m_responseData)
        coder.encodeData(*m_responseData, "responseData");
    coder.encodeInt64(m_totalBytesRead, "totalBytesRead");
}

bool URLConnectionOperation::decodeBase(ns::KeyedUnarchiver& coder)
{
    // Without a stored state the operation keeps the Ready it was constructed with.
    if (coder.containsValueForKey("state"))
        setState(static_cast<State>(coder.decodeInt64("state")));
    auto response = coder.decodeObjectOfClass<HTTPURLResponse>("response");
    std::lock_guard lock(m_lock);
    if (response)
        m_response = *response;
    m_error = errorFromValue(coder.decodeValue("error"));
    if (coder.containsValueForKey("responseData"))
        m_responseData = std::make_shared<ns::Data>(coder.decodeData("responseData"));
    m_totalBytesRead = coder.decodeInt64("totalBytesRead");
    // Fields are filled in before the result is known, so after false the operation may be only
    // partly restored.
    return !coder.failed();
}

}  // namespace net
