#pragma once
// The names of the session manager's task notifications, which the network
// activity indicator counts beside the operations' own. The object of each
// is the task, posted as a pointer to QLURLSessionTaskNotifications::Task
// so that observers can ask for its request.

#include "platform/net/URLRequest.h"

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
};
