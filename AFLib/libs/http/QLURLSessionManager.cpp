/*
 * Runs a network session for a manager: it creates tasks, gives each one a delegate object that
 * gathers its outcome, and routes the session's callbacks to that delegate and to optional blocks
 * set by the caller. A task method asks the session for a task, and setDelegate files the delegate
 * under the task's identifier. SessionDelegate looks it up again for progress, data and downloaded
 * files, and didComplete hands over the result and drops the entry. The map is shared between
 * callers and the session's callbacks, so m_lock guards it. Managers have to be made through
 * create(), because the session needs a weak pointer to a manager that is already owned.
 */
#include "AFLib/libs/http/QLURLSessionManager.h"

#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "AFLib/libs/http/QLStreamingMultipartFormData.h"
#include "AFLib/libs/http/QLNetworkReachabilityManager.h"
#include "AFLib/libs/http/QLSecurityPolicy.h"
#include "AFLib/libs/http/QLURLConnectionOperation.h"
#include "AFLib/libs/http/QLURLSessionTaskNotifications.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Progress.h"
#include "platform/net/AuthenticationChallenge.h"
#include "platform/net/URLSessionTask.h"

#include <charconv>
#include <cstdio>

namespace {

// The expected size of an upload: what the task knows, else the request's
// "Content-Length" when it is a plain number, else unknown.
std::int64_t expectedUploadSize(const net::URLSessionTask& task, std::int64_t known)
{
    // A size the task itself reports wins, even when it is zero; the header is read only when the
    // task has none.
    if (known != net::URLSessionTask::kTransferSizeUnknown)
        return known;
    auto length = task.originalRequest().valueForHTTPHeaderField("Content-Length");
    std::int64_t value = 0;
    if (length) {
        // The whole header has to be digits that fit. "2048" gives 2048, while "2048 " or "20x"
        // stops before the end, an empty text is an error and an oversized number is out of range,
        // so all of these end up as unknown.
        auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
        if (error == std::errc() && end == length->data() + length->size())
            return value;
    }
    return net::URLSessionTask::kTransferSizeUnknown;
}

}  // namespace

// The session's delegate; it holds the manager weakly so that the session
// (which keeps its delegate until it is invalid) does not keep the manager.
class QLURLSessionManager::SessionDelegate final : public net::URLSessionDelegate {
public:
    explicit SessionDelegate(std::weak_ptr<QLURLSessionManager> manager) : m_manager(std::move(manager)) {}

