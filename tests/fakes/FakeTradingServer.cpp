/*
 * Simulates a trading back end that stores accounts as the same pipe-separated lines its replies
 * send. One listener plays two ports, told apart by the Host header: index takes encoded logins,
 * heartbeats and orders, while the data pages hand out account, order and price lines. An order is
 * decoded, logged, checked against its session and passed to the method for its kind, which edits
 * the account's lines. When prices are followed, settle first fills pending orders, applies stops
 * and recomputes the account line. One mutex guards this state; the price source is called without
 * it.
 */
#include "tests/fakes/FakeTradingServer.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "tests/fakes/BeijingTime.h"

#include <algorithm>
#include <cmath>

namespace fakes {

namespace {

// Each code is the whole reply body. Acceptance is a negative number like the refusals, so the
// sign does not tell success from failure.
constexpr const char* kBadRequest = "-1020";
constexpr const char* kWrongLogin = "-1001";
constexpr const char* kSessionLost = "-1019";
constexpr const char* kAccepted = "-1018";
constexpr const char* kWrongUnits = "-1011";
constexpr const char* kWrongPrice = "-1012";
constexpr const char* kOrderMissing = "-1016";
constexpr const char* kPositionMissing = "-1015";
constexpr const char* kNoMargin = "-1010";
constexpr const char* kWrongStopLoss = "-1013";
constexpr const char* kWrongTakeProfit = "-1014";
// Share of price times units tied up by a position or frozen by a pending order: 2 units at 5765
// need 5765 * 2 * 0.05 = 576.50.
constexpr double kMarginRate = 0.05;
// Share of price times units taken from the balance when a position closes; a pending order's line
// shows the same share of its limit price.
constexpr double kCommissionRate = 0.0005;

// Field indexes of the stored lines.
enum Position {
    // Counting goes on from 4, so kPosCode is 5 and kPositionFields is 16, the least number of
    // fields closeAtMarket and settle accept. The places must match the lines written by
    // openAtMarket, settle and addAccount; setStops uses the bare numbers 2, 5, 6, 7, 9 and 10 and
    // has to change with them.
    kPosTicket = 2,
    kPosOpenTime = 4,
    kPosCode,
    kPosSide,
    kPosUnits,
    kPosLimit,
    kPosSl,
    kPosTp,
    kPosKeep,
    kPosLast,
    kPosFloat,
    kPosCoef,
    kPosMargin,
    kPositionFields
};
// Places 5 to 10 hold the same things as in a position line, the price being the limit.
// kOrderFields comes to 13; cancelOrder uses bare numbers for the same layout.
enum Order {
    kOrdTicket = 2,
    kOrdCode = 5,
    kOrdSide,
    kOrdUnits,
    kOrdPrice,
    kOrdSl,
    kOrdTp,
    kOrdFrozen,
    kOrdCommission,
    kOrderFields
};

// A positive decimal text such as the client sends ("2", "0.85", "5761.5").
std::optional<double> positive(const std::string& text)
{
    // Signs, exponents and spaces are refused by the character test, a second point by the count.
    // "0" passes these tests but fails the comparison below, so zero units or a zero price count
    // as malformed.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos
        || std::count(text.begin(), text.end(), '.') > 1 || text == ".")
        return std::nullopt;
    double value = ns::doubleValue(text);
    return value > 0 ? std::optional(value) : std::nullopt;
}

// "0" is no stop; anything else must be a positive decimal.
std::optional<double> stopLevel(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // The character test keeps text that merely reads as zero from passing for "no stop"; "0.00"
    // passes. Callers must tell nullopt, a malformed level, from 0.0, no level.
    if (ns::doubleValue(text) == 0 && text.find_first_not_of("0.") == std::string::npos)
        return 0.0;
    return positive(text);
}

// The units of a stop or cancel request: the integer part of the record's ("1.9" -> "1").
std::string wholeUnits(const std::string& units) { return ns::format("%i", ns::intValue(units)); }

std::string money(double value) { return ns::format("%.2f", value); }
// Used for the units left after a partial close: %g drops trailing zeros, so 2 less 1 is stored as
// "1" and not as "1.00".
std::string amount(double value) { return ns::format("%g", value); }

std::string now() { return BeijingTime::now("yyyy-MM-dd HH:mm:ss"); }

// What a position earns at `close`: the price difference in its favour, per unit.
double profit(const std::vector<std::string>& position, double close)
{
    // Measured from kPosKeep, not from the limit price. A buy of 2 kept at 5750 earns (5761 -
    // 5750) * 2 = 22 at 5761; a sell with the same numbers loses 22.
    double open = ns::doubleValue(position[kPosKeep]);
    double units = ns::doubleValue(position[kPosUnits]);
    return (position[kPosSide] == "0" ? close - open : open - close) * units;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard Base64 with its padding, nothing else allowed.
std::optional<std::string> strictBase64(std::string_view text)
{
    // Whole groups of four only. Empty text passes and gives an empty string, which decode turns
    // into an empty field list.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group. The zero put
            // in its place fills the bit pattern, and the padding count then drops the bytes it
            // stands for: "QQ==" gives the single byte "A", "YWI=" gives "ab".
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun, nothing but more padding may follow, so "QQ=A" is refused.
            if (padding > 0 || (v[k] = base64Value(c)) < 0)
                return std::nullopt;
        }
        unsigned bits = unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
        out += char(bits >> 16 & 0xFF);
        if (padding < 2)
            out += char(bits >> 8 & 0xFF);
        if (padding < 1)
            out += char(bits & 0xFF);
    }
    return out;
}

