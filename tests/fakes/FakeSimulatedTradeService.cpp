/*
 * Serves demo trading account pages on the community server it is given, so that a registration
 * there opens a login on a fake trading server. The constructor hooks up three pages: one lists
 * the exchanges, while registration and recovery both go through exchangeFor to check the user's
 * token and find the exchange. A registration hands the new name and password to the exchange's
 * trading server and remembers them for recovery. One mutex guards the exchanges, the accounts and
 * the configuration override, and each page reply holds it throughout.
 */
#include "tests/fakes/FakeSimulatedTradeService.h"

#include "platform/foundation/Format.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/fakes/FakeTradingServer.h"

namespace fakes {

namespace {

ns::Value refusal(int code, const char* msg) { return { { "code", code }, { "msg", msg } }; }

}  // namespace

FakeSimulatedTradeService::FakeSimulatedTradeService(FakeCommunityService& community, FakeProductSite& users)
    : m_community(community)
    , m_users(users)
{
    using SignedBy = FakeCommunityService::SignedBy;
    community.addPage(
        "/society/simulated_trade/server_config.php", { "time", "key" }, SignedBy::None, [this](const ns::Value&) {
            std::lock_guard lock(m_mutex);
            // The override stands until the next setConfigReply and touches this page only;
            // registration and recovery still look at the added exchanges.
            if (m_configReply)
                return *m_configReply;
            ns::Value reply = { { "code", 0 }, { "trade_config", ns::Value::array() } };
            for (const Exchange& exchange : m_exchanges) {
                ns::Value products = ns::Value::array();
                for (const auto& [code, name] : exchange.products)
                    products.push_back({ { "code", code }, { "name", name } });
                reply["trade_config"].push_back({ { "name", exchange.name }, { "excode", exchange.excode },
                    { "trade_server_ip", exchange.host }, { "trade_code", products } });
            }
            return reply;
        });
    const std::vector<std::string_view> order { "user_id", "excode", "token", "time", "key" };
    community.addPage("/society/simulated_trade/register.php", order, SignedBy::Token,
        [this](const ns::Value& fields) { return registerAccount(fields); });
    community.addPage("/society/simulated_trade/find_password.php", order, SignedBy::Token,
        [this](const ns::Value& fields) { return findPassword(fields); });
}

FakeSimulatedTradeService::~FakeSimulatedTradeService() { m_community.stop(); }

void FakeSimulatedTradeService::addExchange(Exchange exchange)
{
    std::lock_guard lock(m_mutex);
    m_exchanges.push_back(std::move(exchange));
}

void FakeSimulatedTradeService::setConfigReply(ns::Value reply)
{
    std::lock_guard lock(m_mutex);
    m_configReply = std::move(reply);
}

// Call with m_mutex held and keep it while the result is in use: the pointer goes into
// m_exchanges, which addExchange may reallocate. The token is checked first, so a wrong token with
// an unknown exchange gets 8, not 21. If two exchanges share an excode, the first one added wins.
const FakeSimulatedTradeService::Exchange* FakeSimulatedTradeService::exchangeFor(
    const ns::Value& fields, ns::Value& refused) const
{
    auto user = m_users.userById(fields["user_id"].get<std::string>());
    if (!user || user->token != fields["token"].get<std::string>()) {
        refused = refusal(8, "请重新登录");
        return nullptr;
    }
    for (const Exchange& exchange : m_exchanges)
        if (exchange.excode == fields["excode"].get<std::string>())
            return &exchange;
    refused = refusal(21, "交易所不存在");
    return nullptr;
}

ns::Value FakeSimulatedTradeService::registerAccount(const ns::Value& fields)
{
    std::lock_guard lock(m_mutex);
    ns::Value refused;
    const Exchange* exchange = exchangeFor(fields, refused);
    if (!exchange)
        return refused;
    auto key = std::make_pair(fields["user_id"].get<std::string>(), exchange->excode);
    if (m_demoAccounts.contains(key))
        return refusal(23, "您已注册过模拟账户");
    // Counted only after the refusals, so the values are predictable: the first account is
    // demo0001 with (7919 + 104729) % 1000000 = 112648, the second demo0002 with 120567.
    ++m_accountCount;
    std::string user = ns::format("demo%04u", m_accountCount);
    std::string password = ns::format("%06u", (m_accountCount * 7919u + 104729u) % 1000000u);
    // Without a server the account is still recorded and can be recovered, but no trading server
    // learns the login.
    if (exchange->server)
        exchange->server->addAccount(user, password);
    m_demoAccounts[key] = { user, password };
    return { { "code", 0 }, { "msg", "注册成功" }, { "trade_user", user }, { "trade_password", password } };
}

ns::Value FakeSimulatedTradeService::findPassword(const ns::Value& fields)
{
    std::lock_guard lock(m_mutex);
    ns::Value refused;
    const Exchange* exchange = exchangeFor(fields, refused);
    if (!exchange)
        return refused;
    auto found = m_demoAccounts.find({ fields["user_id"].get<std::string>(), exchange->excode });
    if (found == m_demoAccounts.end())
        return refusal(22, "您还没有模拟账户");
    return { { "code", 0 }, { "trade_user", found->second.first }, { "trade_password", found->second.second } };
}

}  // namespace fakes
