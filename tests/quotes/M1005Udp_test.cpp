// The live news-flash client against the fake live-flash server on
// loopback, on a virtual clock.
#include "quotes/M1005Udp.h"

#include "AFLib/libs/sockets/SocketAddress.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeLiveFlashServer.h"
#include "tests/support/LoopbackUdpFeeds.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeLiveFlashServer;
using Strings = std::vector<std::string>;

using testsupport::waitFor;

// The fixture joins the real client to a fake server and records the "newsid" of every news
// notification in posted. Tests drive time by hand through the main run loop, while datagrams
// still travel over a real loopback socket and so must be waited for.
class M1005UdpTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        // The feed's host is redirected before a test can first call feed(), so the client talks
        // to the fake server from its first command on.
        testsupport::sendUdpFeedsTo({ "liveFlash.host" }, server);
        token = ns::NotificationCenter::defaultCenter().addObserver(
            M1005Udp::kNotification, nullptr, [this](const ns::Notification& n) {
                posted.push_back(ns::stringForKey(n.userInfo, "newsid"));
            });
        // Stored settings outlive a test, so they are removed here. A "0" left by another test
        // would hide items, and an old NEWS_ID would make the stored-id checks meaningless.
        for (const char* key : { "LIVE_REFRESH_LOW", "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_HIGH", "NEWS_ID" })
            ns::UserDefaults::standard().removeObjectForKey(key);
    }

    // The observer goes first because its lambda captures this fixture. Resetting the shared
    // manager then gives the next test a client with no users, items or socket of this one.
    void TearDown() override
    {
        ns::NotificationCenter::defaultCenter().removeObserver(token);
        M1005Udp::resetUdpManager();
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
    }

    std::shared_ptr<M1005Udp> feed() { return M1005Udp::udpManager(); }

    // Waits for at least count commands but returns all heard so far, so comparing the result with
    // a full list also catches surplus commands. On a timeout the failure is recorded and the
    // shorter list is still returned.
    Strings commands(std::size_t count)
    {
        EXPECT_TRUE(waitFor([&] { return server.commands().size() >= count; }))
            << "heard only " << server.commands().size();
        return server.commandTexts();
    }

    void start(M1005Udp::User user)
    {
        // The count is taken before the start, so the helper also works for a later start: with
        // one command already heard it waits for the second. Once it returns, the server knows the
        // subscriber and a push can reach it.
        std::size_t before = server.commands().size();
        feed()->udpStart(user);
        commands(before + 1);
    }

    // Pushes the item and then a marker, and waits for the marker, so the
    // item has been handled (or dropped) by then.
    void pushAndSettle(const ns::Value& item, const std::string& markerLevel = "3")
    {
        server.push(item);
        // Each marker needs an id of its own, since the client drops repeated ids and the wait
        // would then time out. Its level must also be one the current settings let through.
        std::string marker = "marker-" + std::to_string(++markers);
        server.push(FakeLiveFlashServer::item(marker, "marker", markerLevel));
        ASSERT_TRUE(waitFor([&] { return !posted.empty() && posted.back() == marker; }));
        // The marker is taken off again, so posted holds just the ids a test pushed itself.
        posted.pop_back();
    }

    ns::ScopedVirtualClock clock;
    FakeLiveFlashServer server { 0 };
    ns::ObserverToken token {};
    Strings posted;
    int markers { 0 };
    // Only the addresses of these two serve, as the identities of two feed users; their values are
    // not read.
    const int quoteTab { 0 }, liveScreen { 0 };
};

}  // namespace

// The server's whole command history is compared at each step. A start sends "1001", after which
// the beats alternate "2001" and "1001", and the last end sends "3001".
TEST_F(M1005UdpTest, SubscribesKeepsAliveWithHeartbeatsAndSubscribesAgainEverySecondBeat)
{
    start(&quoteTab);
    Strings expected { "1001" };
    for (const char* next : { "2001", "1001", "2001", "1001" }) {
        ns::RunLoop::main().advance(M1005Udp::kHeartbeatInterval);
        expected.push_back(next);
        // In the first pass expected holds two commands, so the label reads 20 * (2 - 1) = 20 s;
        // the fourth beat is at 80 s.
        ASSERT_EQ(commands(expected.size()), expected) << "at " << 20 * (expected.size() - 1) << " s";
    }
    // Starting again while running sends "1001" again and keeps one timer.
    feed()->udpStart(&quoteTab);
    // One interval must bring exactly one "2001". A second timer left by the repeated start would
    // beat too and put an extra command before "3001".
    ns::RunLoop::main().advance(M1005Udp::kHeartbeatInterval);
    // A single end stops the feed although this user started twice, so users are held by identity
    // and not by number of starts.
    feed()->udpEnd(&quoteTab);
    expected.insert(expected.end(), { "1001", "2001", "3001" });
    EXPECT_EQ(commands(expected.size()), expected);
    EXPECT_TRUE(server.subscribers().empty());

    // Ended: another end sends nothing; the timer is gone.
    feed()->udpEnd(&quoteTab);
    // Three intervals pass, so a surviving timer would have had three chances to send.
    ns::RunLoop::main().advance(3 * M1005Udp::kHeartbeatInterval);
    EXPECT_EQ(server.commandTexts(), expected);
}