// The value of the only field "name" of a raw query, or nullopt.
std::optional<std::string> rawField(std::string_view query, std::string_view name)
{
    // Only the first '=' separates, so Base64 padding inside the value survives. Nothing is
    // percent-decoded, and an '&' stays in the value, where decode then refuses it.
    std::size_t equals = query.find('=');
    if (equals == std::string_view::npos || query.substr(0, equals) != name)
        return std::nullopt;
    return std::string(query.substr(equals + 1));
}

// code|buy|sell|...: a buy pays the higher price, a sell gets the lower.
std::string defaultPrices()
{
    // The eight fields are the least currentQuotes accepts. It reads the code, both prices and the
    // seventh field, the distance a limit price must keep from the market.
    return "AG|5765|5761|5790|5730|1765500000|5|2\r\n"
           "OIL|521.0|520.5|523.0|518.0|1765500000|0.5|0.2\r\n"
           "CU|67250|67210|67400|67000|1765500000|20|10\r\n";
}

}  // namespace

FakeTradingServer::FakeTradingServer()
    : m_priceSource(defaultPrices)
{
    serve("GET", "/index.aspx", [this](const Request& request) { return index(request); });
    serve("GET", "/getuserdata.aspx", [this](const Request& request) { return userData(request); });
    serve("GET", "/getorderdata.aspx", [this](const Request& request) { return orderData(request); });
    serve("GET", "/getnewpriceall.aspx", [this](const Request& request) {
        if (!onPort(request, kDataPort) || !request.query.empty())
            return text("not found", 404);
        // Settling comes before the price reply too, so a client that only polls prices still
        // moves orders and positions on.
        settleIfFollowing();
        std::function<std::string()> source;
        {
            // The source is copied under the lock and called after it is released, so it may
            // itself call into this server without a deadlock.
            std::lock_guard lock(m_mutex);
            source = m_priceSource;
        }
        return text(source());
    });
}

// The page handlers capture this object, so serving has to end before its members are destroyed.
FakeTradingServer::~FakeTradingServer() { stop(); }

// Undoes the client's encoding in reverse order: turn the text round, swap the case of the
// letters, then decode Base64. "IXxy" becomes "yxXI", then "YXxi", then "a|b", which gives the
// fields "a" and "b". Padding therefore stands at the front of the sent value. Nullopt means
// malformed Base64 or UTF-8; an empty value gives an empty list, which the caller must check
// before reading fields.
std::optional<std::vector<std::string>> FakeTradingServer::decode(std::string_view value)
{
    std::string swapped(value.rbegin(), value.rend());
    for (char& c : swapped) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    auto bytes = strictBase64(swapped);
    if (!bytes || !ns::isValidUtf8(*bytes))
        return std::nullopt;
    if (bytes->empty())
        return std::vector<std::string>();
    return ns::split(*bytes, "|");
}

