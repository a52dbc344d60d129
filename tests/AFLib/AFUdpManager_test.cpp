#include "AFLib/AFUdpManager.h"

#include "AFLib/AFMarketNetData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/fakes/FakeMarketSimulation.h"
#include "tests/fakes/FakeUdpQuoteServer.h"
#include "tests/support/LoopbackUdpFeeds.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

using fakes::FakeUdpQuoteServer;
using Strings = std::vector<std::string>;

using testsupport::waitFor;

class ListScreen : public AFMarketListDataDelegate {
public:
    void marketListDataLoadEnd() override { ++loads; }
    int loads { 0 };
};

// The quote feed against the push server and the market server on loopback,
// on a virtual clock. Notifications are recorded with the row's "Last" as
// the cached list held it at that moment.
class AFUdpManagerTest : public testsupport::MainLoopTest {
protected:
    struct Heard {
        std::string name;
        std::string code;
        std::string cachedLast;
        bool operator==(const Heard&) const = default;
    };

    void SetUp() override
    {
        testsupport::sendUdpFeedsTo({ "market.pushHost" }, push);
        ns::Configuration::shared().set("market.baseUrl", market.url(""));
        market.setContent(simulation);
        for (const char* name : { AFUdpManager::kNotifList, AFUdpManager::kNotifDetail }) {
            tokens.push_back(ns::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const ns::Notification& n) {
                    for (const AFQuote& quote : AFUdpManager::quotesOf(n))
                        heard.push_back({ n.name, quote.code(), cachedLast(quote.code()) });
                }));
        }
    }

    void TearDown() override
    {
        for (ns::ObserverToken token : tokens)
            ns::NotificationCenter::defaultCenter().removeObserver(token);
        AFUdpManager::resetUdpManager();
        AFMarketNetData::resetManager();
        ns::Configuration::shared().reload();
        MainLoopTest::TearDown();
    }

    std::shared_ptr<AFUdpManager> feed() { return AFUdpManager::udpManager(); }

    // The commands heard so far, once there are `count` of them.
    Strings commands(std::size_t count)
    {
        EXPECT_TRUE(waitFor([&] { return push.commands().size() >= count; })) << "heard only "
                                                                               << push.commands().size();
        return push.commandTexts();
    }

    void loadList(const std::string& excode)
    {
        auto screen = std::make_shared<ListScreen>();
        AFMarketNetData::manager()->setListDataDelegate(screen);
        AFMarketNetData::manager()->listDataLoadWithExcode(excode);
        ASSERT_TRUE(waitFor([&] { return screen->loads == 1; }));
    }

    std::string cachedLast(const std::string& code)
    {
        for (const ns::Value& row : AFMarketNetData::manager()->listData())
            if (ns::stringForKey(row, "Code") == code)
                return ns::stringForKey(row, "Last");
        return "";
    }

    void subscribe(int mode, const std::string& codes)
    {
        push.clearCommands();
        feed()->initUdpAndStart(mode, codes);
        ASSERT_EQ(commands(1), Strings { "1001," + codes });
    }

    ns::ScopedVirtualClock clock;
    FakeUdpQuoteServer push { 0 };
    fakes::FakeMarketDataServer market;
    std::shared_ptr<fakes::FakeMarketSimulation> simulation = std::make_shared<fakes::FakeMarketSimulation>();
    std::vector<ns::ObserverToken> tokens;
    std::vector<Heard> heard;
};

TEST_F(AFUdpManagerTest, HeartbeatsEveryEightSecondsAndResubscribesEveryThirdTick)
{
    feed()->initUdpAndStart(AFUdpManager::kModeList, "SGE");
    Strings expected { "1001,SGE" };
    ASSERT_EQ(commands(1), expected);
    for (const char* next : { "2001", "2001", "1001,SGE", "2001" }) {
        ns::RunLoop::main().advance(8);
        expected.push_back(next);
        ASSERT_EQ(commands(expected.size()), expected) << "at " << 8 * (expected.size() - 1) << " s";
    }

    // A new subscription at 37 s starts the heartbeat again from there: the
    // old one's tick at 40 s never comes.
    ns::RunLoop::main().advance(5);
    feed()->initUdpAndStart(AFUdpManager::kModeDetail, "A|B");
    ns::RunLoop::main().advance(8);
    feed()->udpEnd();
    expected.insert(expected.end(), { "1001,A|B", "2001", "3001" });
    EXPECT_EQ(commands(expected.size()), expected);
    EXPECT_EQ(AFUdpManager::mode(), AFUdpManager::kModeDetail);
    EXPECT_EQ(AFUdpManager::code(), "A|B");
}

