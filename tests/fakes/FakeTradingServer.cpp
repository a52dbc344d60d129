#include "tests/fakes/FakeTradingServer.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

#include <algorithm>

namespace fakes {

namespace {

constexpr const char* kBadRequest = "-1020";
constexpr const char* kWrongLogin = "-1001";
constexpr const char* kSessionLost = "-1019";
constexpr const char* kAccepted = "-1018";
constexpr const char* kWrongUnits = "-1011";
constexpr const char* kWrongPrice = "-1012";
constexpr const char* kOrderMissing = "-1016";
constexpr const char* kPositionMissing = "-1015";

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
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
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
    std::size_t equals = query.find('=');
    if (equals == std::string_view::npos || query.substr(0, equals) != name)
        return std::nullopt;
    return std::string(query.substr(equals + 1));
}

std::string defaultPrices()
{
    return "AG|5761|5765|5790|5730|1765500000|5|2\r\n"
           "OIL|520.5|521.0|523.0|518.0|1765500000|0.5|0.2\r\n"
           "CU|67210|67250|67400|67000|1765500000|20|10\r\n";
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
        std::function<std::string()> source;
        {
            std::lock_guard lock(m_mutex);
            source = m_priceSource;
        }
        return text(source());
    });
}

FakeTradingServer::~FakeTradingServer() { stop(); }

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
    return { ns::format("%@:%d:127.0.0.1:%d", host, kOrderPort, port()),
        ns::format("%@:%d:127.0.0.1:%d", host, kDataPort, port()) };
}

bool FakeTradingServer::onPort(const Request& request, int port)
{
    auto host = request.header("Host");
    return host && ns::hasSuffix(*host, ":" + std::to_string(port));
}

void FakeTradingServer::addAccount(const std::string& user, const std::string& password, const std::string& name)
{
    Account account;
    account.password = password;
    account.accountLine = name + "|100000.00|-120.50|95880.00|4000.00|0.00|0.00|4.00";
    account.positions = { "1|T100|P100001|1|2026-12-12 10:00:00|AG|0|2|5750|0|0|5750|5761|22.00|1|4000.00" };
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
    auto value = rawField(request.query, action);
    auto fields = value ? decode(*value) : std::nullopt;
    if (!fields)
        return text(kBadRequest);
    auto count = kFieldCounts.find(action);
    bool order = action == "placeorder";
    if ((count == kFieldCounts.end() && !order) || (count != kFieldCounts.end() && fields->size() != count->second)
        || (order && fields->size() < 3))
        return text(kBadRequest);

    std::lock_guard lock(m_mutex);
    m_calls.push_back({ action, *fields });
    const std::string& user = fields->front();
    if (action == "login") {
        auto account = m_accounts.find(user);
        if (account == m_accounts.end() || account->second.password != (*fields)[1])
            return text(kWrongLogin);
        std::string token = ns::format("%08x%04u", unsigned(std::hash<std::string>()(user)), ++m_tokenCount);
        m_sessions[user] = token;
        return text("OK|" + token);
    }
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
    if ((*fields)[0] == "Cancelled")
        return text(cancelOrder(orderUser, *fields));
    if ((*fields)[0] == "LimitClose")
        return text(setStops(orderUser, *fields));
    return text(kAccepted);
}

// "LimitClose|code|units|price|side|SL|TP|ticketid|USER|TOKEN": the
// ticket's position takes the stop-loss and take-profit ("0": none) when
// code, units and the closing side are the position's.
std::string FakeTradingServer::setStops(const std::string& user, const std::vector<std::string>& fields)
{
    if (fields.size() != 10)
        return kBadRequest;
    auto account = m_accounts.find(user);
    if (account == m_accounts.end())
        return kPositionMissing;
    for (auto& position : account->second.positions) {
        auto parts = ns::split(position, "|");
        if (parts.size() < 11 || parts[2] != fields[7])
            continue;
        std::string closingSide = parts[6] == "0" ? "1" : "0";
        if (parts[5] != fields[1] || fields[4] != closingSide)
            return kPositionMissing;
        if (parts[7] != fields[2])
            return kWrongUnits;
        parts[9] = fields[5];
        parts[10] = fields[6];
        position = ns::join(parts, "|");
        return kAccepted;
    }
    return kPositionMissing;
}

// "Cancelled|code|units|limitprice|buysell|ticketid|USER|TOKEN": the
// ticket's order goes when every other field is the order's own text.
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
        if (parts[7] != fields[2])
            return kWrongUnits;
        if (parts[8] != fields[3])
            return kWrongPrice;
        orders.erase(order);
        return kAccepted;
    }
    return kOrderMissing;
}

FakeHttpServer::Reply FakeTradingServer::userData(const Request& request)
{
    if (!onPort(request, kDataPort))
        return text("not found", 404);
    auto fields = exactly(decodeFields(request.query), { "userid" });
    if (!fields)
        return text("bad query", 400);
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
    std::string type = (*fields)["type"];
    auto found = account((*fields)["userid"].get<std::string>());
    if (type != "1" && type != "2" && type != "3")
        return text("bad query", 400);
    if (!found)
        return text("");
    const auto& lines = type == "1" ? found->positions : type == "2" ? found->orders : found->closedTrades;
    return text(ns::join(lines, "\r\n"));
}

}  // namespace fakes