std::vector<std::string> FakeTradingServer::connectTo(std::string_view host) const
{
    // Each entry sends one of the two named ports to the single local listener. The request still
    // names the port it asked for in its Host header, which is what onPort goes by.
    return { ns::format("%@:%d:127.0.0.1:%d", host, kOrderPort, port()),
        ns::format("%@:%d:127.0.0.1:%d", host, kDataPort, port()) };
}

bool FakeTradingServer::onPort(const Request& request, int port)
{
    // A Host header without a port matches neither side, and its pages then answer 404.
    auto host = request.header("Host");
    return host && ns::hasSuffix(*host, ":" + std::to_string(port));
}

void FakeTradingServer::addAccount(const std::string& user, const std::string& password, const std::string& name)
{
    Account account;
    account.password = password;
    // The equity of 100000.00 includes the floating -120.50, so the balance behind this line is
    // 100120.50. settle and closePosition rely on that relation.
    account.accountLine = name + "|100000.00|-120.50|95880.00|4000.00|0.00|0.00|4.00";
    account.positions = { "1|T100|P100001|1|2026-12-12 10:00:00|AG|0|2|5750|0|0|5750|5761|22.00|1|4000.00" };
    // This order has no entry in m_orderAnchors, so settle never fills it however prices move; its
    // 1050.00 still counts as frozen margin.
    account.orders = { "2|T100|O100002|2|2026-12-12 10:05:00|OIL|1|1|525.0|0|0|1050.00|5.00" };
    account.closedTrades = { "3|T100|C100003|1|2026-12-11 15:00:00|CU|0|1|67000|67300|300.00|10.00|67000",
        "4|T100|C100004|2|2026-12-11 16:00:00|AG|1|1|5800|5780|20.00|2.00|5800" };
    setAccount(user, std::move(account));
}

void FakeTradingServer::setAccount(const std::string& user, Account account)
{
    std::lock_guard lock(m_mutex);
    m_accounts[user] = std::move(account);
}

// Returns a copy, so the caller can read it without the lock while orders go on changing the
// account.
std::optional<FakeTradingServer::Account> FakeTradingServer::account(const std::string& user) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_accounts.find(user);
    return found == m_accounts.end() ? std::nullopt : std::optional(found->second);
}

void FakeTradingServer::setPriceSource(std::function<std::string()> source)
{
    std::lock_guard lock(m_mutex);
    m_priceSource = std::move(source);
}

std::optional<std::string> FakeTradingServer::tokenOf(const std::string& user) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_sessions.find(user);
    return found == m_sessions.end() ? std::nullopt : std::optional(found->second);
}

// Settles nothing by itself; the flag is read by the next accepted index request or data page
// request. While it is off, stops and pending orders do not trigger and the account line keeps its
// figures, even after a trade.
void FakeTradingServer::setFollowPrices(bool follow)
{
    std::lock_guard lock(m_mutex);
    m_followPrices = follow;
}

// Accounts and positions stay; heartbeats and orders with the old tokens get kSessionLost until
// the user logs in again.
void FakeTradingServer::dropSessions()
{
    std::lock_guard lock(m_mutex);
    m_sessions.clear();
}

std::vector<FakeTradingServer::Call> FakeTradingServer::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Filters a copy, so the log itself keeps every call. The unfiltered calls() does the locking, and
// taking the lock here as well would deadlock.
std::vector<FakeTradingServer::Call> FakeTradingServer::calls(std::string_view action) const
{
    auto all = calls();
    std::erase_if(all, [&](const Call& call) { return call.action != action; });
    return all;
}

