#pragma once
// At most one background task that an object holds at a time (an upload,
// a save, an HTTP operation asked to run as one). When the allowance runs
// out the task's wrap-up runs on the main queue and the task ends. The
// holder does not end it when it goes: an owner that must end its task when
// disposed calls end(). Thread-safe.

#include "platform/uikit/Application.h"

#include <functional>
#include <memory>
#include <mutex>

namespace net {
class Operation;
}

namespace ui {

class HeldBackgroundTask {
public:
    HeldBackgroundTask();

    // Begins a task unless one is held; false when one was. `wrapUp` (may
    // be empty) runs at expiry, before the task ends.
    bool begin(std::function<void()> wrapUp);
    // For an operation asked to run as a background task: at expiry the
    // caller's handler (may be empty), then the operation, if it still
    // exists, is cancelled. The task does not keep the operation alive.
    bool beginCancelling(std::weak_ptr<net::Operation> operation, std::function<void()> handler);
    // Ends a held task; nothing when none is held.
    void end();
    // kBackgroundTaskInvalid when none is held.
    BackgroundTaskIdentifier identifier() const;

private:
    struct Token {
        mutable std::mutex mutex;
        BackgroundTaskIdentifier identifier { kBackgroundTaskInvalid };
        void end();
    };
    // Shared with the expiration handler, which may outlive the holder.
    std::shared_ptr<Token> m_token;
};

}  // namespace ui