TEST_F(M1005UdpTest, LevelSettingsDecideWhatIsPostedAndTheLastIdIsAlwaysStored)
{
    start(&quoteTab);
    // SetUp removed all three level settings, and a missing setting lets items through.
    auto& defaults = ns::UserDefaults::standard();
    // Before the first-run defaults every level shows.
    pushAndSettle(FakeLiveFlashServer::item("a1", "low", "1"));
    EXPECT_EQ(posted, Strings { "a1" });

    // Level "9" and a missing level follow the same setting as "3", so anything but "1" or "2" in
    // this table counts as high.
    struct Case {
        const char* level;  // nullptr: no importantlevel
        std::string setting;
    } cases[] = { { "1", "LIVE_REFRESH_LOW" }, { "2", "LIVE_REFRESH_MIDDLE" }, { "3", "LIVE_REFRESH_HIGH" },
        { "9", "LIVE_REFRESH_HIGH" }, { nullptr, "LIVE_REFRESH_HIGH" } };
    int n = 0;
    for (const auto& c : cases) {
        // The empty text stands for a setting that is removed, not for one stored as empty.
        for (std::string value : { "0", "1", "" }) {
            // The other settings are switched on, so only the one under test can hide the item.
            for (const char* key : { "LIVE_REFRESH_LOW", "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_HIGH" })
                defaults.setObject("1", key);
            if (value.empty())
                defaults.removeObjectForKey(c.setting);
            else
                defaults.setObject(value, c.setting);
            // Fifteen different ids, n1 to n15: a repeated one would be dropped as a duplicate
            // whatever the setting says.
            std::string id = "n" + std::to_string(++n);
            ns::Value item = FakeLiveFlashServer::item(id, "x");
            if (c.level)
                item["importantlevel"] = c.level;
            else
                item.erase("importantlevel");
            posted.clear();
            // The marker has to pass while the item may not. With the high setting at "0" a level
            // "3" marker would be hidden too and the wait would fail, so level "1" is used there.
            pushAndSettle(item, c.setting == "LIVE_REFRESH_HIGH" ? "1" : "3");
            EXPECT_EQ(posted, value == "0" ? Strings {} : Strings { id })
                << "level " << (c.level ? c.level : "none") << " setting '" << value << "'";
        }
    }
    // Passed or not, the item's id is remembered; no id removes it.
    defaults.setObject("0", "LIVE_REFRESH_MIDDLE");
    // The filter returns whether to show the item, and stores its id as a side effect even when
    // the answer is false.
    EXPECT_FALSE(M1005Udp::filterDateWithDict(FakeLiveFlashServer::item("hidden", "x", "2")));
    EXPECT_EQ(defaults.stringForKey("NEWS_ID"), "hidden");
    // This item has no level, so the high setting decides. The loop's last round removed that
    // setting, hence true.
    EXPECT_TRUE(M1005Udp::filterDateWithDict({ { "newstitle", "no id" } }));
    EXPECT_FALSE(defaults.stringForKey("NEWS_ID"));
}

