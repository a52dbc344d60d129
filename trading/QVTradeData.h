#pragma once
// The trading client's one store of session state: the account kind, the
// credentials and token, the trading server's host, the chosen exchange's
// products and their latest prices, and the last account record, open
// positions, pending orders and closed trades that QVTradeHttp parsed. It
// also runs the price poll: every 5 s (one request in flight at most) all
// prices are fetched and NotificationQVTradeRefresh announces them.
//
// The password and token live only here, in memory, for the session; the
// logout and a lost session clear them (clearSecrets).
//
// The exchange is the one named by the user default "CurrentExchange" in
// the stored configuration "ExchangeInfo": its products, and its host when
// QVTradeHostCheck accepts it. initData rebuilds both when the choice or
// the configuration changes.
//
// Main thread only.

#include "trading/QVTradeRecord.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {
class Timer;
}
class QLHTTPRequestOperation;

class QVTradeData : public std::enable_shared_from_this<QVTradeData> {
public:
    static constexpr const char* kRefreshNotification = "NotificationQVTradeRefresh";
    static constexpr double kPollInterval = 5.0;
    static constexpr int kRealAccount = 1;
    static constexpr int kDemoAccount = 2;

    static std::shared_ptr<QVTradeData> manager();
    // Tests: a fresh store on the next manager() (the old one's poll stops).
    static void resetShared();

    QVTradeData();
    ~QVTradeData();

    // ---- Session ----
    int LGOIN_TYPE() const { return m_loginType; }
    void setLGOIN_TYPE(int type) { m_loginType = type; }
    const std::string& USER() const { return m_user; }
    void setUSER(std::string user) { m_user = std::move(user); }
    const std::string& PASSWORD() const { return m_password; }
    void setPASSWORD(std::string password) { m_password = std::move(password); }
    const std::string& TOKEN() const { return m_token; }
    void setTOKEN(std::string token) { m_token = std::move(token); }
    // Forgets the password and the token.
    void clearSecrets();

    const std::optional<QVTradeRecord>& userDataDict() const { return m_userData; }
    void setUserDataDict(QVTradeRecord record) { m_userData = std::move(record); }
    const std::vector<QVTradeRecord>& holdArray() const { return m_holds; }
    void setHoldArray(std::vector<QVTradeRecord> records) { m_holds = std::move(records); }
    const std::vector<QVTradeRecord>& orderArray() const { return m_orders; }
    void setOrderArray(std::vector<QVTradeRecord> records) { m_orders = std::move(records); }
    const std::vector<QVTradeRecord>& histroyArray() const { return m_history; }
    void setHistroyArray(std::vector<QVTradeRecord> records) { m_history = std::move(records); }

    // The chosen exchange's name ("津贵所"), not its code.
    const std::string& currentExcode() const { return m_currentExcode; }
    // The trading server's host, ready for a URL; empty while none is known
    // or the configured one was refused (hostProblem says why).
    const std::string& K_QV_TRADE_DEMO_HOST() const { return m_host; }
    const std::string& host() const { return m_host; }
    const std::string& hostProblem() const { return m_hostProblem; }

    // ---- Exchange and products ----
    // Rebuilds the product list and the host from "ExchangeInfo" and
    // "CurrentExchange"; another exchange or host empties the prices.
    void initData();
    const std::vector<std::string>& productCodeArray() const { return m_productCodes; }
    std::optional<std::string> productNameWithCode(std::string_view code) const;
    // Null before the first price of the product.
    const QVTradeRecord* productDataWithCode(std::string_view code) const;
    // The sell price when `buySell` is not 0, else the buy price.
    std::optional<std::string> priceWithCode(std::string_view code, int buySell) const;
    std::optional<std::string> limitpointWithCode(std::string_view code) const;
    std::optional<std::string> buyselldcWithCode(std::string_view code) const;

    // ---- Names and URLs ----
    // The URL format of a request type (1 to 14), "" for any other.
    static std::string baseUrlStr(int type);
    // "买" when the side's integer value is 0, else "卖".
    static std::string nameWithBuySell(std::string_view side);
    static std::string nameWithTradeHttpType(int type);

    // ---- Price poll ----
    void startTimer();
    void stopTimer();
    void onTimer();
    void httpProductData();
    // Stops the price poll and the heartbeat.
    void destroy();
    bool isPolling() const { return m_timer != nullptr; }
    bool isPollInFlight() const { return m_isRun; }
    // Takes a price reply: every line of at least 8 fields replaces its
    // product's record; true (and the notification posted) when one did.
    bool takePriceReply(std::string_view reply);

private:
    void readExchange();

    int m_loginType { kDemoAccount };
    std::string m_user;
    std::string m_password;
    std::string m_token;
    std::optional<QVTradeRecord> m_userData;
    std::vector<QVTradeRecord> m_holds;
    std::vector<QVTradeRecord> m_orders;
    std::vector<QVTradeRecord> m_history;
    std::string m_currentExcode;
    std::string m_host;
    std::string m_hostProblem;

    std::vector<std::string> m_productCodes;
    std::map<std::string, std::string, std::less<>> m_productNames;
    std::map<std::string, QVTradeRecord, std::less<>> m_productData;

    std::shared_ptr<ns::Timer> m_timer;
    bool m_isRun { false };
    std::weak_ptr<QLHTTPRequestOperation> m_pollOperation;
    unsigned m_pollNumber { 0 };  // tells a cancelled poll's late reply from the current one
};