    void didBecomeInvalid(net::URLSession& session, const ns::Error* error) override
    {
        // When the manager's own destructor invalidates the session, the weak pointer has already
        // expired, so that invalidation calls no block and posts no notification.
        if (auto manager = m_manager.lock())
            manager->didBecomeInvalid(session, error);
    }
    bool didReceiveSessionChallenge(net::URLSession& session, net::AuthenticationChallenge& challenge) override
    {
        auto manager = m_manager.lock();
        // False leaves the challenge unanswered here; the task-level didReceiveChallenge then
        // finds no manager either and falls back to default handling.
        if (!manager)
            return false;
        // A block replaces the security policy altogether. True is returned whatever the block
        // does, so the block has to answer the challenge itself.
        if (auto block = manager->m_sessionDidReceiveChallenge.get()) {
            block(session, challenge);
            return true;
        }
        // Only trust challenges come here; a refused server is cancelled.
        if (auto policy = manager->securityPolicy(); policy && policy->evaluateServerTrust(challenge.serverTrust(), challenge.host()))
            challenge.useCredentialForTrust();
        else
            challenge.cancel();
        return true;
    }
    std::shared_ptr<net::InputStream> needNewBodyStream(net::URLSession& session, net::URLSessionTask& task) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return nullptr;
        // The block's answer is final, even when it is null; the multipart fallback below is not
        // tried after it.
        if (auto block = manager->m_taskNeedNewBodyStream.get())
            return block(session, task);
        // A multipart body is the one stream here that can be read afresh.
        if (auto* multipart = dynamic_cast<QLMultipartBodyStream*>(task.originalRequest().HTTPBodyStream().get()))
            return multipart->copy();
        // Also reached when the request has no body stream: dynamic_cast turns a null pointer into
        // null, so the test above needs no separate check.
        return nullptr;
    }
    std::optional<net::URLRequest> willPerformHTTPRedirection(net::URLSession& session, net::URLSessionTask& task,
                                                              const net::HTTPURLResponse& response, net::URLRequest request) override
    {
        auto manager = m_manager.lock();
        auto block = manager ? manager->m_taskWillPerformHTTPRedirection.get() : nullptr;
        // The block's answer goes back unchanged, nullopt included. Without a manager or a block,
        // the proposed request is returned as it came. The block gets the request by reference and
        // the move happens only in the other branch, so the two never conflict.
        return block ? block(session, task, response, request) : std::optional(std::move(request));
    }
    void didReceiveChallenge(net::URLSession& session, net::URLSessionTask& task, net::AuthenticationChallenge& challenge) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return challenge.performDefaultHandling();
        // Asked before the method is looked at, so the block sees challenges of any kind, not only
        // those about server trust.
        if (auto block = manager->m_taskDidReceiveChallenge.get())
            return block(session, task, challenge);
        // The policy can judge only a server's trust, so password and other challenges go to
        // default handling. Wrapping the method in a string_view makes this compare the text and
        // not an address.
        if (std::string_view(challenge.authenticationMethod()) != net::AuthenticationChallenge::kServerTrustMethod)
            return challenge.performDefaultHandling();
        // Reached when the session-level callback left a trust challenge.
        if (auto policy = manager->securityPolicy(); policy && policy->evaluateServerTrust(challenge.serverTrust(), challenge.host()))
            challenge.useCredentialForTrust();
        else
            challenge.cancel();
    }
    void didSendBodyData(net::URLSession& session, net::URLSessionTask& task, std::int64_t sent, std::int64_t total,
                         std::int64_t expected) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        // Replaced before anyone is told, so the delegate and the block see the same size. With an
        // unknown size and a "Content-Length" of "2048", both get 2048.
        expected = expectedUploadSize(task, expected);
        // The delegate gets the running total, not the size of the latest piece, so its progress
        // is set rather than added up and a missed call does no lasting harm to the count.
        if (auto delegate = manager->delegateForTask(task))
            delegate->didTransfer(total, expected);
        if (auto block = manager->m_taskDidSendBodyData.get())
            block(session, task, sent, total, expected);
    }
    ResponseDisposition didReceiveResponse(net::URLSession& session, net::URLSessionTask& task,
                                           const net::HTTPURLResponse& response) override
    {
        auto manager = m_manager.lock();
        auto block = manager ? manager->m_dataTaskDidReceiveResponse.get() : nullptr;
        // Without a manager or a block the transfer is allowed to go on, so setting no block never
        // stops a task.
        return block ? block(session, task, response) : ResponseDisposition::Allow;
    }
    void didBecomeDownloadTask(net::URLSession& session, net::URLSessionTask& dataTask, net::URLSessionTask& downloadTask) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        if (auto delegate = manager->delegateForTask(dataTask)) {
            // The local pointer keeps the delegate alive between the two calls. Removing first
            // means that a later completion of the data task finds no delegate and cannot run the
            // completion handler early; the handler now waits for the download task, which is
            // filed under its own identifier and gets its own state observer.
            manager->removeDelegateForTask(dataTask);
            manager->setDelegate(std::move(delegate), downloadTask.shared_from_this());
        }
        if (auto block = manager->m_dataTaskDidBecomeDownloadTask.get())
            block(session, dataTask, downloadTask);
    }
    void didReceiveData(net::URLSession& session, net::URLSessionTask& task, std::span<const std::uint8_t> data) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        // The task's delegate takes in the bytes before the manager-wide block sees them. The
        // block only watches: it cannot keep the data from the delegate.
        if (auto delegate = manager->delegateForTask(task))
            delegate->didReceiveData(data);
        if (auto block = manager->m_dataTaskDidReceiveData.get())
            block(session, task, data);
    }
    std::optional<net::CachedURLResponse> willCacheResponse(
        net::URLSession& session, net::URLSessionTask& task, const net::CachedURLResponse& proposed) override
    {
        auto manager = m_manager.lock();
        auto block = manager ? manager->m_dataTaskWillCacheResponse.get() : nullptr;
        // The block may return another response or nullopt, and either is passed on as it is. With
        // no block the proposed response is kept.
        if (block)
            return block(session, task, proposed);
        return proposed;
    }
    void didWriteData(net::URLSession& session, net::URLSessionTask& task, std::int64_t written, std::int64_t total,
                      std::int64_t expected) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        if (auto delegate = manager->delegateForTask(task))
            delegate->didTransfer(total, expected);
        if (auto block = manager->m_downloadTaskDidWriteData.get())
            block(session, task, written, total, expected);
    }
    void didResumeAtOffset(net::URLSession& session, net::URLSessionTask& task, std::int64_t offset, std::int64_t expected) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        // Bytes from the earlier attempt count as already transferred: resuming at 4096 of 10000
        // reports (4096, 10000), so progress does not start again from zero.
        if (auto delegate = manager->delegateForTask(task))
            delegate->didTransfer(offset, expected);
        if (auto block = manager->m_downloadTaskDidResume.get())
            block(session, task, offset, expected);
    }
    void didFinishDownloadingTo(net::URLSession& session, net::URLSessionTask& task, const std::string& location) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        // The manager-wide destination, when it names one, decides alone.
        if (auto block = manager->m_downloadTaskDidFinishDownloading.get()) {
            // If the block returns nullopt, control falls through to the task's delegate, which
            // was given a destination of its own when the task was made.
            if (auto destination = block(session, task, location)) {
                // The early return keeps the delegate from being told about the file, so its own
                // destination is not asked about a file that has already been dealt with. The
                // completion handler is not lost, as didComplete still reaches the delegate
                // separately.
                QLURLSessionManagerTaskDelegate::moveFile(task.shared_from_this(), location, *destination);
                return;
            }
        }
        if (auto delegate = manager->delegateForTask(task))
            delegate->didFinishDownloading(task.shared_from_this(), location);
    }
    void didComplete(net::URLSession& session, net::URLSessionTask& task, const ns::Error* error) override
    {
        if (auto manager = m_manager.lock())
            manager->didComplete(session, task, error);
    }

