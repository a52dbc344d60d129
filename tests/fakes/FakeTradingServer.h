#pragma once
// The trading server of one exchange, plain text over HTTP GET, as the
// client meets it on two ports: 8078 ("/index.aspx": login, heartbeat,
// logout, orders) and 8086 ("/getuserdata.aspx", "/getorderdata.aspx",
// "/getnewpriceall.aspx"). The fake listens on one free port; connectTo()
// gives the "net.connectTo" entries that send both of the client's ports
// there, and each page checks the port the request named (its Host header).
//
// The values of index.aspx are read raw, as the peer reads them: the query
// is exactly one "name=value" (split at the first "="), the value reversed,
// its letters' case swapped, Base64-decoded (standard alphabet, padded),
// UTF-8, then split at "|" into exactly the action's fields. Anything else
// answers "-1020". The user id of the read pages is percent-decoded.
//
// Replies: login "OK|<token>" or "-1001" (unknown user or wrong password);
// heartbeat "0" for a live session, else "-1019"; logout "OK"; an order
// "-1018" while the session lives, else "-1019". A cancel ("Cancelled")
// removes the pending order of its ticket when code, price and side are
// the order's texts exactly and the units its whole units ("1" for 1.9, as
// the client sends them); else "-1016" (no such order), "-1011" (units) or
// "-1012" (price). A "LimitClose" sets the stop-loss and take-profit of the
// ticket's position when code, whole units and the closing side are its
// own; else "-1015" (no such position) or "-1011". The read pages take no
// token: the user id selects the account; an unknown one gets an empty
// reply. Prices come from the price source.
//
// Orders fill as on the peer: "MarketOpen" opens a position at the current
// price of its side (buy at "buy", sell at "sell"), "LimitOpen" leaves a
// pending order (its price outside the band sell - limitpoint .. buy +
// limitpoint, its stops on the right side of it), "MarketClose" closes all
// or part of a position at the current price of the closing side into the
// history. Refusals: "-1010" (margin), "-1011" (units), "-1012" (price or
// product), "-1013"/"-1014" (stop-loss/take-profit on the wrong side),
// "-1015" (no such position). With followPrices on, every page first moves
// the book to the current prices: pending orders the price reached fill,
// positions whose stop-loss or take-profit the closing price reached close,
// and positions and the account summary are marked to the market.

#include "tests/fakes/FakePeer.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakes {

class FakeTradingServer : public FakePeer {
public:
    static constexpr int kOrderPort = 8078;
    static constexpr int kDataPort = 8086;

    struct Account {
        std::string password;
        std::string accountLine;  // getuserdata.aspx
        std::vector<std::string> positions;  // type=1
        std::vector<std::string> orders;  // type=2
        std::vector<std::string> closedTrades;  // type=3
    };
    // An encoded request the server accepted and decoded.
    struct Call {
        std::string action;  // "login", "active", "logout", "placeorder"
        std::vector<std::string> fields;
    };

    FakeTradingServer();
    // Stops serving before the accounts go: a request may still be answered.
    ~FakeTradingServer() override;

    // The peer's decoding of an encoded value; nullopt when it is not one.
    static std::optional<std::vector<std::string>> decode(std::string_view value);
    // The "net.connectTo" entries for a client that names this server `host`.
    std::vector<std::string> connectTo(std::string_view host) const;

    // A demo account with a summary line, one open position, one pending
    // order and two closed trades.
    void addAccount(const std::string& user, const std::string& password, const std::string& name = "模拟账户");
    void setAccount(const std::string& user, Account account);
    std::optional<Account> account(const std::string& user) const;

    // The whole body of getnewpriceall.aspx, asked for each time.
    void setPriceSource(std::function<std::string()> source);
    // The current token of the user's session, if one is open.
    std::optional<std::string> tokenOf(const std::string& user) const;
    // Forgets every session: the next heartbeat answers "-1019".
    void dropSessions();
    // The book follows the prices (fills, stops, marking); off by default,
    // so that scripted accounts stay as they were set.
    void setFollowPrices(bool follow);

    std::vector<Call> calls() const;
    std::vector<Call> calls(std::string_view action) const;

private:
    struct Quote {
        std::string buy;
        std::string sell;
        double limitpoint { 0 };
    };
    using Quotes = std::map<std::string, Quote, std::less<>>;

    Reply index(const Request& request);
    Reply userData(const Request& request);
    Reply orderData(const Request& request);
    static bool onPort(const Request& request, int port);
    // Under the lock.
    std::string cancelOrder(const std::string& user, const std::vector<std::string>& fields);
    std::string setStops(const std::string& user, const std::vector<std::string>& fields);
    std::string openAtMarket(const std::string& user, const std::vector<std::string>& fields, const Quote& quote);
    std::string openAtLimit(const std::string& user, const std::vector<std::string>& fields, const Quote& quote);
    std::string closeAtMarket(const std::string& user, const std::vector<std::string>& fields, const Quote& quote);

    // The prices of the source now (called without the lock held).
    Quotes currentQuotes() const;
    // Under the lock.
    void settle(const Quotes& quotes);
    void settleIfFollowing();
    void closePosition(const std::string& user, Account& account, std::size_t index, const std::string& units,
        const std::string& price);
    std::string nextTicket(char kind);

    mutable std::mutex m_mutex;
    std::map<std::string, Account> m_accounts;
    std::map<std::string, std::string> m_sessions;  // user -> token
    std::vector<Call> m_calls;
    std::function<std::string()> m_priceSource;
    unsigned m_tokenCount { 0 };
    unsigned m_ticketCount { 0 };
    bool m_followPrices { false };
    std::map<std::string, double> m_balances;  // user -> balance, once trading changed it
    std::map<std::string, double> m_orderAnchors;
    Quotes m_quotes;  // the prices the order being placed meets  // pending ticket -> its side's price when placed
};

}  // namespace fakes