TEST_F(AFUdpManagerTest, BackgroundEndsTheSubscriptionAndActiveRenewsIt)
{
    subscribe(AFUdpManager::kModeListAndDetail, "AUTD|EURUSD");
    ns::Data firstSocket = push.commands()[0].from;

    // "3001" leaves although the feed lets go of its socket at once.
    feed()->appBackground();
    EXPECT_FALSE(feed()->hasSocket());
    EXPECT_EQ(commands(2)[1], "3001");
    EXPECT_TRUE(push.subscribers().empty());

    feed()->appActive();
    EXPECT_EQ(commands(3)[2], "1001,AUTD|EURUSD");
    EXPECT_NE(push.commands()[2].from, firstSocket) << "a new socket subscribes";

    // Ended before going to the background: activation sends nothing.
    feed()->udpEnd();
    EXPECT_EQ(commands(4)[3], "3001");
    feed()->appBackground();
    feed()->appActive();
    EXPECT_FALSE(feed()->hasSocket());
    feed()->initUdpAndStart(AFUdpManager::kModeList, "");
    EXPECT_EQ(commands(5), (Strings { "1001,AUTD|EURUSD", "3001", "1001,AUTD|EURUSD", "3001", "1001," }));
}

// The socket closes only once "3001" has left: closing it at once loses the
// command while the push host is still being looked up, which a host name
// (not an address) and a few rounds make sure to meet.
TEST_F(AFUdpManagerTest, EveryEndLeavesBeforeItsSocketCloses)
{
    ns::Configuration& settings = ns::Configuration::shared();
    settings.set("market.pushHost", "localhost");
    settings.set("net.connectTo", ns::Value::array({ "localhost:26001::" + std::to_string(push.port()) }));
    subscribe(AFUdpManager::kModeList, "SGE");
    Strings expected { "1001,SGE" };
    for (int round = 0; round < 8; ++round) {
        feed()->appBackground();
        feed()->appActive();
        expected.insert(expected.end(), { "3001", "1001,SGE" });
        // The goodbye leaves on the old socket and the renewal on a new one,
        // so they may arrive either way round; none may be lost.
        Strings heard = commands(expected.size());
        std::sort(heard.begin(), heard.end());
        Strings sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(heard, sorted) << "round " << round;
    }
}

// Screens subscribe as users: the one under a pushed screen gets its feed
// back when the pushed one goes, whatever order they leave in, and the
// feed ends only with the last.
TEST_F(AFUdpManagerTest, EachUsersWishOutlivesTheOthersAndTheLastEndsTheFeed)
{
    int list = 0, game = 0, positions = 0, stranger = 0;
    feed()->initUdpAndStart(AFUdpManager::kModeList, "SGE", &list);
    feed()->initUdpAndStart(AFUdpManager::kModeDetail, "XAU", &game);
    feed()->initUdpAndStart(AFUdpManager::kModeList, "XAU|XAG", &positions);
    Strings expected { "1001,SGE", "1001,XAU", "1001,XAU|XAG" };
    ASSERT_EQ(commands(3), expected);

    feed()->udpEnd(&stranger);  // no wish: nothing changes
    feed()->udpEnd(&positions);
    expected.push_back("1001,XAU");
    ASSERT_EQ(commands(4), expected);
    EXPECT_EQ(AFUdpManager::mode(), AFUdpManager::kModeDetail);

    // An older wish going leaves the newest on the wire.
    feed()->udpEnd(&list);
    feed()->initUdpAndStart(AFUdpManager::kModeList, "SGE", &list);
    feed()->udpEnd(&game);
    expected.insert(expected.end(), { "1001,SGE" });
    ASSERT_EQ(commands(5), expected);
    EXPECT_EQ(feed()->userCount(), 1u);

    // A user subscribing again replaces its wish; its leaving ends the feed.
    feed()->initUdpAndStart(AFUdpManager::kModeList, "WGJS", &list);
    feed()->udpEnd(&list);
    expected.insert(expected.end(), { "1001,WGJS", "3001" });
    EXPECT_EQ(commands(7), expected);
    EXPECT_FALSE(feed()->isUdp());
    ns::RunLoop::main().advance(30);
    EXPECT_EQ(push.commandTexts(), expected) << "no heartbeat after the end";
}

TEST_F(AFUdpManagerTest, PushedQuoteRaisesTheNotificationsOfTheModeBeforeTheMerge)
{
    loadList("SGE");
    const std::string list = AFUdpManager::kNotifList, detail = AFUdpManager::kNotifDetail;
    struct Case {
        int mode;
        Strings names;
    };
    const Case cases[] = { { 0, { list, detail } }, { 1, { list } }, { 2, { detail } }, { 7, {} } };
    int price = 100;
    for (const Case& c : cases) {
        subscribe(c.mode, "SGE");
        heard.clear();
        std::string before = cachedLast("AUTD"), last = std::to_string(++price) + ".00";
        push.push({ { "Code", "AUTD" }, { "Last", last }, { "QuoteTime", "1700000100" } });
        ASSERT_TRUE(waitFor([&] { return cachedLast("AUTD") == last; })) << "mode " << c.mode;
        std::vector<Heard> expected;
        for (const std::string& name : c.names)
            expected.push_back({ name, "AUTD", before });
        EXPECT_EQ(heard, expected) << "mode " << c.mode;
    }
}

