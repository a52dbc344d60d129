#pragma once
// The local platform: the market data server (quote pages and clock), the
// push server with a moving market, the news data server, the mobile site,
// the product site, the data server (advert configuration), the live
// news-flash server with an item every few seconds and its history, and the
// analytics collector and the notification push service, all on loopback
// with generated content. The push
// server takes the protocol's port when it is free, any port otherwise; the
// HTTP servers take free ports. clientSettings() says where everything is.

#include "tests/fakes/FakeAnalyticsCollector.h"
#include "tests/fakes/FakeContentServer.h"
#include "tests/fakes/FakeDataServer.h"
#include "tests/fakes/FakeLiveFlashServer.h"
#include "tests/fakes/FakeLiveFlashWebServer.h"
#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/fakes/FakeMarketSimulation.h"
#include "platform/foundation/Configuration.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeMobileSite.h"
#include "tests/fakes/FakeNewsServer.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeUnionNewsServer.h"
#include "tests/fakes/FakeNewsXmlServer.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/fakes/FakePushService.h"
#include "tests/fakes/FakeToolsServer.h"
#include "tests/fakes/FakeUdpQuoteServer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ns {
class Timer;
}

class Simulator {
public:
    struct Options {
        std::uint16_t pushPort { fakes::FakeUdpQuoteServer::kDefaultPort };
        std::uint16_t liveFlashPort { fakes::FakeLiveFlashServer::kDefaultPort };
        unsigned seed { 1 };
        double ticksPerSecond { 4 };
    };
    explicit Simulator(const Options& options);
    ~Simulator();

    // The settings, in the form of a BRENMOOR_CONFIG file, that point the
    // client at these servers.
    ns::Value clientSettings() const;
    // One line per server.
    std::string describe() const;

    // Moves the market and pushes quotes on the main run loop.
    void start();
    void stop();

private:
    void seedNews();
    void seedCalendar();
    void seedAdverts();
    void pushLiveFlash();

    Options m_options;
    std::shared_ptr<fakes::FakeMarketSimulation> m_market;
    fakes::FakeMarketDataServer m_marketServer;
    std::unique_ptr<fakes::FakeUdpQuoteServer> m_pushServer;
    fakes::FakeNewsServer m_newsServer;
    fakes::FakeUnionNewsServer m_unionNewsServer;
    fakes::FakeMobileSite m_mobileSite;
    fakes::FakeProductSite m_productSite;
    // The community service signs with the key the client is given.
    std::string m_communityKey { "sim_community_sign_01" };
    fakes::FakeCommunityService m_community { m_productSite, m_communityKey };
    fakes::FakeDataServer m_dataServer;
    std::unique_ptr<fakes::FakeLiveFlashServer> m_liveFlashServer;
    fakes::FakeLiveFlashWebServer m_liveFlashWebServer;
    // Takes uploads under any application key.
    fakes::FakeAnalyticsCollector m_analyticsCollector { "" };
    fakes::FakePushService m_pushService;  // notification registrations
    fakes::FakeToolsServer m_toolsServer;      // gold retail prices
    fakes::FakeNewsXmlServer m_newsXmlServer;  // ETF holdings
    fakes::FakeContentServer m_contentServer;  // trading-strategy articles
    std::shared_ptr<ns::Timer> m_timer;
    std::shared_ptr<ns::Timer> m_liveFlashTimer;
    int m_liveFlashCount { 0 };
};