private:
    // Locked afresh in each callback and held until that callback returns, so the manager cannot
    // go away while one of its blocks runs. If the caller lets go in the meantime, the callback
    // holds the last reference and the manager's destructor runs on the callback's thread.
    std::weak_ptr<QLURLSessionManager> m_manager;
};

// Leaves m_session null on purpose: weak_from_this() is empty until a shared_ptr owns the object,
// so the session has to be started afterwards. Without a configuration the default one is used.
// Replies are read as JSON and servers judged by the default policy until other objects are set.
QLURLSessionManager::QLURLSessionManager(std::optional<net::URLSessionConfiguration> configuration)
    : m_sessionConfiguration(configuration.value_or(net::URLSessionConfiguration::defaultSessionConfiguration()))
    , m_responseSerializer(QLJSONResponseSerializer::serializer())
    , m_securityPolicy(QLSecurityPolicy::defaultPolicy())
    , m_reachabilityManager(QLNetworkReachabilityManager::sharedManager())
{
}

// Invalidating also makes the session release its delegate. The null check covers a manager
// destroyed before its session was started.
QLURLSessionManager::~QLURLSessionManager()
{
    // An abandoned manager ends its tasks rather than leaving them running.
    if (m_session)
        m_session->invalidateAndCancel();
}

std::shared_ptr<QLURLSessionManager> QLURLSessionManager::create(std::optional<net::URLSessionConfiguration> configuration)
{
    // The shared_ptr has to exist before startSession takes a weak pointer from it. If the
    // constructor started the session instead, SessionDelegate would hold an empty pointer and
    // each callback would act as though the manager were gone.
    std::shared_ptr<QLURLSessionManager> manager(new QLURLSessionManager(std::move(configuration)));
    manager->startSession();
    return manager;
}

// A new session has no tasks yet, so there are none to adopt.
void QLURLSessionManager::startSession()
{
    // Managers share the library's one network thread with the connection operations instead of
    // each starting a thread.
    m_session = net::URLSession::create(std::make_shared<SessionDelegate>(weak_from_this()),
                                        QLURLConnectionOperation::networkRequestThread(), m_sessionConfiguration);
}

