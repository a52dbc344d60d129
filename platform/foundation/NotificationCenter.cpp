#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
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
    using Entries = std::vector<std::shared_ptr<Entry>>;

    mutable std::mutex mutex;
    // Registration order. The list is never changed in place: a change
    // makes a new one, so that a post delivers from the list it took
    // without copying it.
    std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
    std::uint64_t nextId = 1;

    // With the lock held. The list replaced is handed back so that the
    // caller drops it (and the removed entries) after unlocking: a block may
    // own the last reference to an object whose destructor calls back into
    // the centre.
    template <typename Pred>
    std::shared_ptr<const Entries> removeIf(Pred pred)
    {
        if (std::none_of(entries->begin(), entries->end(), [&](const auto& e) { return pred(*e); }))
            return nullptr;
        auto kept = std::make_shared<Entries>();
        kept->reserve(entries->size());
        for (const auto& e : *entries) {
            if (pred(*e))
                e->removed = true;
            else
                kept->push_back(e);
        }
        return std::exchange(entries, std::move(kept));
    }

    void add(std::shared_ptr<Entry> e)
    {
        std::shared_ptr<const Entries> replaced;
        std::lock_guard lock(mutex);
        e->id = nextId++;
        auto grown = std::make_shared<Entries>();
        grown->reserve(entries->size() + 1);
        *grown = *entries;
        grown->push_back(std::move(e));
        replaced = std::exchange(entries, std::move(grown));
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
    std::shared_ptr<const Impl::Entries> removed;
    std::lock_guard lock(m_impl->mutex);
    removed = m_impl->removeIf([&](const Entry& e) { return e.id == token.m_id; });
}

void NotificationCenter::removeObserver(const void* owner)
{
    if (!owner)
        return;
    std::shared_ptr<const Impl::Entries> removed;
    std::lock_guard lock(m_impl->mutex);
    removed = m_impl->removeIf([&](const Entry& e) { return e.owned && e.ownerKey == owner; });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name, const void* object)
{
    if (!owner)
        return;
    std::shared_ptr<const Impl::Entries> removed;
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
    std::shared_ptr<const Impl::Entries> targets;
    std::shared_ptr<const Impl::Entries> expired;
    {
        std::lock_guard lock(m_impl->mutex);
        // An owner that went away is forgotten here; its key may be reused
        // by a new object, which must not inherit its registrations.
        expired = m_impl->removeIf([](const Entry& e) { return e.owned && e.owner.expired(); });
        targets = m_impl->entries;
    }
    for (const auto& e : *targets) {
        if (e->removed || !e->matches(notification.name, notification.object))
            continue;  // not for this one, or removed by an earlier observer of this delivery
        e->block(notification);
    }
}

std::size_t NotificationCenter::observerCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return static_cast<std::size_t>(std::count_if(m_impl->entries->begin(), m_impl->entries->end(),
                                                  [](const auto& e) { return !e->owned || !e->owner.expired(); }));
}

void NotificationCenter::removeAllObservers()
{
    std::shared_ptr<const Impl::Entries> removed;
    std::lock_guard lock(m_impl->mutex);
    removed = m_impl->removeIf([](const Entry&) { return true; });
}

}  // namespace ns