FakeHttpServer::Reply FakeTradingServer::index(const Request& request)
{
    if (!onPort(request, kOrderPort))
        return text("not found", 404);
    std::size_t equals = request.query.find('=');
    std::string action = request.query.substr(0, equals);
    static const std::map<std::string, std::size_t> kFieldCounts { { "login", 2 }, { "active", 2 }, { "logout", 1 } };
    // The field name is the action, so a query without '=' fails here and is answered as a bad
    // request.
    auto value = rawField(request.query, action);
    auto fields = value ? decode(*value) : std::nullopt;
    if (!fields)
        return text(kBadRequest);
    auto count = kFieldCounts.find(action);
    bool order = action == "placeorder";
    // Guards the field access below: front() needs one field, login reads a second, and an order
    // needs at least its kind, user and token. Requests refused up to here are not logged in
    // m_calls.
    if ((count == kFieldCounts.end() && !order) || (count != kFieldCounts.end() && fields->size() != count->second)
        || (order && fields->size() < 3))
        return text(kBadRequest);

    // Has to come before the lock, because currentQuotes takes the same non-recursive mutex. The
    // same quotes then serve settling and the order, so both see one set of prices.
    Quotes quotes = currentQuotes();
    std::lock_guard lock(m_mutex);
    // Logged before the password or session check, so refused logins and orders appear in calls()
    // too.
    m_calls.push_back({ action, *fields });
    if (m_followPrices)
        settle(quotes);
    const std::string& user = fields->front();
    if (action == "login") {
        auto account = m_accounts.find(user);
        if (account == m_accounts.end() || account->second.password != (*fields)[1])
            return text(kWrongLogin);
        // The counter makes each token new even for the same user. A second login overwrites the
        // first token, and the earlier client then gets kSessionLost.
        std::string token = ns::format("%08x%04u", unsigned(std::hash<std::string>()(user)), ++m_tokenCount);
        m_sessions[user] = token;
        return text("OK|" + token);
    }
    // Must return before the user is read from the last but one field: a logout has a single
    // field, and the index would wrap below zero. Logging out a user without a session is also
    // answered OK.
    if (action == "logout") {
        m_sessions.erase(user);
        return text("OK");
    }
    // The heartbeat and the orders end with the user and the token.
    const std::string& orderUser = (*fields)[fields->size() - 2];
    const std::string& token = fields->back();
    auto session = m_sessions.find(action == "active" ? user : orderUser);
    bool live = session != m_sessions.end() && session->second == token;
    if (action == "active")
        return text(live ? "0" : kSessionLost);
    if (!live)
        return text(kSessionLost);
    // Cancelling and setting stops are handled before the quote lookup, so they work even for a
    // code that has no current price.
    if ((*fields)[0] == "Cancelled")
        return text(cancelOrder(orderUser, *fields));
    const std::string& kind = (*fields)[0];
    if (kind == "LimitClose")
        return text(setStops(orderUser, *fields));
    if (kind == "MarketOpen" || kind == "LimitOpen" || kind == "MarketClose") {
        auto quote = quotes.find((*fields)[1]);
        // A code missing from the price list is answered as a wrong price, before the order's own
        // fields are looked at.
        if (quote == quotes.end())
            return text(kWrongPrice);
        if (kind == "MarketOpen")
            return text(openAtMarket(orderUser, *fields, quote->second));
        if (kind == "LimitOpen")
            return text(openAtLimit(orderUser, *fields, quote->second));
        return text(closeAtMarket(orderUser, *fields, quote->second));
    }
    return text(kBadRequest);
}

// Takes m_mutex itself, so never call it with the lock held. An empty source gives no quotes at
// all, and with no quotes settle leaves orders and positions untouched.
FakeTradingServer::Quotes FakeTradingServer::currentQuotes() const
{
    std::function<std::string()> source;
    {
        std::lock_guard lock(m_mutex);
        source = m_priceSource;
    }
    Quotes quotes;
    for (const std::string& line : ns::split(source ? source() : std::string(), "\n")) {
        // Trimming removes the "\r" that splitting at "\n" leaves. Lines with fewer than eight
        // fields are skipped, and a repeated code keeps its last line. The prices stay text so
        // that a traded "521.0" is stored just as it was quoted.
        auto parts = ns::split(ns::trimWhitespaceAndNewlines(line), "|");
        if (parts.size() >= 8)
            quotes[parts[0]] = { parts[1], parts[2], ns::doubleValue(parts[6]) };
    }
    return quotes;
}

// Needs the lock. Positions, orders and closed trades share one counter, so the number alone is
// unique among the tickets made here: P200001 may be followed by O200002. Callers cut off the
// letter to get the numeric id.
std::string FakeTradingServer::nextTicket(char kind) { return ns::format("%c%06u", kind, 200000 + ++m_ticketCount); }

