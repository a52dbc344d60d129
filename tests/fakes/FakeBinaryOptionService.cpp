/*
 * Plays the server side of a betting game: it checks signed forms, takes stakes, keeps positions
 * and pays out those that win. Each request passes the one handler that route builds, which checks
 * form, time, signature and user in that order, then settles due positions and runs the endpoint's
 * action. Balances, positions and the last accepted fields share m_mutex; the handler holds it
 * across settling and the action, so an action sees and reports a settled state. Methods named
 * "Locked", and the actions themselves, expect the caller to hold it.
 */
#include "tests/fakes/FakeBinaryOptionService.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"
#include "tests/fakes/FakeCommunityService.h"

#include <algorithm>

namespace fakes {

namespace {

struct Listed {
    const char* excode;
    const char* code;
    const char* excodeName;
};
const Listed kAssets[] = { { "WGJS", "XAU", "国际黄金" }, { "WGJS", "XAG", "国际黄金" }, { "WH", "EURUSD", "外汇" },
    { "WH", "AUDUSD", "外汇" }, { "WH", "USDJPY", "外汇" } };

ns::Value refusal(int code, const char* msg) { return { { "code", code }, { "msg", msg } }; }

std::string get(const ns::Value& fields, const char* name) { return fields[name].get<std::string>(); }

bool isDigits(std::string_view text)
{
    // At most 15 digits, so the value fits a long long and also converts to double exactly; submit
    // relies on both for the stake.
    return !text.empty() && text.size() < 16 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A positive decimal number as a price or payout is written: digits with at
// most one ".".
bool isPrice(std::string_view text)
{
    // "1.25" passes, while ".5", "5." and "1.2.3" fail; signs and exponents fail on the character
    // set.
    if (text.empty() || text.size() > 24 || text.front() == '.' || text.back() == '.'
        || std::count(text.begin(), text.end(), '.') > 1
        || text.find_first_not_of("0123456789.") != std::string_view::npos)
        return false;
    // "0.00" has the right form but is refused here, as a price must be above zero.
    return ns::doubleValue(text) > 0;
}

long long now() { return static_cast<long long>(ns::Clock::current().now()); }

FakeHttpServer::Reply jsonReply(const ns::Value& value)
{
    return FakeHttpServer::Reply(value.dump()).type("application/json");
}

}  // namespace

FakeBinaryOptionService::FakeBinaryOptionService(
    FakeHttpServer& host, std::string signingKey, TokenOf tokenOf, PriceOf priceOf)
    : m_host(host)
    , m_signingKey(std::move(signingKey))
    , m_tokenOf(std::move(tokenOf))
    , m_priceOf(std::move(priceOf))
{
    serve();
}

FakeBinaryOptionService::~FakeBinaryOptionService() { m_host.stop(); }

void FakeBinaryOptionService::serve()
{
    route("/game-binaryoptions-users/userinfo", { "user_id", "time", "token", "key" },
        &FakeBinaryOptionService::userInfo);
    route("/game-binaryoptions-positions/positionsubmit",
        { "user_id", "excode", "code", "excode_name", "code_name", "expiryunixtime", "direction", "price",
            "potentialpayout", "investment", "time", "token", "key" },
        &FakeBinaryOptionService::submit);
    route("/game-binaryoptions-positions/positionquery", { "user_id", "position_state", "time", "token", "key" },
        &FakeBinaryOptionService::query);
}

// The handler owns copies of the path and the field order, since it outlives this call, but refers
// to the service through this; hence the destructor stops the host. The action is a member
// pointer, so all endpoints share the same checks.
void FakeBinaryOptionService::route(const char* path, std::vector<std::string> order, Action action)
{
    m_host.on("POST", path,
        [this, path = std::string(path), order = std::move(order), action](const FakeHttpServer::Request& request) {
            if (!request.query.empty())
                return FakeHttpServer::Reply("no query expected", 400);
            auto fields = FakeCommunityService::multipartFields(request);
            // Equal sizes make the index loop below valid for both lists, and rule out missing or
            // extra fields before the names are compared.
            if (!fields || fields->size() != order.size())
                return FakeHttpServer::Reply("bad form", 400);
            ns::Value values = ns::Value::object();
            for (std::size_t i = 0; i < order.size(); ++i) {
                if ((*fields)[i].first != order[i])
                    return FakeHttpServer::Reply("fields out of order", 400);
                values[order[i]] = (*fields)[i].second;
            }
            std::string time = get(values, "time");
            // The length check protects the substr below, where size() - 6 would wrap around for a
            // shorter text. With "1700000123" the signature uses "000123".
            if (!isDigits(time) || time.size() < 6)
                return jsonReply(refusal(2, "时间错误"));
            std::string token = get(values, "token");
            if (get(values, "key")
                != FakePeer::signature({ token, std::string_view(time).substr(time.size() - 6), m_signingKey }))
                return jsonReply(refusal(3, "签名错误"));
            std::string userId = get(values, "user_id");
            std::optional<std::string> known = m_tokenOf(userId);
            // An empty token is refused by itself, so a user whose known token is empty cannot be
            // matched by sending none.
            if (!known || token.empty() || *known != token)
                return jsonReply(refusal(8, "请重新登录"));
            std::lock_guard lock(m_mutex);
            // Settling comes before the action, so a payout that is due already counts in the
            // balance shown or staked, and a query finds the position on its settled side.
            settleLocked();
            ns::Value reply = (this->*action)(userId, values);
            // Only successes are remembered: a refused request leaves the fields of the last
            // accepted one in place.
            if (ns::intValue(reply["code"]) == 0)
                m_lastFields[path] = *fields;
            return jsonReply(reply);
        });
}

ns::Value FakeBinaryOptionService::userInfo(const std::string& userId, const ns::Value&)
{
    return { { "code", 0 }, { "msg", { { "balance", balanceLocked(userId) } } } };
}

// Every check comes before the first change, so a refused bet takes no money and records no
// position. The order of the checks decides which code a request with several mistakes gets.
ns::Value FakeBinaryOptionService::submit(const std::string& userId, const ns::Value& fields)
{
    std::string excode = get(fields, "excode");
    std::string code = get(fields, "code");
    const Listed* asset = std::find_if(
        std::begin(kAssets), std::end(kAssets), [&](const Listed& a) { return excode == a.excode && code == a.code; });
    // The pair of excode and code selects the asset, and excode_name must then be the one listed
    // for it: "WH" with "XAU" is refused, though each occurs in the table.
    if (asset == std::end(kAssets) || get(fields, "excode_name") != asset->excodeName)
        return refusal(20, "不支持的标的资产");
    if (get(fields, "code_name").empty())
        return refusal(21, "资产名称不能为空");
    std::string direction = get(fields, "direction");
    if (direction != "0" && direction != "1")
        return refusal(22, "方向错误");
    std::string expiry = get(fields, "expiryunixtime");
    // The lead must exceed kMinimumLead: at time 1000 an expiry of 1300 is refused and 1301 is
    // taken.
    if (!isDigits(expiry) || ns::longLongValue(expiry) - now() <= kMinimumLead)
        return refusal(23, "此时间段不支持提交订单");
    if (!isPrice(get(fields, "price")) || !isPrice(get(fields, "potentialpayout")))
        return refusal(24, "价格错误");
    std::string investment = get(fields, "investment");
    if (!isDigits(investment) || ns::longLongValue(investment) < 1)
        return refusal(25, "投资金额错误");
    // A reference into the map, so the subtraction below changes the stored balance directly. A
    // new user gets the starting balance here; a stake equal to the whole balance is allowed.
    double& balance = balanceLocked(userId);
    double amount = double(ns::longLongValue(investment));
    if (amount > balance)
        return refusal(26, "您的余额不足");
    balance -= amount;
    // This record is what queries return and what settling reads back. Prices stay as the text the
    // client sent, while direction and expiry become numbers; expiryprice is empty until the
    // position is settled.
    ns::Value record = { { "code_name", get(fields, "code_name") }, { "code", code },
        { "position_id", m_nextPositionId++ }, { "price", get(fields, "price") }, { "expiryprice", "" },
        { "investment", investment }, { "potentialpayout", get(fields, "potentialpayout") },
        { "direction", ns::intValue(direction) }, { "unixtime", now() },
        { "expiryunixtime", ns::longLongValue(expiry) } };
    m_positions.push_back({ userId, excode, std::move(record), false });
    return { { "code", 0 }, { "msg", { { "balance", balance } } } };
}

ns::Value FakeBinaryOptionService::query(const std::string& userId, const ns::Value& fields)
{
    std::string state = get(fields, "position_state");
    if (state != "0" && state != "1")
        return refusal(30, "状态错误");
    ns::Value list = ns::Value::array();
    for (const Position& position : m_positions) {
        // State "1" selects settled positions and "0" the open ones. A position past its expiry
        // still counts as open while the market has no price for it.
        if (position.userId == userId && position.settled == (state == "1"))
            list.push_back(position.record);
    }
    return { { "code", 0 }, { "msg", std::move(list) } };
}

double& FakeBinaryOptionService::balanceLocked(const std::string& userId)
{
    // try_emplace inserts the starting balance only for an unknown user and otherwise leaves the
    // stored one alone. Map references survive later insertions, so the result stays valid when
    // other users are added.
    return m_balances.try_emplace(userId, kStartBalance).first->second;
}

// Settles at the price the market has at the time of this call, not the one it had at the expiry,
// so how often it is called affects the outcome. m_priceOf runs with m_mutex held and must not
// call back into this service's public methods.
void FakeBinaryOptionService::settleLocked()
{
    long long time = now();
    for (Position& position : m_positions) {
        if (position.settled || ns::longLongValue(ns::description(position.record["expiryunixtime"])) > time)
            continue;
        std::optional<std::string> price = m_priceOf(position.excode, position.record["code"].get<std::string>());
        // Without a price the position stays open and is tried again at the next call.
        if (!price)
            continue;
        // Marks the position before the payout, and the check at the top of the loop skips marked
        // ones, so a win is paid once.
        position.settled = true;
        position.record["expiryprice"] = *price;
        double entry = ns::doubleValue(position.record["price"].get<std::string>());
        double expiry = ns::doubleValue(*price);
        bool call = position.record["direction"] == 0;
        // Direction 0 wins at or above the entry price, the other at or below it. The stake left
        // the balance at submit, so the payout is added whole: from 10000, a stake of 100 with a
        // payout of 180 ends at 10080 when won and 9900 when lost.
        if (call ? expiry >= entry : expiry <= entry)
            balanceLocked(position.userId) += ns::doubleValue(position.record["potentialpayout"].get<std::string>());
    }
}

void FakeBinaryOptionService::settleDue()
{
    std::lock_guard lock(m_mutex);
    settleLocked();
}

// Does not create an entry: a user whose balance was never needed or set gives nullopt, not the
// starting balance.
std::optional<double> FakeBinaryOptionService::balanceOf(const std::string& userId)
{
    std::lock_guard lock(m_mutex);
    auto found = m_balances.find(userId);
    return found == m_balances.end() ? std::nullopt : std::optional(found->second);
}

void FakeBinaryOptionService::setBalance(const std::string& userId, double balance)
{
    std::lock_guard lock(m_mutex);
    // Creates the entry if needed, so a balance set before the user's first request replaces the
    // starting one.
    m_balances[userId] = balance;
}

ns::Value FakeBinaryOptionService::positionsOf(const std::string& userId)
{
    std::lock_guard lock(m_mutex);
    ns::Value list = ns::Value::array();
    for (const Position& position : m_positions) {
        if (position.userId == userId)
            list.push_back(position.record);
    }
    return list;
}

std::optional<FakeBinaryOptionService::Fields> FakeBinaryOptionService::lastFields(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto found = m_lastFields.find(path);
    return found == m_lastFields.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace fakes
