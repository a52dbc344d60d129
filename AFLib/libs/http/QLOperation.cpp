/*
 * Implements an operation's dependencies and its one-time finish signal. Both the dependency list
 * and the observers are guarded by m_mutex, but foreign code, such as observers and the
 * dependencies' own isFinished(), is called with the lock released, so it can call back into this
 * operation.
 */
#include "AFLib/libs/http/QLOperation.h"

#include <algorithm>

bool QLOperation::isReady() const
{
    for (const auto& dependency : dependencies()) {
        if (!dependency->isFinished())
            return false;
    }
    return true;
}

void QLOperation::addDependency(std::shared_ptr<QLOperation> operation)
{
    std::lock_guard lock(m_mutex);
    if (!operation || operation.get() == this || std::ranges::find(m_dependencies, operation) != m_dependencies.end())
        return;
    m_dependencies.push_back(std::move(operation));
}

void QLOperation::removeDependency(const std::shared_ptr<QLOperation>& operation)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_dependencies, operation);
}

std::vector<std::shared_ptr<QLOperation>> QLOperation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

void QLOperation::whenFinished(std::function<void()> observer)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_didFinish) {
            m_finishObservers.push_back(std::move(observer));
            return;
        }
    }
    observer();
}

void QLOperation::didFinish()
{
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_mutex);
        if (m_didFinish)
            return;
        // Setting the flag and taking the list under one lock means an observer registered at the
        // same moment is either in the list or sees the flag and runs at once; none is lost or run
        // twice.
        m_didFinish = true;
        observers.swap(m_finishObservers);
    }
    for (auto& observer : observers)
        observer();
}