// "MarketOpen|code|units|price|side|USER|TOKEN": a position at the side's price now.
std::string FakeTradingServer::openAtMarket(
    const std::string& user, const std::vector<std::string>& fields, const Quote& quote)
{
    if (fields.size() != 7)
        return kBadRequest;
    const std::string& side = fields[4];
    auto units = positive(fields[2]);
    if (side != "0" && side != "1")
        return kBadRequest;
    if (!units || std::floor(*units) != *units)
        return kWrongUnits;
    // The price sent only has to be a positive number; the trade itself uses the quote, so a
    // client with slightly old prices is still accepted.
    if (!positive(fields[3]))
        return kWrongPrice;
    auto account = m_accounts.find(user);
    if (account == m_accounts.end())
        return kSessionLost;
    const std::string& price = side == "0" ? quote.buy : quote.sell;
    double margin = ns::doubleValue(price) * *units * kMarginRate;
    // Compares with the available margin as last written to the account line. Opening a position
    // does not lower that figure; settle does so on its next pass.
    auto summary = ns::split(account->second.accountLine, "|");
    if (summary.size() >= 4 && margin > ns::doubleValue(summary[3]))
        return kNoMargin;
    std::string ticket = nextTicket('P');
    std::string close = side == "0" ? quote.sell : quote.buy;
    std::vector<std::string> position { ticket.substr(1), "T" + ticket.substr(1), ticket, "1", now(), fields[1], side,
        fields[2], "0", "0", "0", price, close, "0.00", "1", money(margin) };
    // A new position starts with the spread as its loss: 2 AG bought at 5765 and marked at the
    // sell price 5761 show (5761 - 5765) * 2 = -8.00.
    position[kPosFloat] = money(profit(position, ns::doubleValue(close)));
    account->second.positions.push_back(ns::join(position, "|"));
    return kAccepted;
}

// "LimitOpen|code|units|price|side|SL|TP|USER|TOKEN": a pending order
// outside the band, its stops on the losing and the winning side of its price.
std::string FakeTradingServer::openAtLimit(
    const std::string& user, const std::vector<std::string>& fields, const Quote& quote)
{
    if (fields.size() != 9)
        return kBadRequest;
    const std::string& side = fields[4];
    auto units = positive(fields[2]);
    auto price = positive(fields[3]);
    auto stopLoss = stopLevel(fields[5]);
    auto takeProfit = stopLevel(fields[6]);
    if (side != "0" && side != "1")
        return kBadRequest;
    if (!units || std::floor(*units) != *units)
        return kWrongUnits;
    // With AG at 5765 and 5761 and a distance of 5, any limit from 5756 to 5770 is refused, both
    // ends included; 5755 and 5771 are accepted. The band is the same for buys and sells.
    double below = ns::doubleValue(quote.sell) - quote.limitpoint;
    double above = ns::doubleValue(quote.buy) + quote.limitpoint;
    if (!price || (*price >= below && *price <= above))
        return kWrongPrice;
    bool buy = side == "0";
    // A buy at 5750 may stop at 5740 but not at 5750 or above; for a sell the comparison turns
    // round. Zero skips the test, since it means no stop.
    if (!stopLoss || (*stopLoss != 0 && (buy ? *stopLoss >= *price : *stopLoss <= *price)))
        return kWrongStopLoss;
    if (!takeProfit || (*takeProfit != 0 && (buy ? *takeProfit <= *price : *takeProfit >= *price)))
        return kWrongTakeProfit;
    auto account = m_accounts.find(user);
    if (account == m_accounts.end())
        return kSessionLost;
    std::string ticket = nextTicket('O');
    // 2 units at 5750 freeze 5750 * 2 * 0.05 = 575.00, and the commission shown is 5.75. On a
    // fill, settle moves the frozen amount over as the position's margin.
    double frozen = *price * *units * kMarginRate;
    account->second.orders.push_back(
        ns::join({ ticket.substr(1), "T" + ticket.substr(1), ticket, "2", now(), fields[1], side, fields[2], fields[3],
                     fields[5], fields[6], money(frozen), money(*price * *units * kCommissionRate) },
            "|"));
    // Keeps the side's price at the time of placing. settle needs it to know whether the market
    // has to fall or rise to reach the limit, and skips orders without it.
    m_orderAnchors[ticket] = ns::doubleValue(buy ? quote.buy : quote.sell);
    return kAccepted;
}