bool QLURLSessionManager::attemptsToRecreateUploadTasksForBackgroundSessions() const
{
    // Read only by the upload method that takes a file, and of effect there only when the session
    // configuration has an identifier.
    return m_attemptsToRecreateUploadTasksForBackgroundSessions.get();
}

void QLURLSessionManager::setAttemptsToRecreateUploadTasksForBackgroundSessions(bool attempts)
{
    m_attemptsToRecreateUploadTasksForBackgroundSessions.set(attempts);
}

// ---- the task-to-delegate map -------------------------------------------------------

std::shared_ptr<QLURLSessionManagerTaskDelegate> QLURLSessionManager::delegateForTask(const net::URLSessionTask& task) const
{
    // Returns an owning copy, so a delegate stays valid even if another thread removes its entry
    // right afterwards. The lock ends with this function; callers use the delegate without holding
    // it, so a delegate that calls back into the manager cannot deadlock on m_lock. Unknown and
    // already completed tasks give null.
    std::lock_guard lock(m_lock);
    auto found = m_mutableTaskDelegatesKeyedByTaskIdentifier.find(task.taskIdentifier());
    return found == m_mutableTaskDelegatesKeyedByTaskIdentifier.end() ? nullptr : found->second;
}

// Watches the task's state: running posts the resume notification, suspended
// the suspend one, on the main queue; a repeated value posts nothing.
void QLURLSessionManager::setDelegate(std::shared_ptr<QLURLSessionManagerTaskDelegate> delegate, const TaskPtr& task)
{
    // The task stores the observer, so capturing the task strongly would make it own itself and
    // never be freed.
    std::weak_ptr<net::URLSessionTask> weakTask = task;
    task->setStateObserver([weakTask](net::URLSessionTask&, net::URLSessionTask::State oldState, net::URLSessionTask::State newState) {
        if (oldState == newState)
            return;
        // States other than running and suspended give a null name and post nothing; completion is
        // reported through didComplete instead.
        const char* name = newState == net::URLSessionTask::Running ? QLURLSessionTaskNotifications::kTaskDidResumeNotification
                         : newState == net::URLSessionTask::Suspended ? QLURLSessionTaskNotifications::kTaskDidSuspendNotification
                                                                       : nullptr;
        // This strong reference travels into the main queue's block and keeps the task alive until
        // the notification has been posted.
        auto task = weakTask.lock();
        if (!name || !task)
            return;
        gcd::Queue::main()->async([task, name] {
            // The notification centre gets a bare pointer to this wrapper, which lives only until
            // the block ends. An observer that needs the task for longer has to keep more than
            // that pointer.
            auto object = std::make_shared<QLURLSessionTaskNotifications::SessionTask>(task);
            ns::NotificationCenter::defaultCenter().post(name, object.get());
        });
    });
    // Taken only after the observer is installed, so the manager's lock is not held while calling
    // into the task. An existing entry under the same identifier is replaced.
    std::lock_guard lock(m_lock);
    m_mutableTaskDelegatesKeyedByTaskIdentifier[task->taskIdentifier()] = std::move(delegate);
}

void QLURLSessionManager::removeDelegateForTask(net::URLSessionTask& task)
{
    // Detached before the entry goes, so later state changes of this task post nothing. Erasing an
    // identifier that is not in the map does nothing.
    task.setStateObserver(nullptr);
    std::lock_guard lock(m_lock);
    m_mutableTaskDelegatesKeyedByTaskIdentifier.erase(task.taskIdentifier());
}

void QLURLSessionManager::removeAllDelegates()
{
    // Clears only the map. It holds identifiers and delegates, not tasks, so it cannot reach the
    // state observers; didBecomeInvalid detaches those first through the session's own task lists.
    std::lock_guard lock(m_lock);
    m_mutableTaskDelegatesKeyedByTaskIdentifier.clear();
}

void QLURLSessionManager::addDelegateForDataTask(const TaskPtr& task, CompletionHandler completionHandler)
{
    // The delegate gets a weak pointer back to the manager. A strong one would form a cycle
    // through the map and keep an abandoned manager, with its session, alive.
    setDelegate(std::make_shared<QLURLSessionManagerTaskDelegate>(weak_from_this(), std::move(completionHandler)), task);
}

