/*
 * Keeps an operation's dependencies and finish observers, both guarded by one mutex. isReady()
 * asks a copied list of dependencies, so no lock is held while they answer. didFinish() sets the
 * flag and takes the observers in one locked step, then calls them unlocked, so they may use this
 * operation again.
 */
#include "platform/net/Operation.h"

#include <algorithm>

namespace net {

bool Operation::isReady() const
{
    for (const auto& dependency : dependencies()) {
        if (!dependency->isFinished())
            return false;
    }
    return true;
}

void Operation::addDependency(std::shared_ptr<Operation> operation)
{
    std::lock_guard lock(m_mutex);
    if (!operation || operation.get() == this || std::ranges::find(m_dependencies, operation) != m_dependencies.end())
        return;
    m_dependencies.push_back(std::move(operation));
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_dependencies, operation);
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

void Operation::whenFinished(std::function<void()> observer)
{
    {
        std::lock_guard lock(m_mutex);
        // Checking and adding under one lock means an observer is either queued before didFinish()
        // takes the list or run here, on the caller's thread.
        if (!m_didFinish) {
            m_finishObservers.push_back(std::move(observer));
            return;
        }
    }
    observer();
}

void Operation::didFinish()
{
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_mutex);
        if (m_didFinish)
            return;
        m_didFinish = true;
        observers.swap(m_finishObservers);
    }
    for (auto& observer : observers)
        observer();
}

}  // namespace net
