#include "AFLib/libs/http/QLURLSessionManager.h"

#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "AFLib/libs/http/QLSecurityPolicy.h"
#include "AFLib/libs/http/QLURLConnectionOperation.h"
#include "AFLib/libs/http/QLURLSessionTaskNotifications.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/AuthenticationChallenge.h"
#include "platform/net/URLSession.h"

#include <cstdio>
#include <cstdlib>

// The session's delegate; it holds the manager weakly so that the session
// (which keeps its delegate until it is invalid) does not keep the manager.
class QLURLSessionManager::SessionDelegate final : public net::URLSessionDelegate {
public:
    explicit SessionDelegate(std::weak_ptr<QLURLSessionManager> manager) : m_manager(std::move(manager)) {}

    void didBecomeInvalid(net::URLSession& session, const ns::Error*) override
    {
        if (auto manager = m_manager.lock())
            manager->didBecomeInvalid(session);
    }
    std::optional<net::URLRequest> willPerformHTTPRedirection(net::URLSession& session, net::URLSessionTask& task,
                                                              const net::HTTPURLResponse& response, net::URLRequest request) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return request;
        std::unique_lock lock(manager->m_lock);
        auto block = manager->m_taskWillPerformHTTPRedirection;
        lock.unlock();
        return block ? block(session, task, response, request) : std::optional(request);
    }
    void didReceiveChallenge(net::URLSession& session, net::URLSessionTask& task, net::AuthenticationChallenge& challenge) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return challenge.performDefaultHandling();
        std::unique_lock lock(manager->m_lock);
        auto block = manager->m_taskDidReceiveChallenge;
        auto policy = manager->m_securityPolicy;
        lock.unlock();
        if (block)
            return block(session, task, challenge);
        if (std::string_view(challenge.authenticationMethod()) != net::AuthenticationChallenge::kServerTrustMethod)
            return challenge.performDefaultHandling();
        if (policy && policy->evaluateServerTrust(challenge.serverTrust(), challenge.host()))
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
        if (expected == net::URLSessionTask::kTransferSizeUnknown) {
            if (auto length = task.originalRequest().valueForHTTPHeaderField("Content-Length"))
                expected = std::strtoll(length->c_str(), nullptr, 10);
        }
        std::unique_lock lock(manager->m_lock);
        auto block = manager->m_taskDidSendBodyData;
        lock.unlock();
        if (block)
            block(session, task, sent, total, expected);
    }
    void didReceiveResponse(net::URLSession& session, net::URLSessionTask& task, const net::HTTPURLResponse& response) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        std::unique_lock lock(manager->m_lock);
        auto block = manager->m_dataTaskDidReceiveResponse;
        lock.unlock();
        if (block)
            block(session, task, response);
    }
    void didReceiveData(net::URLSession& session, net::URLSessionTask& task, std::span<const std::uint8_t> data) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        if (auto delegate = manager->delegateForTask(task))
            delegate->didReceiveData(data);
        std::unique_lock lock(manager->m_lock);
        auto block = manager->m_dataTaskDidReceiveData;
        lock.unlock();
        if (block)
            block(session, task, data);
    }
    void didFinishDownloadingTo(net::URLSession&, net::URLSessionTask& task, const std::string& location) override
    {
        auto manager = m_manager.lock();
        if (!manager)
            return;
        if (auto delegate = manager->delegateForTask(task))
            delegate->didFinishDownloading(task.shared_from_this(), location);
    }
    void didComplete(net::URLSession& session, net::URLSessionTask& task, const ns::Error* error) override
    {
        if (auto manager = m_manager.lock())
            manager->didComplete(session, task, error);
    }

private:
    std::weak_ptr<QLURLSessionManager> m_manager;
};

QLURLSessionManager::QLURLSessionManager()
    : m_responseSerializer(QLJSONResponseSerializer::serializer())
    , m_securityPolicy(QLSecurityPolicy::defaultPolicy())
{
}

QLURLSessionManager::~QLURLSessionManager()
{
    // An abandoned manager ends its tasks rather than leaving them running.
    if (m_session)
        m_session->invalidateAndCancel();
}

std::shared_ptr<QLURLSessionManager> QLURLSessionManager::create()
{
    std::shared_ptr<QLURLSessionManager> manager(new QLURLSessionManager());
    manager->startSession();
    return manager;
}

void QLURLSessionManager::startSession()
{
    m_session = net::URLSession::create(std::make_shared<SessionDelegate>(weak_from_this()),
                                        QLURLConnectionOperation::networkRequestThread());
}

