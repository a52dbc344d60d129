#pragma once
// What the trading tests share: a trading server for the host
// "trade.test" (the client's ports sent to it), the community service with
// its trading pages and a logged-in community user, the stored
// configuration of one exchange on that host, a virtual clock, and fresh
// trading singletons after each test.

#include "AFLib/MUserData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/security/Keychain.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/fakes/FakeSimulatedTradeService.h"
#include "tests/fakes/FakeTradingServer.h"
#include "tests/support/MainLoopTest.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tradingtest {

inline constexpr const char* kHost = "trade.test";
inline constexpr const char* kExchange = "津贵所";
inline constexpr const char* kUser = "demo001";
inline constexpr const char* kPassword = "pw+/=1";
inline constexpr const char* kMobile = "13800000001";
inline constexpr const char* kCommunityKey = "test_community_key_1";

class TradingFixture {
public:
    TradingFixture()
    {
        auto& defaults = ns::UserDefaults::standard();
        ns::Value stored = defaults.dictionaryRepresentation();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            defaults.removeObjectForKey(it.key());
        std::filesystem::remove(sec::Keychain().file());
        auto& settings = ns::Configuration::shared();
        settings.set("community.baseUrl", community.url(""));
        settings.set("community.signingKey", kCommunityKey);
        settings.set("trading.allowedHosts", ns::Value::array({ kHost, "second.test" }));
        ns::Value connect = ns::Value::array();
        for (const auto& entry : trading.connectTo(kHost))
            connect.push_back(entry);
        settings.set("net.connectTo", connect);
        trading.addAccount(kUser, kPassword);
        site.addAccount(kMobile, "secret1", "张三");
        auto user = *site.userByMobile(kMobile);
        MUserData::manager()->setUserDict({ { "user_id", user.userId }, { "token", user.token }, { "name", "张三" } });
        demo.addExchange({ kExchange, "TJPME", kHost, { { "AG", "现货白银" }, { "OIL", "现货原油" } }, &trading });
    }

    ~TradingFixture()
    {
        // The servers' threads may be answering a request the client let go
        // of: they stop before the pages they serve (and the demo's pages
        // on the community service) go.
        community.stop();
        trading.stop();
        QVTradeHttp::resetShared();
        QVTradeData::resetShared();
        MUserData::manager()->setUserDict(ns::Value());
        ns::Configuration::shared().reload();
    }

    // The configuration as the entry screen stores it, the exchange chosen.
    void storeConfiguration()
    {
        auto& defaults = ns::UserDefaults::standard();
        defaults.setObject(
            ns::Value::array({ { { "name", kExchange }, { "excode", "TJPME" }, { "trade_server_ip", kHost },
                { "trade_code", ns::Value::array({ { { "code", "AG" }, { "name", "现货白银" } } }) } } }),
            "ExchangeInfo");
        defaults.setObject(kExchange, "CurrentExchange");
        QVTradeData::manager()->initData();
    }

    // The configuration stored and the demo user logged in on the fake.
    ::testing::AssertionResult openSession()
    {
        storeConfiguration();
        auto data = QVTradeData::manager();
        data->setUSER(kUser);
        data->setPASSWORD(kPassword);
        QVTradeHttp::manager()->httpTradeLogin();
        if (!testsupport::waitFor([] { return QVTradeHttp::manager()->isSessionOpen(); }))
            return ::testing::AssertionFailure() << "no session";
        return ::testing::AssertionSuccess();
    }

    std::size_t count(const char* action) const { return trading.calls(action).size(); }
    std::size_t requests(const char* path) const { return trading.requests(path).size(); }

    ns::ScopedVirtualClock clock;
    fakes::FakeTradingServer trading;
    fakes::FakeProductSite site;
    fakes::FakeCommunityService community { site, kCommunityKey };
    fakes::FakeSimulatedTradeService demo { community, site };
};

}  // namespace tradingtest
