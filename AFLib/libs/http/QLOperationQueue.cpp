#include "AFLib/libs/http/QLOperationQueue.h"

#include "platform/foundation/Format.h"

#include <cstdio>

void QLOperationQueue::addOperation(std::shared_ptr<QLURLConnectionOperation> operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_operations, [](const auto& weak) {
            auto queued = weak.lock();
            return !queued || queued->isFinished();
        });
        m_operations.push_back(operation);
    }
    operation->start();
}

std::vector<std::shared_ptr<QLURLConnectionOperation>> QLOperationQueue::operations() const
{
    std::vector<std::shared_ptr<QLURLConnectionOperation>> running;
    std::lock_guard lock(m_mutex);
    for (const auto& weak : m_operations) {
        if (auto queued = weak.lock(); queued && !queued->isFinished())
            running.push_back(std::move(queued));
    }
    return running;
}

std::string QLOperationQueue::description() const
{
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<QLOperationQueue: %@>{operations = %lu}", pointer, operations().size());
}