// The progress counts the bytes to send (unknown: -1); pausing it suspends
// the task and cancelling it cancels the task.
void QLURLSessionManager::addDelegateForUploadTask(const TaskPtr& task, ProgressPtr* progress, CompletionHandler completionHandler)
{
    // The task may not know its size yet, as with a streamed body. A "Content-Length" of "5000"
    // then gives a total of 5000, and without a usable header the total stays -1.
    auto uploadProgress = std::make_shared<ns::Progress>(expectedUploadSize(*task, task->countOfBytesExpectedToSend()));
    std::weak_ptr<net::URLSessionTask> weakTask = task;
    uploadProgress->setPausable(true);
    // The caller may keep the progress long after the upload. Holding the task weakly keeps the
    // progress from prolonging its life, and pausing or cancelling a task that is gone does
    // nothing.
    uploadProgress->setPausingHandler([weakTask] {
        if (auto task = weakTask.lock())
            task->suspend();
    });
    uploadProgress->setCancellable(true);
    uploadProgress->setCancellationHandler([weakTask] {
        if (auto task = weakTask.lock())
            task->cancel();
    });
    // The caller may pass null to decline the progress. The copy has to be made here, because the
    // call below moves uploadProgress away and leaves it empty.
    if (progress)
        *progress = uploadProgress;
    setDelegate(std::make_shared<QLURLSessionManagerTaskDelegate>(weak_from_this(), std::move(completionHandler), nullptr,
                                                                  std::move(uploadProgress)),
                task);
}

// Without a destination block the file stays where the session put it.
void QLURLSessionManager::addDelegateForDownloadTask(const TaskPtr& task, ProgressPtr* progress, Destination destination,
                                                     CompletionHandler completionHandler)
{
    // Filling in a block that returns the file's present location means the delegate is always
    // given a callable destination here.
    if (!destination)
        destination = [](const std::string& location, const std::optional<net::HTTPURLResponse>&) { return location; };
    auto delegate = std::make_shared<QLURLSessionManagerTaskDelegate>(weak_from_this(), std::move(completionHandler),
                                                                      std::move(destination));
    // Read before the delegate is moved into the map on the next step; afterwards this local
    // pointer is null.
    if (progress)
        *progress = delegate->progress();
    setDelegate(std::move(delegate), task);
}

// ---- tasks --------------------------------------------------------------------------

QLURLSessionManager::TaskPtr QLURLSessionManager::dataTaskWithRequest(const net::URLRequest& request, CompletionHandler completionHandler)
{
    // The session may return no task. Null is then passed on and the completion handler is dropped
    // without being called, so callers have to check the result. The other task methods follow the
    // same rule.
    TaskPtr task = m_session->dataTaskWithRequest(request);
    if (task)
        addDelegateForDataTask(task, std::move(completionHandler));
    return task;
}

QLURLSessionManager::TaskPtr QLURLSessionManager::uploadTaskWithRequest(const net::URLRequest& request,
                                                                       const std::filesystem::path& fromFile,
                                                                       ProgressPtr* progress, CompletionHandler completionHandler)
{
    TaskPtr task = m_session->uploadTaskWithRequest(request, fromFile);
    // A background session may refuse at first; ask again a few times.
    if (!task && attemptsToRecreateUploadTasksForBackgroundSessions() && m_sessionConfiguration.identifier()) {
        // Up to three further requests, four in all with the first, stopping at the first task
        // received. Only a configuration with an identifier, which marks a background session,
        // gets here, and only when the setting allows it; otherwise the first refusal stands.
        for (int attempt = 0; attempt < 3 && !task; ++attempt)
            task = m_session->uploadTaskWithRequest(request, fromFile);
    }
    if (task)
        addDelegateForUploadTask(task, progress, std::move(completionHandler));
    return task;
}

QLURLSessionManager::TaskPtr QLURLSessionManager::uploadTaskWithRequest(const net::URLRequest& request, const ns::Data& fromData,
                                                                       ProgressPtr* progress, CompletionHandler completionHandler)
{
    // A body held in memory is asked for once; the repeated attempts apply only to uploads from a
    // file.
    TaskPtr task = m_session->uploadTaskWithRequest(request, fromData);
    if (task)
        addDelegateForUploadTask(task, progress, std::move(completionHandler));
    return task;
}

