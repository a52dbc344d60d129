/*
 * Exercises the notification centre: observers register with a name and sender filter, post calls
 * the matching ones before it returns, and removal goes by token, by owner or all at once. Owners
 * are passed as shared pointers but not kept alive, so an observer lapses with its owner. Much of
 * the code covers re-entry, where blocks or destructors call back into the centre during a
 * delivery or a removal, and use from several threads at once. The final observerCount checks show
 * that no registration is left over.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Screen {
    std::vector<std::string> seen;
};

}  // namespace

TEST(NotificationCenter, DeliversByNameAndSenderInOrder)
{
    ns::NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> calls;
    center.addObserver("K_UDP_MANAGER_NOTIF_LIST", nullptr, [&](const ns::Notification& n) {
        calls.push_back("list:" + ns::stringForKey(n.userInfo, "Code"));
    });
    center.addObserver("K_UDP_MANAGER_NOTIF_LIST", &senderA, [&](const ns::Notification&) { calls.push_back("fromA"); });
    // An empty name matches every name and a null sender matches every sender, so these two
    // observers differ only in the sender filter.
    center.addObserver("", &senderB, [&](const ns::Notification& n) { calls.push_back("anyFromB:" + n.name); });
    center.addObserver("", nullptr, [&](const ns::Notification& n) { calls.push_back("all:" + n.name); });

    // Three of the four observers match, and they run in the order they were added. The one tied
    // to senderB is skipped although its name filter is open.
    center.post("K_UDP_MANAGER_NOTIF_LIST", &senderA, { { "Code", "AU9999" } });
    EXPECT_EQ(calls, (std::vector<std::string> { "list:AU9999", "fromA", "all:K_UDP_MANAGER_NOTIF_LIST" }));
    calls.clear();
    center.post("M1005_Notification", &senderB);
    EXPECT_EQ(calls, (std::vector<std::string> { "anyFromB:M1005_Notification", "all:M1005_Notification" }));
    calls.clear();
    // Posting without a sender reaches only observers with no sender filter, so the one for
    // senderB stays silent.
    center.post("K_UDP_MANAGER_NOTIF_DETAIL");
    EXPECT_EQ(calls, (std::vector<std::string> { "all:K_UDP_MANAGER_NOTIF_DETAIL" }));
}

TEST(NotificationCenter, RemovalByTokenAndByOwner)
{
    ns::NotificationCenter center;
    int count = 0;
    auto token = center.addObserver("tick", nullptr, [&](const ns::Notification&) { ++count; });
    center.post("tick");
    center.removeObserver(token);
    center.removeObserver(token);  // twice is harmless
    center.post("tick");
    EXPECT_EQ(count, 1);

    auto screen = std::make_shared<Screen>();
    center.addObserver(screen, "a", nullptr, [](Screen& s, const ns::Notification& n) { s.seen.push_back(n.name); });
    center.addObserver(screen, "b", nullptr, [](Screen& s, const ns::Notification& n) { s.seen.push_back(n.name); });
    center.post("a");
    // Removal by owner and name drops only the "a" registration. The second "a" post is therefore
    // missed, "b" still arrives, and the call without a name then clears what is left.
    center.removeObserver(screen.get(), "a");
    center.post("a");
    center.post("b");
    center.removeObserver(screen.get());
    center.post("b");
    EXPECT_EQ(screen->seen, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ObserverThatWentAwayIsNeverCalled)
{
    ns::NotificationCenter center;
    std::weak_ptr<Screen> watch;
    {
        auto screen = std::make_shared<Screen>();
        // The weak pointer shows whether the centre holds a strong reference to the owner: if it
        // did, the screen would outlive the block and expired() would be false.
        watch = screen;
        center.addObserver(screen, "tick", nullptr, [](Screen& s, const ns::Notification&) {
            s.seen.push_back("tick");  // would touch freed memory if called
        });
        center.post("tick");
        EXPECT_EQ(screen->seen.size(), 1u);
    }  // the screen is released without removing itself
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(center.observerCount(), 0u);
    center.post("tick");  // nothing to call; under ASan a call would be a use-after-free
}

TEST(NotificationCenter, RemovalAndAdditionDuringDelivery)
{
    ns::NotificationCenter center;
    std::vector<std::string> calls;
    ns::ObserverToken self, second, third;
    // The blocks capture the tokens by reference because the tokens are assigned only as
    // addObserver returns. By the time of the post all three hold their final values.
    self = center.addObserver("n", nullptr, [&](const ns::Notification&) {
        calls.push_back("self");
        center.removeObserver(self);    // removes itself
        center.removeObserver(third);   // and a later observer of this delivery
        // An observer added during a delivery waits for the next post: the first gives "self",
        // "second", and the next gives "second", "added".
        center.addObserver("n", nullptr, [&](const ns::Notification&) { calls.push_back("added"); });
    });
    second = center.addObserver("n", nullptr, [&](const ns::Notification&) { calls.push_back("second"); });
    third = center.addObserver("n", nullptr, [&](const ns::Notification&) { calls.push_back("third"); });

    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string> { "self", "second" }));
    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string> { "second", "added" }));
}

TEST(NotificationCenter, OwnerRemovesItselfFromItsDestructor)
{
    struct Owner {
        ns::NotificationCenter* center;
        // By the time this destructor runs, weak pointers to the owner have already expired, so
        // removal has to work from the raw address alone.
        ~Owner() { center->removeObserver(this); }
    };
    ns::NotificationCenter center;
    int calls = 0;
    {
        // The temporary Owner copied from here is destroyed as well and calls removeObserver with
        // its own address, which must do nothing as no observer is registered yet.
        auto owner = std::make_shared<Owner>(Owner { &center });
        center.addObserver(owner, "x", nullptr, [&](Owner&, const ns::Notification&) { ++calls; });
        center.post("x");
    }
    center.post("x");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, BlockOwningAnObserverThatRemovesItselfOnDestruction)
{
    // The block holds the last reference to an object whose destructor calls
    // back into the centre: each kind of removal must let it.
    struct Watcher {
        ns::NotificationCenter* center;
        ns::ObserverToken token;
        ~Watcher() { center->removeObserver(token); }
    };
    const std::function<void(ns::NotificationCenter&, ns::ObserverToken)> removals[] = {
        [](ns::NotificationCenter& center, ns::ObserverToken token) { center.removeObserver(token); },
        [](ns::NotificationCenter& center, ns::ObserverToken) { center.removeAllObservers(); },
    };
    for (const auto& remove : removals) {
        ns::NotificationCenter center;
        auto watcher = std::make_shared<Watcher>();
        watcher->center = &center;
        ns::ObserverToken token = center.addObserver("x", nullptr, [watcher](const ns::Notification&) {});
        // The token exists only once addObserver has returned. The block shares this same Watcher,
        // so setting it here also reaches the destructor that runs later.
        watcher->token = token;
        std::weak_ptr<Watcher> weak = watcher;
        // Dropping the local pointer leaves the block as sole owner, so the Watcher is destroyed
        // inside the removal call; a separate copy of the token is passed because watcher is now
        // empty.
        watcher.reset();
        remove(center, token);
        EXPECT_TRUE(weak.expired());
        EXPECT_EQ(center.observerCount(), 0u);
    }
}

TEST(NotificationCenter, PostsAndRegistrationsFromManyThreads)
{
    ns::NotificationCenter center;
    // Atomic because a post on one thread may call blocks that other threads registered.
    std::atomic<int> delivered { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto token = center.addObserver("ping", nullptr, [&](const ns::Notification&) { ++delivered; });
                center.post("ping");
                center.removeObserver(token);
            }
        });
    for (auto& th : threads)
        th.join();
    // The count is a lower bound, 4 * 200 = 800, since a post may also reach observers that other
    // threads have registered at that moment.
    EXPECT_GE(delivered.load(), 800);  // each post reaches at least its own observer
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, DefaultCenterIsShared)
{
    auto& center = ns::NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &ns::NotificationCenter::defaultCenter());
    bool got = false;
    auto token = center.addObserver("K_M1004_WARNING", nullptr, [&](const ns::Notification& n) {
        got = n.userInfo.value("level", 0) == 2;
    });
    center.post("K_M1004_WARNING", nullptr, { { "level", 2 } });
    // The default centre outlives this test and the block refers to the local flag, so the
    // observer must be removed before returning.
    center.removeObserver(token);
    EXPECT_TRUE(got);
}
