#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ns {

namespace {

struct Entry {
    std::uint64_t id = 0;
    std::string name;              // "" = any
    const void* object = nullptr;  // null = any
    bool owned = false;
    const void* ownerKey = nullptr;
    std::weak_ptr<void> owner;
    NotificationCenter::Block block;
    std::atomic<bool> removed { false };

    bool matches(std::string_view n, const void* sender) const
    {
        return (name.empty() || name == n) && (object == nullptr || object == sender);
    }
};

}  // namespace

struct NotificationCenter::Impl {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;  // registration order
    std::uint64_t nextId = 1;

    // With the lock held. The removed entries are handed back so that the
    // caller drops them after unlocking: a block may own the last reference
    // to an object whose destructor calls back into the centre.
    template <typename Pred>
    std::vector<std::shared_ptr<Entry>> removeIf(Pred pred)
    {
        std::vector<std::shared_ptr<Entry>> removed;
        if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return pred(*e); }))
            return removed;
        std::vector<std::shared_ptr<Entry>> kept;
        for (auto& e : entries) {
            if (pred(*e)) {
                e->removed = true;
                removed.push_back(std::move(e));
            } else {
                kept.push_back(std::move(e));
            }
        }
        entries.swap(kept);
        return removed;
    }

    void add(std::shared_ptr<Entry> e)
    {
        std::lock_guard lock(mutex);
        e->id = nextId++;
        entries.push_back(std::move(e));
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;  // outlives every static observer
    return *center;
}

NotificationCenter::NotificationCenter()
    : m_impl(std::make_unique<Impl>())
{
}

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string_view name, const void* object, Block block)
{
    auto e = std::make_shared<Entry>();
    e->name = name;
    e->object = object;
    e->block = std::move(block);
    m_impl->add(e);
    return ObserverToken(e->id);
}

void NotificationCenter::addOwnedObserver(std::weak_ptr<void> owner, const void* key, std::string_view name,
                                          const void* object, Block block)
{
    auto e = std::make_shared<Entry>();
    e->name = name;
    e->object = object;
    e->owned = true;
    e->ownerKey = key;
    e->owner = std::move(owner);
    e->block = std::move(block);
    m_impl->add(std::move(e));
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    if (!token)
        return;
    std::vector<std::shared_ptr<Entry>> removed;
    std::lock_guard lock(m_impl->mutex);
    removed = m_impl->removeIf([&](const Entry& e) { return e.id == token.m_id; });
}

void NotificationCenter::removeObserver(const void* owner)
{
    if (!owner)
        return;
    std::vector<std::shared_ptr<Entry>> removed;
    std::lock_guard lock(m_impl->mutex);
    removed = m_impl->removeIf([&](const Entry& e) { return e.owned && e.ownerKey == owner; });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name, const void* object)
{
    if (!owner)
        return;
    std::vector<std::shared_ptr<Entry>> removed;
    std::lock_guard lock(m_impl->mutex);
    removed = m_impl->removeIf([&](const Entry& e) {
        return e.owned && e.ownerKey == owner && (name.empty() || e.name == name)
            && (object == nullptr || e.object == object);
    });
}

void NotificationCenter::post(std::string_view name, const void* object, Value userInfo)
{
    post(Notification { std::string(name), object, std::move(userInfo) });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Entry>> targets;
    std::vector<std::shared_ptr<Entry>> expired;
    {
        std::lock_guard lock(m_impl->mutex);
        // An owner that went away is forgotten here; its key may be reused
        // by a new object, which must not inherit its registrations.
        expired = m_impl->removeIf([](const Entry& e) { return e.owned && e.owner.expired(); });
        for (const auto& e : m_impl->entries)
            if (e->matches(notification.name, notification.object))
                targets.push_back(e);
    }
    for (const auto& e : targets) {
        if (e->removed)
            continue;  // removed by an earlier observer of this delivery
        e->block(notification);
    }
}

std::size_t NotificationCenter::observerCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return static_cast<std::size_t>(std::count_if(m_impl->entries.begin(), m_impl->entries.end(),
                                                  [](const auto& e) { return !e->owned || !e->owner.expired(); }));
}

void NotificationCenter::removeAllObservers()
{
    std::vector<std::shared_ptr<Entry>> removed;
    std::lock_guard lock(m_impl->mutex);
    removed = m_impl->removeIf([](const Entry&) { return true; });
}

}  // namespace ns