std::shared_ptr<QLURLSessionManagerTaskDelegate> QLURLSessionManager::delegateForTask(const net::URLSessionTask& task) const
{
    std::lock_guard lock(m_lock);
    auto found = m_mutableTaskDelegatesKeyedByTaskIdentifier.find(task.taskIdentifier());
    return found == m_mutableTaskDelegatesKeyedByTaskIdentifier.end() ? nullptr : found->second;
}

// Watches the task's state: running posts the resume notification, suspended
// the suspend one, on the main queue; a repeated value posts nothing.
void QLURLSessionManager::setDelegate(std::shared_ptr<QLURLSessionManagerTaskDelegate> delegate, const TaskPtr& task)
{
    std::weak_ptr<net::URLSessionTask> weakTask = task;
    task->setStateObserver([weakTask](net::URLSessionTask&, net::URLSessionTask::State oldState, net::URLSessionTask::State newState) {
        if (oldState == newState)
            return;
        const char* name = newState == net::URLSessionTask::Running ? QLURLSessionTaskNotifications::kTaskDidResumeNotification
                         : newState == net::URLSessionTask::Suspended ? QLURLSessionTaskNotifications::kTaskDidSuspendNotification
                                                                       : nullptr;
        auto task = weakTask.lock();
        if (!name || !task)
            return;
        gcd::Queue::main()->async([task, name] {
            auto object = std::make_shared<QLURLSessionTaskNotifications::SessionTask>(task);
            ns::NotificationCenter::defaultCenter().post(name, object.get());
        });
    });
    std::lock_guard lock(m_lock);
    m_mutableTaskDelegatesKeyedByTaskIdentifier[task->taskIdentifier()] = std::move(delegate);
}

void QLURLSessionManager::removeDelegateForTask(net::URLSessionTask& task)
{
    task.setStateObserver(nullptr);
    std::lock_guard lock(m_lock);
    m_mutableTaskDelegatesKeyedByTaskIdentifier.erase(task.taskIdentifier());
}

void QLURLSessionManager::removeAllDelegates()
{
    std::lock_guard lock(m_lock);
    m_mutableTaskDelegatesKeyedByTaskIdentifier.clear();
}

void QLURLSessionManager::addDelegateForDataTask(const TaskPtr& task, CompletionHandler completionHandler)
{
    setDelegate(std::make_shared<QLURLSessionManagerTaskDelegate>(weak_from_this(), std::move(completionHandler)), task);
}

QLURLSessionManager::TaskPtr QLURLSessionManager::dataTaskWithRequest(const net::URLRequest& request, CompletionHandler completionHandler)
{
    TaskPtr task = m_session->dataTaskWithRequest(request);
    if (task)
        addDelegateForDataTask(task, std::move(completionHandler));
    return task;
}

QLURLSessionManager::TaskPtr QLURLSessionManager::uploadTaskWithRequest(const net::URLRequest& request, const ns::Data& bodyData,
                                                                       CompletionHandler completionHandler)
{
    TaskPtr task = m_session->uploadTaskWithRequest(request, bodyData);
    if (task)
        addDelegateForDataTask(task, std::move(completionHandler));
    return task;
}

QLURLSessionManager::TaskPtr QLURLSessionManager::downloadTaskWithRequest(const net::URLRequest& request, Destination destination,
                                                                         CompletionHandler completionHandler)
{
    TaskPtr task = m_session->downloadTaskWithRequest(request);
    if (task)
        setDelegate(std::make_shared<QLURLSessionManagerTaskDelegate>(weak_from_this(), std::move(completionHandler), std::move(destination)), task);
    return task;
}

QLURLSessionManager::TaskPtr QLURLSessionManager::downloadTaskWithResumeData(const ns::Data& resumeData, Destination destination,
                                                                            CompletionHandler completionHandler)
{
    TaskPtr task = m_session->downloadTaskWithResumeData(resumeData);
    if (task)
        setDelegate(std::make_shared<QLURLSessionManagerTaskDelegate>(weak_from_this(), std::move(completionHandler), std::move(destination)), task);
    return task;
}

std::vector<QLURLSessionManager::TaskPtr> QLURLSessionManager::tasks() const
{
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

void QLURLSessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks)
{
    if (cancelPendingTasks)
        m_session->invalidateAndCancel();
    else
        m_session->finishTasksAndInvalidate();
}

