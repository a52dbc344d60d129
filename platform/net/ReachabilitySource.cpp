/*
 * Keeps the process-wide source and the observer list that every source shares. Installing and
 * fetching go through one mutex, while each source guards its observers with its own. Adding the
 * first observer starts the watching and removing the last stops it, both under that mutex.
 */
#include "platform/net/ReachabilitySource.h"

#include "platform/net/ReachabilityNetlinkSource.h"

#include <vector>

namespace net {

namespace {

std::mutex& installMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ReachabilitySource>& installed()
{
    static std::shared_ptr<ReachabilitySource> source;
    return source;
}

}  // namespace

std::shared_ptr<ReachabilitySource> ReachabilitySource::shared()
{
    std::lock_guard lock(installMutex());
    if (!installed())
        installed() = std::make_shared<ReachabilityNetlinkSource>();
    return installed();
}

void ReachabilitySource::install(std::shared_ptr<ReachabilitySource> source)
{
    std::lock_guard lock(installMutex());
    installed() = std::move(source);
}

ReachabilitySource::ObserverId ReachabilitySource::addChangeObserver(ChangeHandler handler)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1, so 0 is free to mean "no observer" to a caller.
    ObserverId id = m_nextId++;
    m_observers.emplace(id, std::make_shared<const ChangeHandler>(std::move(handler)));
    if (m_observers.size() == 1)
        startWatching();
    return id;
}

void ReachabilitySource::removeChangeObserver(ObserverId id)
{
    std::lock_guard lock(m_mutex);
    if (m_observers.erase(id) > 0 && m_observers.empty())
        stopWatching();
}

void ReachabilitySource::notifyChange()
{
    // A snapshot, so that observers may come and go while they are called.
    std::vector<std::shared_ptr<const ChangeHandler>> handlers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, handler] : m_observers)
            handlers.push_back(handler);
    }
    // Called without the mutex, so a handler may add or remove observers or take its own locks.
    // One removed after the snapshot can still be called once.
    for (const auto& handler : handlers)
        (*handler)();
}

}  // namespace net