// A burst arrives in as few batches as the socket read it in; every quote
// still reaches the screens, in order, and the newest stays in the list.
TEST_F(AFUdpManagerTest, QuotesPushedInABurstAllReachTheScreensInOrder)
{
    loadList("SGE");
    subscribe(AFUdpManager::kModeList, "SGE");
    Strings sent;
    // Owned by the test: a test that ends early leaves no observer behind.
    auto shown = std::make_shared<Strings>();
    ns::NotificationCenter::defaultCenter().addObserver(
        shown, AFUdpManager::kNotifList, nullptr, [](Strings& heard, const ns::Notification& n) {
            for (const AFQuote& quote : AFUdpManager::quotesOf(n))
                heard.push_back(quote.text(AFQuote::Last));
        });
    for (int i = 0; i < 200; ++i) {
        sent.push_back(std::to_string(200 + i) + ".00");
        push.push({ { "Code", "AUTD" }, { "Last", sent.back() } });
    }
    ASSERT_TRUE(waitFor([&] { return shown->size() == sent.size(); }));
    EXPECT_EQ(*shown, sent);
    EXPECT_EQ(cachedLast("AUTD"), sent.back());
}

// The main thread reads the feed between frames: quotes pushed while it is
// busy wait in the socket, well past the system's default buffer.
TEST_F(AFUdpManagerTest, QuotesPushedWhileTheMainThreadIsBusyAreAllRead)
{
    constexpr int kPushed = 1500;  // about six times what the default buffer holds
    std::ifstream limit("/proc/sys/net/core/rmem_max");
    long granted = 0;
    if (!(limit >> granted) || granted < (1 << 20))
        GTEST_SKIP() << "the system grants receive buffers of at most " << granted << " bytes";
    loadList("SGE");
    subscribe(AFUdpManager::kModeList, "SGE");
    for (int i = 0; i < kPushed; ++i)
        push.push({ { "Code", "AUTD" }, { "Last", std::to_string(i) } });
    ASSERT_TRUE(waitFor([&] { return heard.size() == std::size_t(kPushed); })) << "heard " << heard.size();
    EXPECT_EQ(cachedLast("AUTD"), std::to_string(kPushed - 1));
}

TEST_F(AFUdpManagerTest, OnlyQuotesFromThePushServerAreRead)
{
    loadList("SGE");
    subscribe(AFUdpManager::kModeList, "SGE");
    std::string before = cachedLast("AUTD"), agtdBefore = cachedLast("AGTD");
    ns::Value forged { { "Code", "AUTD" }, { "Last", "1.00" } };
    EXPECT_EQ(push.pushForeign(forged, FakeUdpQuoteServer::Foreign::Port), 1u);
    EXPECT_EQ(push.pushForeign(forged, FakeUdpQuoteServer::Foreign::Address), 1u);
    using Junk = FakeUdpQuoteServer::Junk;
    for (Junk junk : { Junk::Garbage, Junk::Array, Junk::InvalidUtf8, Junk::Empty, Junk::NoCode })
        push.pushJunk(junk);
    push.push({ { "Code", "AGTD" }, { "Last", "5800" } });

    ASSERT_TRUE(waitFor([&] { return heard.size() == 2; }));
    // The quote without "Code" still reaches the screens; it matches no row.
    EXPECT_EQ(heard, (std::vector<Heard> { { AFUdpManager::kNotifList, "", "" },
                                           { AFUdpManager::kNotifList, "AGTD", agtdBefore } }));
    EXPECT_EQ(cachedLast("AGTD"), "5800");
    EXPECT_EQ(cachedLast("AUTD"), before);
}

TEST_F(AFUdpManagerTest, SimulatedMarketPushesReachTheLoadedList)
{
    loadList("WH");
    feed()->initUdpAndStart(AFUdpManager::kModeList, "WH");
    ASSERT_TRUE(waitFor([&] { return push.subscribers().size() == 1; }));
    std::string first = cachedLast("EURUSD");
    std::set<std::string> codes;
    for (const ns::Value& quote : simulation->quotes("WH"))
        codes.insert(ns::stringForKey(quote, "Code"));
    ASSERT_GE(codes.size(), 4u);
    // A few ticks of the simulated market, each pushing the exchange's
    // quotes, until the price has moved.
    for (std::size_t tick = 0; tick < 20 && cachedLast("EURUSD") == first; ++tick) {
        ASSERT_EQ(simulation->push(push, simulation->tick()), codes.size());
        ASSERT_TRUE(waitFor([&] { return heard.size() == codes.size() * (tick + 1); }));
    }
    EXPECT_NE(cachedLast("EURUSD"), first);
    for (const Heard& h : heard)
        EXPECT_TRUE(codes.count(h.code)) << h.code;
}

}  // namespace