TEST_F(M1005UdpTest, DuplicatesAreDroppedAndTheListKeepsTheNewestFiveHundred)
{
    // Three pushes give two notifications, as the second "d1" is dropped even though its title
    // differs.
    start(&quoteTab);
    pushAndSettle(FakeLiveFlashServer::item("d1", "first"));
    pushAndSettle(FakeLiveFlashServer::item("d1", "first again"));
    pushAndSettle(FakeLiveFlashServer::item("d2", "second"));
    EXPECT_EQ(posted, (Strings { "d1", "d2" }));

    // In batches, so no datagram overflows the socket's receive buffer.
    for (int i = 0; i < 520; ++i) {
        std::string id = "c" + std::to_string(i);
        server.push(FakeLiveFlashServer::item(id, "bulk"));
        // The wait comes after c49, c99 and so on up to c499, and once more for the last item,
        // c519.
        if (i % 50 == 49 || i == 519) {
            ASSERT_TRUE(waitFor([&] { return !posted.empty() && posted.back() == id; }));
        }
    }
    const auto& items = feed()->items();
    ASSERT_EQ(items.size(), M1005Udp::kMaxItems);
    EXPECT_EQ(ns::stringForKey(items.front(), "newsid"), "c519");
    // The list runs from newest to oldest, and c20 to c519 are exactly 500 items. The earlier
    // "d1", "d2" and markers have been pushed out.
    EXPECT_EQ(ns::stringForKey(items.back(), "newsid"), "c20");
    // An id that fell off the list is news again.
    pushAndSettle(FakeLiveFlashServer::item("d1", "back"));
    // Duplicates are looked for among the items still held, so "d1" is accepted again. Only the
    // end of posted is compared because the bulk ids are still in it.
    EXPECT_EQ(posted.back(), "d1");
}

TEST_F(M1005UdpTest, OnlyItemsFromTheServerWhileRunningArePosted)
{
    // Idle: the socket is bound from the first access on, the feed not started.
    ASSERT_TRUE(feed()->hasSocket());
    // The server has heard no command yet and so has no subscriber to push to. The address is
    // built from the client's own local port instead.
    ns::Data idleAddress, unused;
    SocketAddress::fromNumericHost("127.0.0.1", feed()->localPort(), &idleAddress, &unused);
    ASSERT_TRUE(server.pushTo(idleAddress, FakeLiveFlashServer::item("idle", "x")));
    // It arrives (and is dropped) before the start.
    ASSERT_TRUE(waitFor([&] { return feed()->datagramsHeard() == 1; }));

    start(&quoteTab);
    ns::Value forged = FakeLiveFlashServer::item("forged", "x");
    // The 1 says that the forged item really went out to one subscriber, so its absence from
    // posted is the client's doing.
    EXPECT_EQ(server.pushForeign(forged, FakeLiveFlashServer::Foreign::Port), 1u);
    EXPECT_EQ(server.pushForeign(forged, FakeLiveFlashServer::Foreign::Address), 1u);
    using Junk = FakeLiveFlashServer::Junk;
    // None of these yields an item, and the client must still handle the real one that follows.
    for (Junk junk : { Junk::Garbage, Junk::Array, Junk::InvalidUtf8, Junk::Empty })
        server.pushJunk(junk);
    pushAndSettle(FakeLiveFlashServer::item("real", "x"));
    EXPECT_EQ(posted, Strings { "real" });

    // After an end, the next start binds a new socket on a new port.
    ns::Data first = server.commands().back().from;
    feed()->udpEnd(&quoteTab);
    ASSERT_EQ(commands(2).back(), "3001");
    start(&quoteTab);
    ASSERT_EQ(server.commandTexts().back(), "1001");
    EXPECT_NE(server.commands().back().from, first);
}

TEST_F(M1005UdpTest, FeedRunsUntilItsLastUserLeaves)
{
    start(&quoteTab);
    // A second user sends "1001" again but shares the running feed.
    start(&liveScreen);
    EXPECT_EQ(feed()->userCount(), 2u);

    feed()->udpEnd(&liveScreen);
    EXPECT_TRUE(feed()->isUdp());
    ns::RunLoop::main().advance(M1005Udp::kHeartbeatInterval);
    // The two starts and one beat are all there is: no "3001" followed when the first of two users
    // left, and the timer kept running.
    EXPECT_EQ(commands(3), (Strings { "1001", "1001", "2001" }));
    pushAndSettle(FakeLiveFlashServer::item("still", "x"));
    EXPECT_EQ(posted, Strings { "still" });

    // A user that never started changes nothing.
    int stranger = 0;
    // The stranger's address is in no list of users, so quoteTab still holds the feed open.
    feed()->udpEnd(&stranger);
    EXPECT_TRUE(feed()->isUdp());

    feed()->udpEnd(&quoteTab);
    // Both states change within the call, before the server is known to have heard "3001"; only
    // that command needs waiting for.
    EXPECT_FALSE(feed()->isUdp());
    EXPECT_FALSE(feed()->hasSocket());
    EXPECT_EQ(commands(4).back(), "3001");
}
