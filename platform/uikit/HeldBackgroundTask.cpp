/*
 * Holds one background task behind a shared token. The expiration closure keeps that token, not
 * the holder, so expiry and an explicit end() work on the same identifier even after the holder is
 * gone.
 */
#include "platform/uikit/HeldBackgroundTask.h"

#include "platform/net/Operation.h"

#include <utility>

namespace ui {

HeldBackgroundTask::HeldBackgroundTask()
    : m_token(std::make_shared<Token>())
{
}

bool HeldBackgroundTask::begin(std::function<void()> wrapUp)
{
    std::lock_guard lock(m_token->mutex);
    if (m_token->identifier != kBackgroundTaskInvalid)
        return false;
    m_token->identifier = Application::shared().beginBackgroundTask([token = m_token, wrapUp = std::move(wrapUp)] {
        if (wrapUp)
            wrapUp();
        token->end();
    });
    return true;
}

bool HeldBackgroundTask::beginCancelling(std::weak_ptr<net::Operation> operation, std::function<void()> handler)
{
    return begin([operation = std::move(operation), handler = std::move(handler)] {
        if (handler)
            handler();
        // The weak pointer is locked only at expiry, after the handler, so an operation already
        // destroyed is skipped.
        if (auto alive = operation.lock())
            alive->cancel();
    });
}

void HeldBackgroundTask::end() { m_token->end(); }

BackgroundTaskIdentifier HeldBackgroundTask::identifier() const
{
    std::lock_guard lock(m_token->mutex);
    return m_token->identifier;
}

void HeldBackgroundTask::Token::end()
{
    BackgroundTaskIdentifier ending;
    {
        std::lock_guard lock(mutex);
        // Taking and clearing the identifier in one locked step means that, of two racing callers,
        // only one ends the task.
        ending = std::exchange(identifier, kBackgroundTaskInvalid);
    }
    if (ending != kBackgroundTaskInvalid)
        Application::shared().endBackgroundTask(ending);
}

}  // namespace ui