// "MarketClose|code|units|price|side|ticketid|USER|TOKEN": all or part of
// the ticket's position at the closing side's price now.
std::string FakeTradingServer::closeAtMarket(
    const std::string& user, const std::vector<std::string>& fields, const Quote& quote)
{
    if (fields.size() != 8)
        return kBadRequest;
    auto account = m_accounts.find(user);
    if (account == m_accounts.end())
        return kPositionMissing;
    auto& positions = account->second.positions;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        auto parts = ns::split(positions[i], "|");
        if (parts.size() < kPositionFields || parts[kPosTicket] != fields[5])
            continue;
        // The request names the side of the closing trade, not that of the position: a buy
        // position "0" is closed with "1" at the sell price.
        std::string closingSide = parts[kPosSide] == "0" ? "1" : "0";
        if (parts[kPosCode] != fields[1] || fields[4] != closingSide)
            return kPositionMissing;
        auto units = positive(fields[2]);
        // Any positive amount up to the units held will do, fractions included, unlike the whole
        // units needed to open.
        if (!units || *units > ns::doubleValue(parts[kPosUnits]))
            return kWrongUnits;
        if (!positive(fields[3]))
            return kWrongPrice;
        closePosition(user, account->second, i, fields[2], closingSide == "0" ? quote.buy : quote.sell);
        // The position may have been erased by now, so the loop must not go on with its index.
        return kAccepted;
    }
    return kPositionMissing;
}

// Under the lock: `units` of position `index` close at `price` into the history.
void FakeTradingServer::closePosition(
    const std::string& user, Account& account, std::size_t index, const std::string& units, const std::string& price)
{
    auto parts = ns::split(account.positions[index], "|");
    double closed = ns::doubleValue(units);
    double held = ns::doubleValue(parts[kPosUnits]);
    // The copy carries only the units being closed, so that profit covers just that share. Closing
    // 1 of 2 AG kept at 5750 at a price of 5761 earns 11.00 and costs 2.88 commission.
    auto part = parts;
    part[kPosUnits] = units;
    double earned = profit(part, ns::doubleValue(price));
    double commission = ns::doubleValue(price) * closed * kCommissionRate;
    std::string ticket = nextTicket('C');
    // Goes in at the front, so the newest trade leads the history.
    account.closedTrades.insert(account.closedTrades.begin(),
        ns::join({ ticket.substr(1), parts[1], parts[kPosTicket], "1", now(), parts[kPosCode], parts[kPosSide], units,
                     parts[kPosKeep], price, money(earned), money(commission), parts[kPosKeep] },
            "|"));
    // The balance leaves out floating profit. At the first need it is worked out from the account
    // line as equity less floating; from then on the stored value counts and the line is not read
    // for it again.
    auto balance = m_balances.find(user);
    if (balance == m_balances.end()) {
        auto summary = ns::split(account.accountLine, "|");
        double start = summary.size() >= 3 ? ns::doubleValue(summary[1]) - ns::doubleValue(summary[2]) : 0;
        balance = m_balances.emplace(user, start).first;
    }
    balance->second += earned - commission;
    if (held - closed <= 0) {
        account.positions.erase(account.positions.begin() + std::ptrdiff_t(index));
        return;
    }
    parts[kPosUnits] = amount(held - closed);
    // The remaining units keep their share of the margin: after closing 1 of 2 units, 4000.00
    // becomes 2000.00. The rest of the line, stops and opening price included, stays the same.
    parts[kPosMargin] = money(ns::doubleValue(parts[kPosMargin]) * (held - closed) / held);
    account.positions[index] = ns::join(parts, "|");
}

