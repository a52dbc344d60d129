// The protocol client and the session store against the fake trading server
// and the community service on loopback, timers on a virtual clock.

#include "tests/trading/TradingFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"

#include <gtest/gtest.h>

namespace {

using namespace tradingtest;
using testsupport::waitFor;
using Fault = fakes::FakePeer::Fault;

// Every callback of every family, as "name" or "name:argument".
class Recorder : public QVTradeLoginDelegate,
                 public QVTradeHoldViewDelegate,
                 public QVTradeOrderViewDelegate,
                 public QVTradeHistoryViewDelegate,
                 public QVTradeOpenCloseViewDelegate,
                 public QVTradeRegisterDelegate,
                 public QVTradeRetrievePwdDelegate,
                 public QVTradeConfigDelegate {
public:
    // Carries the server's answer whatever it says, so a refused password arrives here as
    // "login:-1001"; loginFailure is for requests that failed.
    void httpTradeLoginFinash(const std::string& reply) override { add("login:" + reply); }
    void httpTradeLoginFailure() override { add("loginFailure"); }
    void httpTradeActiveError(const std::string& code) override { add("activeError:" + code); }
    void httpTradeUserDataFinash() override { add("userData"); }
    void httpTradeUserDataFailure() override { add("userDataFailure"); }
    void httpTradeHoldFinash() override { add("hold"); }
    void httpTradeHoldFailure() override { add("holdFailure"); }
    void httpTradeHoldCancelledFinash(const std::string& code) override { add("holdCancelled:" + code); }
    void httpTradeHoldCancelledFailure() override { add("holdCancelledFailure"); }
    void httpTradeOrderFinash() override { add("order"); }
    void httpTradeOrderFailure() override { add("orderFailure"); }
    void httpTradeOrderCancelledFinash(const std::string& code) override { add("orderCancelled:" + code); }
    void httpTradeOrderCancelledFailure() override { add("orderCancelledFailure"); }
    void httpTradeHistoryFinash() override { add("history"); }
    void httpTradeHistoryFailure() override { add("historyFailure"); }
    void httpTradeOpenCloseFinash(const std::string& code) override { add("openClose:" + code); }
    void httpTradeOpenCloseFailure() override { add("openCloseFailure"); }
    // The reply is appended as JSON text, which lets tests search it or parse it again after the
    // first colon.
    void httpTradeRegisterFinish(const ns::Value& reply) override { add("register:" + reply.dump()); }
    void httpTradeRegisterFailure() override { add("registerFailure"); }
    void httpTradeRetrievePwdFinish(const ns::Value& reply) override { add("retrieve:" + reply.dump()); }
    void httpTradeRetrievePwdFailure() override { add("retrieveFailure"); }
    void httpTradeConfigFinish(const ns::Value& reply) override { add("config:" + reply.dump()); }
    void httpTradeConfigFailure() override { add("configFailure"); }

    // Calls are kept in order of arrival, across all families.
    void add(std::string call) { calls.push_back(std::move(call)); }
    // Waits for the next callback and takes it.
    std::string next()
    {
        // Takes the oldest call, so successive next() calls check the order too. After a timeout
        // it returns "(none)", which makes the caller's comparison fail instead of reading an
        // empty list.
        if (!waitFor([&] { return !calls.empty(); }))
            return "(none)";
        std::string call = calls.front();
        calls.erase(calls.begin());
        return call;
    }

    // A call stays here until next() takes it: one that a test did not expect turns up in a later
    // next() or in a check for emptiness.
    std::vector<std::string> calls;
};

// Needs no window, only the main loop. The tests log in themselves instead of opening a ready
// session, since the login is one of the things under test.
class QVTradeHttpTest : public testsupport::MainLoopTest, public TradingFixture {
protected:
    void SetUp() override
    {
        storeConfiguration();
        recorder = std::make_shared<Recorder>();
        auto http = QVTradeHttp::manager();
        // The same recorder serves all eight families, so a callback sent to the wrong one shows
        // up under the wrong name instead of being lost.
        http->setLoginDelegate(recorder);
        http->setHoldDelegate(recorder);
        http->setOrderDelegate(recorder);
        http->setHistoryDelegate(recorder);
        http->setOpenCloseViewDelegate(recorder);
        http->setRegisterDelegate(recorder);
        http->setRetrievePwdDelegate(recorder);
        http->setConfigDelegate(recorder);
    }

