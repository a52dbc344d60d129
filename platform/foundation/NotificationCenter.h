#pragma once
// The platform's notification centre: observers register for a name and/or a
// sender; post() delivers synchronously on the posting thread, in
// registration order.
//
// Two ways to register:
// - with a block, returning a token that removeObserver(token) takes;
// - for an owner held by std::shared_ptr: the centre keeps only a weak
//   reference, locks it for each delivery and skips (and forgets) an owner
//   that has gone away, so an observer that went away is never called, even
//   if it forgot to remove itself. removeObserver(owner) removes all of an
//   owner's registrations (a screen's viewWillDisappear).
//
// Delivery works on a snapshot of the registrations taken when post() starts:
// an observer added during delivery is called from the next post on; one
// removed during delivery (by itself or by another observer) is not called
// after its removal. Observers may post, add and remove freely from a block.
// Registration and removal are thread-safe. As on the platform, removal on
// one thread does not wait for a delivery running on another; owner-based
// observers are safe regardless, because the owner is kept alive by the lock
// for the length of its call.

#include "platform/foundation/Value.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace ns {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender; may be null
    Value userInfo;                // null when none was given
    std::any payload {};           // typed data a sender hands over beside userInfo; empty when none
};

// Identifies one block registration.
class ObserverToken {
public:
    ObserverToken() = default;
    explicit operator bool() const { return m_id != 0; }
    bool operator==(const ObserverToken&) const = default;

private:
    friend class NotificationCenter;
    explicit ObserverToken(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id { 0 };
};

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    // The process's centre (never destroyed).
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // name empty: every name; object null: every sender.
    ObserverToken addObserver(std::string_view name, const void* object, Block block);
    void removeObserver(ObserverToken token);

    // Owner-based: `block` receives the owner, locked for the call.
    template <typename T>
    void addObserver(const std::shared_ptr<T>& owner, std::string_view name, const void* object,
                     std::type_identity_t<std::function<void(T& owner, const Notification&)>> block)
    {
        std::weak_ptr<T> weak = owner;
        addOwnedObserver(std::weak_ptr<void>(std::static_pointer_cast<void>(owner)),
                         static_cast<const void*>(owner.get()), name, object,
                         [weak, block = std::move(block)](const Notification& n) {
                             if (auto strong = weak.lock())
                                 block(*strong, n);
                         });
    }
    // Removes every registration of the owner (its pointer as registered,
    // e.g. `this` in the owner's own methods, including its destructor), or
    // only those for a name and/or sender.
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, std::string_view name, const void* object = nullptr);

    void post(std::string_view name, const void* object = nullptr, Value userInfo = Value());
    void post(const Notification& notification);

    // Tests.
    std::size_t observerCount() const;  // live registrations
    void removeAllObservers();

private:
    void addOwnedObserver(std::weak_ptr<void> owner, const void* key, std::string_view name, const void* object,
                          Block block);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ns