// Under the lock: fills, stops and marks at the current prices.
void FakeTradingServer::settle(const Quotes& quotes)
{
    for (auto& [user, account] : m_accounts) {
        // Pending orders fill once the price of their side reaches them.
        for (std::size_t i = 0; i < account.orders.size();) {
            // A line that is too short, has no quote or has no anchor stays pending and is stepped
            // over.
            auto order = ns::split(account.orders[i], "|");
            auto quote = order.size() >= kOrderFields ? quotes.find(order[kOrdCode]) : quotes.end();
            auto anchor = order.size() >= kOrderFields ? m_orderAnchors.find(order[kOrdTicket]) : m_orderAnchors.end();
            if (quote == quotes.end() || anchor == m_orderAnchors.end()) {
                ++i;
                continue;
            }
            bool buy = order[kOrdSide] == "0";
            double now = ns::doubleValue(buy ? quote->second.buy : quote->second.sell);
            double limit = ns::doubleValue(order[kOrdPrice]);
            // An order waits on the far side of its limit. A buy at 5750 placed when the price was
            // 5765 fills once the price is 5750 or less; a buy at 5780 placed at 5765 fills at
            // 5780 or more.
            if (anchor->second > limit ? now > limit : now < limit) {
                ++i;
                continue;
            }
            // The fill is booked at the limit price, not at the current one. Positions are gone
            // through after this loop, so a new one is marked, and its stops tested, in the same
            // pass. The time needs the qualified ::fakes::now because the local price hides that
            // name.
            std::string ticket = nextTicket('P');
            account.positions.push_back(
                ns::join({ ticket.substr(1), order[1], ticket, "2", ::fakes::now(), order[kOrdCode], order[kOrdSide],
                             order[kOrdUnits], order[kOrdPrice], order[kOrdSl], order[kOrdTp], order[kOrdPrice],
                             order[kOrdPrice], "0.00", "1", order[kOrdFrozen] },
                    "|"));
            m_orderAnchors.erase(anchor);
            // Erasing moves the next order to index i, so i stays as it is.
            account.orders.erase(account.orders.begin() + std::ptrdiff_t(i));
        }
        // Positions: closed at a stop the closing price reached, else marked.
        double floating = 0, used = 0, frozen = 0;
        for (std::size_t i = 0; i < account.positions.size();) {
            auto parts = ns::split(account.positions[i], "|");
            if (parts.size() < kPositionFields) {
                ++i;
                continue;
            }
            auto quote = quotes.find(parts[kPosCode]);
            if (quote == quotes.end()) {
                // No price: the position counts as it was last marked.
                floating += ns::doubleValue(parts[kPosFloat]);
                used += ns::doubleValue(parts[kPosMargin]);
                ++i;
                continue;
            }
            bool buy = parts[kPosSide] == "0";
            // A position is valued at the price that would close it: the sell price for a buy, the
            // buy price for a sell.
            const std::string& closeText = buy ? quote->second.sell : quote->second.buy;
            double close = ns::doubleValue(closeText);
            double stopLoss = ns::doubleValue(parts[kPosSl]);
            double takeProfit = ns::doubleValue(parts[kPosTp]);
            bool stopped = (stopLoss != 0 && (buy ? close <= stopLoss : close >= stopLoss))
                || (takeProfit != 0 && (buy ? close >= takeProfit : close <= takeProfit));
            if (stopped) {
                // Closes at the current price even if it has gone past the stop: a buy with its
                // stop at 5740 and a sell price of 5735 closes at 5735. Closing all units erases
                // the line, so the loop goes on with the same index.
                closePosition(user, account, i, parts[kPosUnits], closeText);
                continue;
            }
            parts[kPosLast] = closeText;
            parts[kPosFloat] = money(profit(parts, close));
            floating += ns::doubleValue(parts[kPosFloat]);
            used += ns::doubleValue(parts[kPosMargin]);
            account.positions[i++] = ns::join(parts, "|");
        }
        // Summed after the fills, so the margin of a filled order counts once, as used and no
        // longer as frozen.
        for (const auto& line : account.orders) {
            auto order = ns::split(line, "|");
            if (order.size() >= kOrderFields)
                frozen += ns::doubleValue(order[kOrdFrozen]);
        }
        // name|currentequity|floatpl|availablemargin|usedmargin|frozenmargin|frozecommission|riskrate
        auto summary = ns::split(account.accountLine, "|");
        if (summary.size() < 8)
            continue;
        // The demo account at the default prices shows it: balance 100120.50 plus floating 22.00
        // gives equity 100142.50; less 4000.00 used and 1050.00 frozen, 95092.50 is available, and
        // the risk rate is 3.99. emplace leaves an existing balance alone, so profits already
        // booked are kept.
        auto balance = m_balances.emplace(user, ns::doubleValue(summary[1]) - ns::doubleValue(summary[2])).first;
        double equity = balance->second + floating;
        summary[1] = money(equity);
        summary[2] = money(floating);
        summary[3] = money(equity - used - frozen);
        summary[4] = money(used);
        summary[5] = money(frozen);
        summary[7] = money(equity > 0 ? used / equity * 100 : 0);
        account.accountLine = ns::join(summary, "|");
    }
}