    void login(const std::string& password = kPassword)
    {
        // httpTradeLogin takes no arguments: user and password have to be in QVTradeData before it
        // is called.
        auto data = QVTradeData::manager();
        data->setUSER(kUser);
        data->setPASSWORD(password);
        QVTradeHttp::manager()->httpTradeLogin();
    }

    // Moves the virtual clock and lets the requests it started reach the fake.
    void advance(double seconds, const char* action, std::size_t expected)
    {
        ns::RunLoop::main().advance(seconds);
        // The expected number is the total since the test began, not the increase. If it is
        // already reached the wait ends at once, so a surplus request shows up in a later check.
        EXPECT_TRUE(waitFor([&] { return count(action) == expected; })) << action << " " << count(action);
    }

    std::shared_ptr<Recorder> recorder;
};

// Goes through a session from a refused login to its loss: wrong password, login, steady beats,
// then a server that no longer knows the token.
TEST_F(QVTradeHttpTest, LoginHeartbeatAndSessionLoss)
{
    login("wrong");
    EXPECT_EQ(recorder->next(), "login:-1001");
    // A refused login starts no heartbeat.
    EXPECT_FALSE(QVTradeHttp::manager()->isHeartbeatRunning());

    login();
    EXPECT_EQ(recorder->next(), "login:OK");
    auto calls = trading.calls("login");
    // The refused attempt counts as well, so the good login is at index 1.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].fields, (std::vector<std::string> { kUser, kPassword }));  // decoded by the fake
    EXPECT_EQ(QVTradeData::manager()->TOKEN(), trading.tokenOf(kUser));
    // The first beat at once, then one every 7 s with user and token.
    ASSERT_TRUE(waitFor([&] { return count("active") == 1; }));
    EXPECT_EQ(trading.calls("active")[0].fields, (std::vector<std::string> { kUser, *trading.tokenOf(kUser) }));
    // These two steps bracket the interval: nothing at 6.9 seconds, a beat at 7.0. With the first
    // one at once, the beats fall at 0, 7 and 14 seconds.
    advance(6.9, "active", 1);
    advance(0.1, "active", 2);
    advance(7, "active", 3);
    // Lets waiting work run before the list is checked: a beat that succeeds must not call the
    // delegate.
    ns::RunLoop::main().runOnce();
    EXPECT_TRUE(recorder->calls.empty());

    // The server forgets the session: the next beat ends it.
    QVTradeData::manager()->startTimer();
    // Only the server drops the session; the client learns of it from the answer to its next beat.
    // The price poll was started just before to show that the loss ends it too.
    trading.dropSessions();
    advance(7, "active", 4);
    EXPECT_EQ(recorder->next(), "activeError:-1019");
    auto http = QVTradeHttp::manager();
    EXPECT_FALSE(http->isHeartbeatRunning());
    EXPECT_FALSE(http->isSessionOpen());
    EXPECT_FALSE(QVTradeData::manager()->isPolling());
    EXPECT_EQ(QVTradeData::manager()->TOKEN(), "");
    EXPECT_EQ(QVTradeData::manager()->PASSWORD(), "");
    // Three more intervals pass and the count stays at 4.
    advance(21, "active", 4);
    // Nothing to log out of any more.
    http->destroy();
    EXPECT_EQ(count("logout"), 0u);
}

// destroy() may be called twice. The first call ends the session and sends the logout, the second
// finds nothing left to end.
TEST_F(QVTradeHttpTest, LeavingLogsOutOnceAndForgetsTheSecrets)
{
    login();
    EXPECT_EQ(recorder->next(), "login:OK");
    auto http = QVTradeHttp::manager();
    http->destroy();
    http->destroy();
    // Waits for the reply as well as the request, so that what follows sees a finished logout.
    ASSERT_TRUE(waitFor([&] { return count("logout") == 1 && http->requestsInFlight() == 0; }));
    EXPECT_EQ(trading.calls("logout")[0].fields, (std::vector<std::string> { kUser }));
    EXPECT_FALSE(trading.tokenOf(kUser));
    EXPECT_FALSE(http->isHeartbeatRunning());
    EXPECT_EQ(QVTradeData::manager()->PASSWORD(), "");
    EXPECT_EQ(QVTradeData::manager()->TOKEN(), "");
    // More than four heartbeat intervals. The main queue is drained afterwards so that a late
    // second logout would be counted.
    ns::RunLoop::main().advance(30);
    testsupport::drainMainQueue();
    EXPECT_EQ(count("logout"), 1u);
}

// The lists are stored in QVTradeData before the callback comes, so the tests read them right
// after next().
TEST_F(QVTradeHttpTest, AccountListsAndTheirQueries)
{
    auto http = QVTradeHttp::manager();
    auto data = QVTradeData::manager();
    data->setUSER(kUser);
    http->httpTradeUserData();
    EXPECT_EQ(recorder->next(), "userData");
    ASSERT_TRUE(data->userDataDict());
    EXPECT_EQ(data->userDataDict()->value("name"), "模拟账户");
    // The number picks the list and the delegate: 3 for positions, 4 for orders, 5 for history.
    http->httpTradeTata(3);
    EXPECT_EQ(recorder->next(), "hold");
    EXPECT_EQ(data->holdArray().size(), 1u);
    http->httpTradeTata(4);
    EXPECT_EQ(recorder->next(), "order");
    EXPECT_EQ(data->orderArray().size(), 1u);
    http->httpTradeTata(5);
    EXPECT_EQ(recorder->next(), "history");
    EXPECT_EQ(data->histroyArray().size(), 2u);
    // Any other type asks for the open positions.
    http->httpTradeTata(9);
    EXPECT_EQ(recorder->next(), "hold");
    auto asked = trading.requests("/getorderdata.aspx");
    ASSERT_EQ(asked.size(), 4u);
    // The request for type 9 went out as type=1, the one for open positions.
    EXPECT_EQ(asked[3].query, "userid=demo001&type=1&from=1");

    // A user id that could break the query travels escaped.
    data->setUSER("a&b c#");
    http->httpTradeUserData();
    EXPECT_EQ(recorder->next(), "userData");
    // Unescaped, the "&" would end the user id and the "#" would cut off the rest of the query.
    EXPECT_EQ(trading.requests("/getuserdata.aspx").back().query, "userid=a%26b%20c%23");
    // An unknown user's empty reply keeps the account and empties the list.
    EXPECT_EQ(data->userDataDict()->value("name"), "模拟账户");
    http->httpTradeTata(3);
    EXPECT_EQ(recorder->next(), "hold");
    // An empty reply is a valid empty list, so the position loaded earlier is gone.
    EXPECT_TRUE(data->holdArray().empty());
}

// Runs every request of the table through a server error, a cut connection and a garbage reply,
// and checks that the callback comes from the family that asked.
TEST_F(QVTradeHttpTest, EveryRequestReportsFaultsToItsFamily)
{
    auto http = QVTradeHttp::manager();
    auto data = QVTradeData::manager();
    data->setUSER(kUser);
    // One request with the callback names expected for it. The send closures capture local
    // variables by reference, so the table must not outlive the test body.
    struct Request {
        const char* name;
        std::function<void()> send;
        const char* failure;
        const char* garbage;  // what a 200 of garbage gives (as text, or as no text)
    };
    // The two servers' families treat garbage differently: the trading requests pass it on as a
    // finished reply, while register, retrieve and config expect JSON and report a failure.
    const Request requests[] = {
        { "login", [&] { login(); }, "loginFailure", "login" },
        { "account", [&] { http->httpTradeUserData(); }, "userDataFailure", "userData" },
        { "positions", [&] { http->httpTradeTata(3); }, "holdFailure", "hold" },
        { "orders", [&] { http->httpTradeTata(4); }, "orderFailure", "order" },
        { "history", [&] { http->httpTradeTata(5); }, "historyFailure", "history" },
        { "open",
            [&] {
                // The token "t" is made up; the point here is which callback comes, not whether
                // the order is accepted.
                http->httpTradeMarketOpen({ "MarketOpen", "AG", "1", "5761", "0", kUser, "t" });
            },
            "openCloseFailure", "openClose" },
        { "cancel stops",
            [&] {
                http->httpTradeCancelledSlSp({ "LimitClose", "AG", "1", "5750", "1", "0", "0", "P1", kUser, "t" });
            },
            "holdCancelledFailure", "holdCancelled" },
        { "cancel order",
            [&] {
                http->httpTradeCancelled({ "Cancelled", "OIL", "1", "525", "1", "O1", kUser, "t" });
            },
            "orderCancelledFailure", "orderCancelled" },
        { "register", [&] { http->httpTradeRegisterWithExcode("TJPME"); }, "registerFailure", "registerFailure" },
        { "retrieve", [&] { http->httpTradeRetrievePasswordWithExcode("TJPME"); }, "retrieveFailure",
            "retrieveFailure" },
        { "config", [&] { http->getTradeConfig(); }, "configFailure", "configFailure" },
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.name);
        // These three requests go to the community service, so the fault has to be set there; on
        // the trading server it would not touch them.
        bool community = std::string(request.name) == "register" || std::string(request.name) == "retrieve"
            || std::string(request.name) == "config";
        // The local flag hides the fixture's member of the same name, hence this->. The cast gives
        // both branches a common base type.
        fakes::FakePeer& peer = community ? static_cast<fakes::FakePeer&>(this->community) : trading;
        for (Fault fault : { Fault::Fail, Fault::Cut }) {
            peer.setFault(fault);
            request.send();
            EXPECT_EQ(recorder->next(), request.failure);
        }
        peer.setFault(Fault::Garbage);
        request.send();
        // Compares only the beginning, because the text of the reply may follow the name, as in
        // "openClose:" and what came back.
        EXPECT_TRUE(ns::hasPrefix(recorder->next(), request.garbage));
        peer.setFault(Fault::None);
    }
    // No request was left waiting, and garbage made no records.
    EXPECT_TRUE(waitFor([&] { return http->requestsInFlight() == 0; }));
    EXPECT_FALSE(data->userDataDict());
    EXPECT_TRUE(data->holdArray().empty());
    // A garbage answer to the login does not count as a session and starts no beats.
    EXPECT_FALSE(http->isHeartbeatRunning());
}

