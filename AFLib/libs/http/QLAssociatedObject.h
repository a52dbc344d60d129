#pragma once
// A value kept per object, as the platform's associated objects keep one
// per view: it goes with its owner, and a value whose owner has gone is
// never returned (not even to a new owner at the same address).

#include <map>
#include <memory>
#include <mutex>
#include <optional>

template <typename T>
class QLAssociatedObject {
public:
    std::optional<T> get(const void* owner) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(owner);
        if (it == m_values.end() || it->second.owner.expired())
            return std::nullopt;
        return it->second.value;
    }

    void set(const std::shared_ptr<void>& owner, T value)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_values, [](const auto& entry) { return entry.second.owner.expired(); });
        m_values.insert_or_assign(owner.get(), Entry { owner, std::move(value) });
    }

    // The value, removed; nullopt when there was none.
    std::optional<T> take(const void* owner)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(owner);
        if (it == m_values.end())
            return std::nullopt;
        std::optional<T> value;
        if (!it->second.owner.expired())
            value = std::move(it->second.value);
        m_values.erase(it);
        return value;
    }

private:
    struct Entry {
        std::weak_ptr<void> owner;
        T value;
    };

    mutable std::mutex m_mutex;
    std::map<const void*, Entry> m_values;
};