QLURLSessionManager::TaskPtr QLURLSessionManager::uploadTaskWithStreamedRequest(const net::URLRequest& request,
                                                                               ProgressPtr* progress,
                                                                               CompletionHandler completionHandler)
{
    // The body comes from the request's stream. If the session needs it again,
    // SessionDelegate::needNewBodyStream supplies a new one, which without a block works only for
    // multipart bodies.
    TaskPtr task = m_session->uploadTaskWithStreamedRequest(request);
    if (task)
        addDelegateForUploadTask(task, progress, std::move(completionHandler));
    return task;
}

QLURLSessionManager::TaskPtr QLURLSessionManager::downloadTaskWithRequest(const net::URLRequest& request, ProgressPtr* progress,
                                                                         Destination destination, CompletionHandler completionHandler)
{
    TaskPtr task = m_session->downloadTaskWithRequest(request);
    if (task)
        addDelegateForDownloadTask(task, progress, std::move(destination), std::move(completionHandler));
    return task;
}

QLURLSessionManager::TaskPtr QLURLSessionManager::downloadTaskWithResumeData(const ns::Data& resumeData, ProgressPtr* progress,
                                                                            Destination destination,
                                                                            CompletionHandler completionHandler)
{
    // There is no request to pass, since the resume data stands in for it. The bytes already
    // received reach the progress through SessionDelegate::didResumeAtOffset.
    TaskPtr task = m_session->downloadTaskWithResumeData(resumeData);
    if (task)
        addDelegateForDownloadTask(task, progress, std::move(destination), std::move(completionHandler));
    return task;
}

QLURLSessionManager::ProgressPtr QLURLSessionManager::uploadProgressForTask(const net::URLSessionTask& task) const
{
    // Gives null once the task has completed, as its delegate has then left the map. A caller that
    // wants the progress for longer should keep the pointer it got earlier.
    auto delegate = delegateForTask(task);
    return delegate ? delegate->progress() : nullptr;
}

QLURLSessionManager::ProgressPtr QLURLSessionManager::downloadProgressForTask(const net::URLSessionTask& task) const
{
    // Uploads and downloads share one map and a delegate has a single progress, so one lookup
    // serves both. Neither method checks the kind of task.
    return uploadProgressForTask(task);
}

std::vector<QLURLSessionManager::TaskPtr> QLURLSessionManager::tasks() const
{
    // Taken once, so all three lists come from the same call. The result holds data tasks first,
    // then uploads, then downloads.
    auto lists = m_session->tasks();
    std::vector<TaskPtr> all = lists.dataTasks;
    all.insert(all.end(), lists.uploadTasks.begin(), lists.uploadTasks.end());
    all.insert(all.end(), lists.downloadTasks.begin(), lists.downloadTasks.end());
    return all;
}

std::vector<QLURLSessionManager::TaskPtr> QLURLSessionManager::dataTasks() const
{
    return m_session->tasks().dataTasks;
}

std::vector<QLURLSessionManager::TaskPtr> QLURLSessionManager::uploadTasks() const
{
    return m_session->tasks().uploadTasks;
}

std::vector<QLURLSessionManager::TaskPtr> QLURLSessionManager::downloadTasks() const
{
    return m_session->tasks().downloadTasks;
}

void QLURLSessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks)
{
    // True cuts running tasks off; false lets them finish before the session closes. Nothing here
    // starts another session for this manager afterwards; copy() gives a new manager with a fresh
    // session and the same configuration.
    if (cancelPendingTasks)
        m_session->invalidateAndCancel();
    else
        m_session->finishTasksAndInvalidate();
}

void QLURLSessionManager::didBecomeInvalid(net::URLSession& session, const ns::Error* error)
{
    // Runs first, while the delegates are still in the map, so the block can still look up the
    // progress of a task.
    if (auto block = m_sessionDidBecomeInvalid.get())
        block(session, error);
    // The tasks have to come from the session, because the map knows only their identifiers.
    // Detaching the observers stops resume and suspend notifications from a session that is
    // finished.
    auto lists = session.tasks();
    for (const auto* list : { &lists.dataTasks, &lists.uploadTasks, &lists.downloadTasks })
        for (const auto& task : *list)
            task->setStateObserver(nullptr);
    // The captured pointer keeps the session alive until the main queue gets to this block, even
    // if the manager is gone by then. Since posting is asynchronous, observers may run after the
    // map has been cleared.
    gcd::Queue::main()->async([session = session.shared_from_this()] {
        ns::NotificationCenter::defaultCenter().post(kDidInvalidateNotification, session.get());
    });
    removeAllDelegates();
}