// "LimitClose|code|units|price|side|SL|TP|ticketid|USER|TOKEN": the
// ticket's position takes the stop-loss and take-profit ("0": none) when
// code, whole units and the closing side are the position's.
std::string FakeTradingServer::setStops(const std::string& user, const std::vector<std::string>& fields)
{
    if (fields.size() != 10)
        return kBadRequest;
    auto account = m_accounts.find(user);
    if (account == m_accounts.end())
        return kPositionMissing;
    for (auto& position : account->second.positions) {
        auto parts = ns::split(position, "|");
        // Only places up to 10 are used here, so a line with 11 fields is enough, though settle
        // would skip it.
        if (parts.size() < 11 || parts[2] != fields[7])
            continue;
        std::string closingSide = parts[6] == "0" ? "1" : "0";
        if (parts[5] != fields[1] || fields[4] != closingSide)
            return kPositionMissing;
        // Compared as text: a position of "1.9" wants exactly "1", and "1.0" is refused.
        if (wholeUnits(parts[7]) != fields[2])
            return kWrongUnits;
        // The texts are stored as sent, and settle reads them as numbers on its next pass. Both
        // levels are replaced together, so sending "0" for one removes it.
        parts[9] = fields[5];
        parts[10] = fields[6];
        position = ns::join(parts, "|");
        return kAccepted;
    }
    return kPositionMissing;
}

// "Cancelled|code|units|limitprice|buysell|ticketid|USER|TOKEN": the
// ticket's order goes when every other field is the order's own text (the
// units its whole units).
std::string FakeTradingServer::cancelOrder(const std::string& user, const std::vector<std::string>& fields)
{
    if (fields.size() != 8)
        return kBadRequest;
    auto account = m_accounts.find(user);
    if (account == m_accounts.end())
        return kOrderMissing;
    auto& orders = account->second.orders;
    for (auto order = orders.begin(); order != orders.end(); ++order) {
        auto parts = ns::split(*order, "|");
        if (parts.size() < 9 || parts[2] != fields[5])
            continue;
        if (parts[5] != fields[1] || parts[6] != fields[4])
            return kOrderMissing;
        if (wholeUnits(parts[7]) != fields[2])
            return kWrongUnits;
        // Also a text comparison, so an order stored at "525.0" is not cancelled by "525".
        if (parts[8] != fields[3])
            return kWrongPrice;
        // Erasing invalidates the iterator, so the method returns at once.
        orders.erase(order);
        return kAccepted;
    }
    return kOrderMissing;
}

void FakeTradingServer::settleIfFollowing()
{
    {
        // The lock is let go between the check and the settling because currentQuotes needs it. If
        // following is switched off in between, this one pass still runs.
        std::lock_guard lock(m_mutex);
        if (!m_followPrices)
            return;
    }
    Quotes quotes = currentQuotes();
    std::lock_guard lock(m_mutex);
    settle(quotes);
}

FakeHttpServer::Reply FakeTradingServer::userData(const Request& request)
{
    if (!onPort(request, kDataPort))
        return text("not found", 404);
    auto fields = exactly(decodeFields(request.query), { "userid" });
    if (!fields)
        return text("bad query", 400);
    settleIfFollowing();
    // Read after settling, so the line already holds the new figures. An unknown user gets an
    // empty text, not an error status.
    auto found = account((*fields)["userid"].get<std::string>());
    return text(found ? found->accountLine : "");
}

FakeHttpServer::Reply FakeTradingServer::orderData(const Request& request)
{
    if (!onPort(request, kDataPort))
        return text("not found", 404);
    auto fields = exactly(decodeFields(request.query), { "userid", "type", "from" });
    if (!fields || (*fields)["from"] != "1")
        return text("bad query", 400);
    settleIfFollowing();
    std::string type = (*fields)["type"];
    auto found = account((*fields)["userid"].get<std::string>());
    if (type != "1" && type != "2" && type != "3")
        return text("bad query", 400);
    if (!found)
        return text("");
    // Type 1 is open positions, 2 pending orders and 3 closed trades. The lines go out in stored
    // order, and an empty list gives the same empty text as an unknown user.
    const auto& lines = type == "1" ? found->positions : type == "2" ? found->orders : found->closedTrades;
    return text(ns::join(lines, "\r\n"));
}

}  // namespace fakes