// The order of the steps matters: retrieving before registering gives 22, the first registration
// 0, a second one 23, and an unknown exchange code 21.
TEST_F(QVTradeHttpTest, DemoAccountRegisterRetrieveAndConfiguration)
{
    auto http = QVTradeHttp::manager();
    http->getTradeConfig();
    std::string config = recorder->next();
    EXPECT_TRUE(ns::contains(config, "\"trade_server_ip\":\"trade.test\"")) << config;
    auto fields = community.lastFields("server_config");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->size(), 2u);

    http->httpTradeRetrievePasswordWithExcode("TJPME");
    EXPECT_TRUE(ns::contains(recorder->next(), "\"code\":22"));
    http->httpTradeRegisterWithExcode("TJPME");
    std::string registered = recorder->next();
    ASSERT_TRUE(ns::contains(registered, "\"code\":0")) << registered;
    // Cuts at the first colon, the one the recorder put after "register"; the JSON behind it has
    // colons of its own.
    auto reply = ns::Value::parse(registered.substr(registered.find(':') + 1));
    std::string user = reply["trade_user"];
    std::string password = reply["trade_password"];
    // The account now exists on the trading server, although the request went to the community
    // service.
    EXPECT_TRUE(trading.account(user));
    auto sent = community.lastFields("register");
    ASSERT_TRUE(sent);
    std::vector<std::string> names;
    for (const auto& [name, value] : *sent)
        names.push_back(name);
    // Names and their order are compared, not the values.
    EXPECT_EQ(names, (std::vector<std::string> { "user_id", "excode", "token", "time", "key" }));

    http->httpTradeRegisterWithExcode("TJPME");
    EXPECT_TRUE(ns::contains(recorder->next(), "\"code\":23"));
    http->httpTradeRetrievePasswordWithExcode("TJPME");
    std::string retrieved = recorder->next();
    // Retrieving gives back the same password that registration handed out.
    EXPECT_TRUE(ns::contains(retrieved, "\"trade_password\":\"" + password + "\"")) << retrieved;
    http->httpTradeRegisterWithExcode("NOPE");
    EXPECT_TRUE(ns::contains(recorder->next(), "\"code\":21"));
}