void QLURLSessionManager::didBecomeInvalid(net::URLSession& session)
{
    std::unique_lock lock(m_lock);
    auto block = m_sessionDidBecomeInvalid;
    lock.unlock();
    if (block)
        block(session);
    auto lists = session.tasks();
    for (const auto* list : { &lists.dataTasks, &lists.uploadTasks, &lists.downloadTasks })
        for (const auto& task : *list)
            task->setStateObserver(nullptr);
    gcd::Queue::main()->async([session = session.shared_from_this()] {
        ns::NotificationCenter::defaultCenter().post(kDidInvalidateNotification, session.get());
    });
    removeAllDelegates();
}

void QLURLSessionManager::didComplete(net::URLSession& session, net::URLSessionTask& task, const ns::Error* error)
{
    if (auto delegate = delegateForTask(task)) {
        delegate->didComplete(task.shared_from_this(), error);
        removeDelegateForTask(task);
    }
    std::unique_lock lock(m_lock);
    auto block = m_taskDidComplete;
    lock.unlock();
    if (block)
        block(session, task, error);
}

std::shared_ptr<QLURLResponseSerialization> QLURLSessionManager::responseSerializer() const
{
    std::lock_guard lock(m_lock);
    return m_responseSerializer;
}

void QLURLSessionManager::setResponseSerializer(std::shared_ptr<QLURLResponseSerialization> serializer)
{
    std::lock_guard lock(m_lock);
    m_responseSerializer = std::move(serializer);
}

std::shared_ptr<QLSecurityPolicy> QLURLSessionManager::securityPolicy() const
{
    std::lock_guard lock(m_lock);
    return m_securityPolicy;
}

void QLURLSessionManager::setSecurityPolicy(std::shared_ptr<QLSecurityPolicy> policy)
{
    std::lock_guard lock(m_lock);
    m_securityPolicy = std::move(policy);
}

void QLURLSessionManager::setCompletionQueue(std::shared_ptr<gcd::Queue> queue)
{
    std::lock_guard lock(m_lock);
    m_completionQueue = std::move(queue);
}

void QLURLSessionManager::setCompletionGroup(std::shared_ptr<gcd::Group> group)
{
    std::lock_guard lock(m_lock);
    m_completionGroup = std::move(group);
}

std::shared_ptr<gcd::Queue> QLURLSessionManager::completionQueue() const
{
    std::lock_guard lock(m_lock);
    return m_completionQueue;
}

std::shared_ptr<gcd::Group> QLURLSessionManager::completionGroup() const
{
    std::lock_guard lock(m_lock);
    return m_completionGroup;
}

void QLURLSessionManager::setSessionDidBecomeInvalidBlock(std::function<void(net::URLSession&)> block)
{
    std::lock_guard lock(m_lock);
    m_sessionDidBecomeInvalid = std::move(block);
}

void QLURLSessionManager::setTaskWillPerformHTTPRedirectionBlock(std::function<std::optional<net::URLRequest>(
    net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&, const net::URLRequest&)> block)
{
    std::lock_guard lock(m_lock);
    m_taskWillPerformHTTPRedirection = std::move(block);
}

void QLURLSessionManager::setTaskDidReceiveAuthenticationChallengeBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, net::AuthenticationChallenge&)> block)
{
    std::lock_guard lock(m_lock);
    m_taskDidReceiveChallenge = std::move(block);
}

void QLURLSessionManager::setTaskDidSendBodyDataBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, std::int64_t, std::int64_t, std::int64_t)> block)
{
    std::lock_guard lock(m_lock);
    m_taskDidSendBodyData = std::move(block);
}

void QLURLSessionManager::setTaskDidCompleteBlock(std::function<void(net::URLSession&, net::URLSessionTask&, const ns::Error*)> block)
{
    std::lock_guard lock(m_lock);
    m_taskDidComplete = std::move(block);
}

void QLURLSessionManager::setDataTaskDidReceiveResponseBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, const net::HTTPURLResponse&)> block)
{
    std::lock_guard lock(m_lock);
    m_dataTaskDidReceiveResponse = std::move(block);
}

void QLURLSessionManager::setDataTaskDidReceiveDataBlock(
    std::function<void(net::URLSession&, net::URLSessionTask&, std::span<const std::uint8_t>)> block)
{
    std::lock_guard lock(m_lock);
    m_dataTaskDidReceiveData = std::move(block);
}

std::string QLURLSessionManager::description() const
{
    char text[128];
    std::snprintf(text, sizeof text, "<QLURLSessionManager: %p, session: %p>", static_cast<const void*>(this),
                  static_cast<const void*>(m_session.get()));
    return text;
}