void QLURLSessionManager::didComplete(net::URLSession& session, net::URLSessionTask& task, const ns::Error* error)
{
    if (auto delegate = delegateForTask(task)) {
        // The delegate is told before its entry is removed, and the local pointer keeps it alive
        // through both steps. The manager-wide block below runs last, so inside it
        // uploadProgressForTask already returns null for this task.
        delegate->didComplete(task.shared_from_this(), error);
        removeDelegateForTask(task);
    }
    if (auto block = m_taskDidComplete.get())
        block(session, task, error);
}

// ---- settings -----------------------------------------------------------------------

std::shared_ptr<QLURLResponseSerialization> QLURLSessionManager::responseSerializer() const
{
    // Hands out an owning pointer, so a serializer in use survives being replaced by the setter
    // below.
    return m_responseSerializer.get();
}

void QLURLSessionManager::setResponseSerializer(std::shared_ptr<QLURLResponseSerialization> serializer)
{
    m_responseSerializer.set(std::move(serializer));
}

std::shared_ptr<QLSecurityPolicy> QLURLSessionManager::securityPolicy() const
{
    return m_securityPolicy.get();
}

void QLURLSessionManager::setSecurityPolicy(std::shared_ptr<QLSecurityPolicy> policy)
{
    // Applies to challenges judged from now on. With a null policy, a trust challenge that no
    // block takes is cancelled, so clearing the policy refuses servers rather than accepting them.
    m_securityPolicy.set(std::move(policy));
}

std::shared_ptr<QLNetworkReachabilityManager> QLURLSessionManager::reachabilityManager() const
{
    return m_reachabilityManager.get();
}

void QLURLSessionManager::setReachabilityManager(std::shared_ptr<QLNetworkReachabilityManager> manager)
{
    m_reachabilityManager.set(std::move(manager));
}

void QLURLSessionManager::setCompletionQueue(std::shared_ptr<gcd::Queue> queue)
{
    m_completionQueue.set(std::move(queue));
}

void QLURLSessionManager::setCompletionGroup(std::shared_ptr<gcd::Group> group)
{
    m_completionGroup.set(std::move(group));
}

std::shared_ptr<gcd::Queue> QLURLSessionManager::completionQueue() const
{
    return m_completionQueue.get();
}

std::shared_ptr<gcd::Group> QLURLSessionManager::completionGroup() const
{
    return m_completionGroup.get();
}

// ---- block setters ------------------------------------------------------------------

void QLURLSessionManager::setSessionDidBecomeInvalidBlock(std::function<void(net::URLSession&, const ns::Error*)> block)
{
    // As with the other blocks here that SessionDelegate calls, the caller of a block works on its
    // own copy, so replacing one while it runs does not destroy it. Setting an empty function
    // brings back the behaviour without a block.
    m_sessionDidBecomeInvalid.set(std::move(block));
}

void QLURLSessionManager::setSessionDidReceiveAuthenticationChallengeBlock(
    std::function<void(net::URLSession&, net::AuthenticationChallenge&)> block)
{
    // Once set, this block and not the security policy decides on session-level trust challenges.
    m_sessionDidReceiveChallenge.set(std::move(block));
}

void QLURLSessionManager::setTaskNeedNewBodyStreamBlock(
    std::function<std::shared_ptr<net::InputStream>(net::URLSession&, net::URLSessionTask&)> block)
{
    m_taskNeedNewBodyStream.set(std::move(block));
}

void QLURLSessionManager::setTaskWillPerformHTTPRedirectionBlock(std::function<std::optional<net::URLRequest>(
    net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&, const net::URLRequest&)> block)
{
    m_taskWillPerformHTTPRedirection.set(std::move(block));
}

void QLURLSessionManager::setTaskDidReceiveAuthenticationChallengeBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, net::AuthenticationChallenge&)> block)
{
    m_taskDidReceiveChallenge.set(std::move(block));
}

