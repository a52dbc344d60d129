#pragma once
// What the session manager tests share: a wait on the main run loop, and a
// log of the task notifications for the tasks of one server.

#include "AFLib/libs/http/QLURLSessionTaskNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URL.h"
#include "tests/fakes/FakeHttpServer.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using fakes::FakeHttpServer;

bool runUntil(const std::function<bool()>& done, double timeout = 20) { return ns::RunLoop::main().runUntil(done, timeout); }

// Records the task notifications for the tasks of one server (late ones of
// an earlier test stay out), with the main-thread check.
struct NotificationLog {
    struct Entry {
        std::string name;
        std::string path;
        ns::Value userInfo;
        bool onMain;
    };
    explicit NotificationLog(const FakeHttpServer& server)
    {
        std::string origin = server.url("/");
        for (const char* name : { QLURLSessionTaskNotifications::kTaskDidResumeNotification,
                                  QLURLSessionTaskNotifications::kTaskDidSuspendNotification,
                                  QLURLSessionTaskNotifications::kTaskDidCompleteNotification })
            tokens.push_back(ns::NotificationCenter::defaultCenter().addObserver(name, nullptr,
                [this, origin](const ns::Notification& n) {
                    auto* task = static_cast<const QLURLSessionTaskNotifications::Task*>(n.object);
                    if (!task->originalRequest().url() || !task->originalRequest().url()->absoluteString().starts_with(origin))
                        return;
                    entries.push_back({ n.name, task->originalRequest().url()->path(), n.userInfo, ns::RunLoop::isMainThread() });
                }));
    }
    ~NotificationLog()
    {
        for (const auto& token : tokens)
            ns::NotificationCenter::defaultCenter().removeObserver(token);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name);
        return out;
    }
    std::vector<Entry> entries;
    std::vector<ns::ObserverToken> tokens;
};

}  // namespace
