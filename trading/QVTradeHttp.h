#pragma once
// The one object through which the trading client talks to the trading
// server and to the community service's trading-account pages. Requests are
// numbered by type:
//   1 login, 2 account, 3 open positions, 4 pending orders, 5 closed
//   trades, 6 market open, 7 limit open, 8 market close, 9 limit close,
//   10 cancel stop-loss/take-profit, 11 cancel a pending order (GETs to the
//   trading server, text replies), 12 demo register, 13 demo password,
//   14 server configuration (community service POSTs, JSON replies).
// Replies are parsed into QVTradeData and reported to the delegate of the
// request's family (QVTradeDelegates.h) on the main thread.
//
// After a login the session is kept alive by a heartbeat every 7 s; a
// heartbeat answered "-1019" means the server dropped the session: the
// heartbeat and the price poll stop, the token and password are forgotten
// and the login delegate hears of it. destroy() (leaving the trading
// client) stops the heartbeat, drops the replies of requests still on their
// way and logs out.
//
// Main thread only.

#include "trading/QVTradeDelegates.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class Timer;
}
class QLHTTPRequestOperation;

class QVTradeHttp : public std::enable_shared_from_this<QVTradeHttp> {
public:
    static constexpr double kHeartbeatInterval = 7.0;
    static constexpr const char* kSessionLost = "-1019";
    static constexpr const char* kAccepted = "-1018";

    static std::shared_ptr<QVTradeHttp> manager();
    // Tests: a fresh client on the next manager() (the old one's heartbeat stops).
    static void resetShared();

    ~QVTradeHttp();

    void setLoginDelegate(std::weak_ptr<QVTradeLoginDelegate> d) { m_loginDelegate = std::move(d); }
    void setHoldDelegate(std::weak_ptr<QVTradeHoldViewDelegate> d) { m_holdDelegate = std::move(d); }
    void setOrderDelegate(std::weak_ptr<QVTradeOrderViewDelegate> d) { m_orderDelegate = std::move(d); }
    void setHistoryDelegate(std::weak_ptr<QVTradeHistoryViewDelegate> d) { m_historyDelegate = std::move(d); }
    void setOpenCloseViewDelegate(std::weak_ptr<QVTradeOpenCloseViewDelegate> d) { m_openCloseDelegate = std::move(d); }
    void setRegisterDelegate(std::weak_ptr<QVTradeRegisterDelegate> d) { m_registerDelegate = std::move(d); }
    void setRetrievePwdDelegate(std::weak_ptr<QVTradeRetrievePwdDelegate> d) { m_retrievePwdDelegate = std::move(d); }
    void setConfigDelegate(std::weak_ptr<QVTradeConfigDelegate> d) { m_configDelegate = std::move(d); }

    // ---- Requests (the outcome arrives through the delegates) ----
    void httpTradeLogin();
    void httpTradeUserData();
    // 4 pending orders, 5 closed trades, any other open positions.
    void httpTradeTata(int type);
    void httpTradeMarketOpen(const std::vector<std::string>& fields) { placeOrder(6, fields); }
    void httpTradeLimitOpen(const std::vector<std::string>& fields) { placeOrder(7, fields); }
    void httpTradeMarketClose(const std::vector<std::string>& fields) { placeOrder(8, fields); }
    void httpTradeLimitClose(const std::vector<std::string>& fields) { placeOrder(9, fields); }
    void httpTradeCancelledSlSp(const std::vector<std::string>& fields) { placeOrder(10, fields); }
    void httpTradeCancelled(const std::vector<std::string>& fields) { placeOrder(11, fields); }
    void httpTradeRegisterWithExcode(const std::string& excode);
    void httpTradeRetrievePasswordWithExcode(const std::string& excode);
    void getTradeConfig();

    // ---- Session ----
    void startTimer();
    void stopTimer();
    void onTimer() { httpTradeActive(); }
    void httpTradeActive();
    // Sends the logout while a session is open, then forgets token and password.
    void httpTradeLogout();
    void destroy();
    void active() { }

    bool isHeartbeatRunning() const { return m_timer != nullptr; }
    // From an accepted login to the logout or the session's loss.
    bool isSessionOpen() const { return m_sessionOpen; }
    // Requests sent and not answered yet (for the checks that nothing is
    // left running after the client is left).
    std::size_t requestsInFlight() const;

    // ---- Replies (called by the requests; public for tests) ----
    // Types 1 to 11; nullopt when the body was not text.
    void httpTradeFinashWithHttpType(int type, const std::optional<std::string>& reply);
    void httpTradeFinishWithHttpType(int type, const ns::Value& reply);
    void httpTradeFailureWithHttpType(int type);

private:
    void placeOrder(int type, const std::vector<std::string>& fields);
    // GETs `url` for a request of `type`; the reply is dropped when the
    // client was left (destroy) meanwhile.
    void send(int type, const std::string& url);
    void sendCommunity(int type, const std::string& excode);
    void track(std::shared_ptr<QLHTTPRequestOperation> operation);
    void heartbeatReply(const std::optional<std::string>& reply);
    void logoutEnded();

    std::weak_ptr<QVTradeLoginDelegate> m_loginDelegate;
    std::weak_ptr<QVTradeHoldViewDelegate> m_holdDelegate;
    std::weak_ptr<QVTradeOrderViewDelegate> m_orderDelegate;
    std::weak_ptr<QVTradeHistoryViewDelegate> m_historyDelegate;
    std::weak_ptr<QVTradeOpenCloseViewDelegate> m_openCloseDelegate;
    std::weak_ptr<QVTradeRegisterDelegate> m_registerDelegate;
    std::weak_ptr<QVTradeRetrievePwdDelegate> m_retrievePwdDelegate;
    std::weak_ptr<QVTradeConfigDelegate> m_configDelegate;

    std::shared_ptr<ns::Timer> m_timer;
    bool m_sessionOpen { false };
    unsigned m_visit { 0 };  // counts destroy(): replies of an earlier visit are dropped
    std::vector<std::weak_ptr<QLHTTPRequestOperation>> m_inFlight;
    std::size_t m_logoutsInFlight { 0 };
    bool m_loginWaits { false };  // a login waits for the logouts to be answered
    std::size_t m_communityInFlight { 0 };
};