// Counts requests on the server and notifications in the client side by side: a poll that fails
// raises the first number but not the second.
TEST_F(QVTradeHttpTest, PricePollEveryFiveSecondsOneInFlight)
{
    auto data = QVTradeData::manager();
    // The count is the observer's owner: a test that stops early leaves no
    // observer behind to count on into the next test.
    auto notified = std::make_shared<int>(0);
    // The counter is both the observer's owner and the object handed to the callback, so the
    // observer lasts only as long as this test holds it.
    ns::NotificationCenter::defaultCenter().addObserver<int>(
        notified, QVTradeData::kRefreshNotification, nullptr, [](int& count, const ns::Notification&) { ++count; });
    data->startTimer();
    data->startTimer();  // one timer
    // The first poll goes out at once, without moving the clock, and the second startTimer adds no
    // request.
    ASSERT_TRUE(waitFor([&] { return *notified == 1; }));
    EXPECT_EQ(requests("/getnewpriceall.aspx"), 1u);
    EXPECT_EQ(data->priceWithCode("OIL", 1), "520.5");  // three products are enough
    ns::RunLoop::main().advance(5);
    ASSERT_TRUE(waitFor([&] { return *notified == 2; }));

    // A held reply: the ticks meanwhile are dropped, not stacked.
    trading.setFault(Fault::Stall);
    ns::RunLoop::main().advance(5);
    // The third request has reached the server and its reply is held from here on.
    ASSERT_TRUE(waitFor([&] { return requests("/getnewpriceall.aspx") == 3; }));
    ns::RunLoop::main().advance(5);
    ns::RunLoop::main().advance(5);
    EXPECT_TRUE(data->isPollInFlight());
    // Cleared before the release, so that later polls are answered normally again.
    trading.setFault(Fault::None);
    trading.release();
    ASSERT_TRUE(waitFor([&] { return !data->isPollInFlight(); }));
    // Still 3: the two ticks during the hold are not made up for afterwards.
    EXPECT_EQ(requests("/getnewpriceall.aspx"), 3u);
    ns::RunLoop::main().advance(5);
    ASSERT_TRUE(waitFor([&] { return requests("/getnewpriceall.aspx") == 4 && !data->isPollInFlight(); }));

    // Garbage and a server error change no price and announce nothing.
    int before = *notified;
    for (Fault fault : { Fault::Garbage, Fault::Fail }) {
        trading.setFault(fault);
        ns::RunLoop::main().advance(5);
        ASSERT_TRUE(waitFor([&] { return !data->isPollInFlight(); }));
    }
    // Four requests before and one for each fault: polling goes on after a bad reply.
    EXPECT_TRUE(waitFor([&] { return requests("/getnewpriceall.aspx") == 6; }));
    EXPECT_EQ(*notified, before);
    // The last good price is still there after both faults.
    EXPECT_EQ(data->priceWithCode("OIL", 1), "520.5");

    data->destroy();
    EXPECT_FALSE(data->isPolling());
    ns::RunLoop::main().advance(30);
    // Six intervals after destroy() the count has not moved.
    EXPECT_EQ(requests("/getnewpriceall.aspx"), 6u);
}

}  // namespace
