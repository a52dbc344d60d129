/*
 * Collects one task's body bytes or downloaded file and turns the task's end into a completion
 * handler call followed by a notification. didReceiveData and didFinishDownloading fill state
 * guarded by m_mutex, and didComplete takes copies of it, so anything they add later is not
 * reported. Without a transport error the body is first serialised on a shared concurrent queue.
 * The handler then runs on the manager's completion queue inside its group, and the notification
 * follows on the main queue.
 */
#include "AFLib/libs/http/QLURLSessionManagerTaskDelegate.h"

#include "AFLib/libs/http/QLURLSessionManager.h"
#include "AFLib/libs/http/QLURLSessionTaskNotifications.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Progress.h"
#include "platform/net/URLSessionTask.h"

#include <filesystem>

namespace {

// One queue serves all delegates; being concurrent, it lets bodies of different tasks be
// serialised at once, so they may finish in another order than they ended.
gcd::QueuePtr processingQueue()
{
    static gcd::QueuePtr queue = gcd::Queue::concurrent("com.marrowfen.networking.session.manager.processing");
    return queue;
}

std::shared_ptr<gcd::Group> sharedCompletionGroup()
{
    static std::shared_ptr<gcd::Group> group = gcd::Group::create();
    return group;
}

// Flattens an error into a plain value, since the notification's user information holds values
// rather than ns::Error objects.
ns::Value errorValue(const ns::Error& error)
{
    ns::Value value = ns::Value::object();
    value["domain"] = error.domain();
    value["code"] = static_cast<double>(error.code());
    value["userInfo"] = error.userInfo();
    return value;
}

}  // namespace

// The manager is held weakly because its map owns the delegates; a strong pointer here would form
// a cycle.
QLURLSessionManagerTaskDelegate::QLURLSessionManagerTaskDelegate(std::weak_ptr<QLURLSessionManager> manager,
                                                                 CompletionHandler completionHandler, Destination destination,
                                                                 std::shared_ptr<ns::Progress> progress)
    : m_manager(std::move(manager))
    , m_completionHandler(std::move(completionHandler))
    , m_destination(std::move(destination))
    , m_progress(progress ? std::move(progress) : std::make_shared<ns::Progress>(0))
{
}

void QLURLSessionManagerTaskDelegate::didTransfer(std::int64_t totalBytes, std::int64_t totalBytesExpected)
{
    // The total goes first so that the new count is measured against the new total.
    m_progress->setTotalUnitCount(totalBytesExpected);
    m_progress->setCompletedUnitCount(totalBytes);
}

std::optional<std::string> QLURLSessionManagerTaskDelegate::downloadFileURL() const
{
    std::lock_guard lock(m_mutex);
    return m_downloadFileURL;
}

void QLURLSessionManagerTaskDelegate::didFinishDownloading(const std::shared_ptr<net::URLSessionTask>& task,
                                                           const std::string& location)
{
    // The destination block runs before the lock is taken, so it may call back into this delegate.
    // An empty answer means no move and no recorded path; didComplete then reports the received
    // bytes instead.
    std::string destination = m_destination ? m_destination(location, task->response()) : location;
    {
        std::lock_guard lock(m_mutex);
        m_downloadFileURL.reset();
        if (!destination.empty())
            m_downloadFileURL = destination;
    }
    if (!destination.empty())
        moveFile(task, location, destination);
}

bool QLURLSessionManagerTaskDelegate::moveFile(const std::shared_ptr<net::URLSessionTask>& task, const std::string& from,
                                               const std::string& to)
{
    std::error_code ec;
    // Without a destination block both paths are equal, and renaming a file to itself succeeds
    // without doing anything.
    std::filesystem::rename(from, to, ec);
    if (!ec)
        return true;
    ns::Value info = ns::Value::object();
    info["NSFilePath"] = from;
    info["NSDestinationFilePath"] = to;
    info[ns::Error::kDescriptionKey] = ec.message();
    gcd::Queue::main()->async([task, info] {
        // The wrapper lives only as long as this block, so an observer that needs the task later
        // must keep the pointer from task(), not the posted object.
        auto object = std::make_shared<QLURLSessionTaskNotifications::SessionTask>(task);
        ns::NotificationCenter::defaultCenter().post(QLURLSessionManager::kDownloadFileManagerErrorNotification, object.get(),
                                                     info);
    });
    return false;
}