void QLURLSessionManager::setTaskDidSendBodyDataBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t, std::int64_t)> block)
{
    m_taskDidSendBodyData.set(std::move(block));
}

void QLURLSessionManager::setTaskDidCompleteBlock(std::function<void(net::URLSession&, net::URLSessionTask&, const ns::Error*)> block)
{
    m_taskDidComplete.set(std::move(block));
}

void QLURLSessionManager::setDataTaskDidReceiveResponseBlock(
    std::function<ResponseDisposition(net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&)> block)
{
    m_dataTaskDidReceiveResponse.set(std::move(block));
}

void QLURLSessionManager::setDataTaskDidBecomeDownloadTaskBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, net::URLSessionTask&)> block)
{
    m_dataTaskDidBecomeDownloadTask.set(std::move(block));
}

void QLURLSessionManager::setDataTaskWillCacheResponseBlock(
    std::function<std::optional<CachedResponse>(net::URLSession&, net::URLSessionTask&, const CachedResponse&)> block)
{
    m_dataTaskWillCacheResponse.set(std::move(block));
}

void QLURLSessionManager::setDidFinishEventsForBackgroundURLSessionBlock(std::function<void(net::URLSession&)> block)
{
    m_didFinishEventsForBackgroundURLSession.set(std::move(block));
}

void QLURLSessionManager::setDataTaskDidReceiveDataBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, std::span<const std::uint8_t>)> block)
{
    m_dataTaskDidReceiveData.set(std::move(block));
}

void QLURLSessionManager::setDownloadTaskDidFinishDownloadingBlock(
    std::function<std::optional<std::string>(net::URLSession&, net::URLSessionTask&, const std::string&)> block)
{
    // The block returns the path the file should go to, or nullopt to leave the choice to the
    // task's own destination.
    m_downloadTaskDidFinishDownloading.set(std::move(block));
}

void QLURLSessionManager::setDownloadTaskDidWriteDataBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t, std::int64_t)> block)
{
    m_downloadTaskDidWriteData.set(std::move(block));
}

void QLURLSessionManager::setDownloadTaskDidResumeBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t)> block)
{
    m_downloadTaskDidResume.set(std::move(block));
}

// ---- description, archiving and copying ---------------------------------------------

std::string QLURLSessionManager::sessionDescription() const
{
    char text[64];
    // snprintf cuts the text off at the buffer's size, so an unusually long pointer form would be
    // shortened and not overrun it.
    std::snprintf(text, sizeof text, "<URLSession: %p>", static_cast<const void*>(m_session.get()));
    return text;
}

std::string QLURLSessionManager::operationQueueDescription() const
{
    char text[64];
    // Checked because loop() can be asked only of an existing session; without one a null pointer
    // is printed.
    std::snprintf(text, sizeof text, "<RunLoop: %p>", m_session ? static_cast<const void*>(&m_session->loop()) : nullptr);
    return text;
}

std::string QLURLSessionManager::description() const
{
    char pointer[32];
    // The pointer is turned into text first because the format below takes it through "%@", like
    // its other arguments.
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<%@: %@, session: %@, operationQueue: %@>", codingClassName(), pointer, sessionDescription(),
                      operationQueueDescription());
}

void QLURLSessionManager::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // Only the configuration is archived. Blocks, serializer, policy, completion queue and running
    // tasks are not, so an unarchived manager starts with the constructor's defaults.
    coder.encodeObject(m_sessionConfiguration, "sessionConfiguration");
}

std::shared_ptr<QLURLSessionManager> QLURLSessionManager::initWithCoder(ns::KeyedUnarchiver& coder)
{
    // A configuration that is merely absent leads to a manager with the default one; only a coder
    // that has failed gives null.
    auto configuration = coder.decodeObjectOfClass<net::URLSessionConfiguration>("sessionConfiguration");
    if (coder.failed())
        return nullptr;
    return create(configuration ? std::optional(*configuration) : std::nullopt);
}

std::shared_ptr<QLURLSessionManager> QLURLSessionManager::copy() const
{
    // The copy gets its own session with no tasks. Blocks and any serializer, policy or
    // reachability manager set on this one are not carried over and have to be set again.
    return create(m_sessionConfiguration);
}
