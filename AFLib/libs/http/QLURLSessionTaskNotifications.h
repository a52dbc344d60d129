#pragma once
// The names of the session manager's task notifications, which the network
// activity indicator counts beside the operations' own. The object of each
// is the task, posted as a pointer to QLURLSessionTaskNotifications::Task
// so that observers can ask for its request.

#include "platform/net/URLRequest.h"

#include <memory>

namespace net {
class URLSessionTask;
}

class QLURLSessionTaskNotifications {
public:
    static constexpr const char* kTaskDidResumeNotification = "com.marrowfen.networking.task.resume";
    static constexpr const char* kTaskDidSuspendNotification = "com.marrowfen.networking.task.suspend";
    static constexpr const char* kTaskDidCompleteNotification = "com.marrowfen.networking.task.complete";

    // What a task notification's object answers.
    class Task {
    public:
        virtual ~Task() = default;
        virtual net::URLRequest originalRequest() const = 0;
    };

    // The object the session manager posts: one of its tasks.
    class SessionTask final : public Task {
    public:
        explicit SessionTask(std::shared_ptr<net::URLSessionTask> task) : m_task(std::move(task)) {}
        net::URLRequest originalRequest() const override;
        const std::shared_ptr<net::URLSessionTask>& task() const { return m_task; }

    private:
        std::shared_ptr<net::URLSessionTask> m_task;
    };
};