void QLURLSessionManagerTaskDelegate::didReceiveData(std::span<const std::uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    m_mutableData.insert(m_mutableData.end(), data.begin(), data.end());
}

ns::Data QLURLSessionManagerTaskDelegate::data() const
{
    std::lock_guard lock(m_mutex);
    return m_mutableData;
}

void QLURLSessionManagerTaskDelegate::didComplete(const std::shared_ptr<net::URLSessionTask>& task, const ns::Error* error)
{
    // If the manager is already gone the caller still gets its answer: unserialised, on the main
    // queue and in the shared group.
    auto manager = m_manager.lock();
    std::shared_ptr<QLURLResponseSerialization> serializer = manager ? manager->responseSerializer() : nullptr;
    gcd::QueuePtr queue = manager ? manager->completionQueue() : nullptr;
    std::shared_ptr<gcd::Group> group = manager ? manager->completionGroup() : nullptr;
    if (!queue)
        queue = gcd::Queue::main();
    if (!group)
        group = sharedCompletionGroup();

    ns::Data data = this->data();
    std::optional<std::string> downloadFileURL = this->downloadFileURL();
    ns::Value userInfo = ns::Value::object();
    // The serializer itself cannot travel in a value: its presence is noted.
    userInfo[QLURLSessionManager::kResponseSerializerKey] = serializer != nullptr;
    if (downloadFileURL)
        userInfo[QLURLSessionManager::kAssetPathKey] = *downloadFileURL;
    else
        userInfo[QLURLSessionManager::kResponseDataKey] = ns::makeData(data);

    CompletionHandler handler = m_completionHandler;
    std::optional<net::HTTPURLResponse> response = task->response();
    // The last stage for both outcomes. It captures copies instead of this, so the delegate may be
    // destroyed before the blocks run. The notification is queued after the handler returns, and
    // is not itself part of the group.
    auto finish = [task, handler, response, queue, group](QLResponseObject object, std::optional<ns::Error> error,
                                                         ns::Value userInfo) {
        group->async(queue, [task, handler, response, object = std::move(object), error, userInfo = std::move(userInfo)] {
            if (handler)
                handler(response, object, error);
            gcd::Queue::main()->async([task, userInfo] {
                auto object = std::make_shared<QLURLSessionTaskNotifications::SessionTask>(task);
                ns::NotificationCenter::defaultCenter().post(QLURLSessionTaskNotifications::kTaskDidCompleteNotification,
                                                             object.get(), userInfo);
            });
        });
    };

    // A transport error skips the serialiser; the partial bytes or file path already in userInfo
    // still reach observers.
    if (error) {
        userInfo[QLURLSessionManager::kErrorKey] = errorValue(*error);
        finish(std::monostate {}, *error, std::move(userInfo));
        return;
    }
    processingQueue()->async([serializer, response, data = std::move(data), userInfo = std::move(userInfo), finish,
                              downloadFileURL]() mutable {
        std::optional<ns::Error> serializationError;
        QLResponseObject object;
        // The serialiser also runs for downloads, so an error it reports is delivered together
        // with the file's path. The response pointer refers to this block's own copy and is valid
        // only during the call.
        if (serializer)
            object = serializer->responseObjectForResponse(response ? &*response : nullptr, data, &serializationError);
        if (downloadFileURL)
            object = ns::Value(*downloadFileURL);  // a download's object is where its file went
        // An object of another kind, such as a parser, cannot be put in a value, so the
        // notification omits it and only the handler receives it.
        if (auto* value = std::get_if<ns::Value>(&object))
            userInfo[QLURLSessionManager::kSerializedResponseKey] = *value;
        else if (auto* bytes = std::get_if<ns::Data>(&object))
            userInfo[QLURLSessionManager::kSerializedResponseKey] = ns::makeData(*bytes);
        if (serializationError)
            userInfo[QLURLSessionManager::kErrorKey] = errorValue(*serializationError);
        finish(std::move(object), std::move(serializationError), std::move(userInfo));
    });
}
