#pragma once
// The local platform: the market data server (quote pages and clock), the
// push server with a moving market, the news data server, the mobile site,
// the product site, the data server (advert configuration), the live
// news-flash server with an item every few seconds and its history, and the
// analytics collector and the notification push service, all on loopback
// with generated content. The push
// server takes the protocol's port when it is free, any port otherwise; the
// HTTP servers take free ports, or those fakes::PortPlan prefers (a restart
// on the ports of an earlier run). clientSettings() says where everything is.

#include "platform/foundation/Configuration.h"
#include "tests/fakes/FakeAnalyticsCollector.h"
#include "tests/fakes/FakeBinaryOptionService.h"
#include "tests/fakes/FakeBlipperApi.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeContentServer.h"
#include "tests/fakes/FakeDataServer.h"
#include "tests/fakes/FakeGameService.h"
#include "tests/fakes/FakeLiveFlashServer.h"
#include "tests/fakes/FakeLiveFlashWebServer.h"
#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/fakes/FakeMarketSimulation.h"
#include "tests/fakes/FakeMingleOpenPlatform.h"
#include "tests/fakes/FakeMobileSite.h"
#include "tests/fakes/FakeNewsServer.h"
#include "tests/fakes/FakeNewsXmlServer.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/fakes/FakePushService.h"
#include "tests/fakes/FakeShareUploadService.h"
#include "tests/fakes/FakeSharingServer.h"
#include "tests/fakes/FakeSimulatedTradeService.h"
#include "tests/fakes/FakeToolsServer.h"
#include "tests/fakes/FakeTradingServer.h"
#include "tests/fakes/FakeUdpQuoteServer.h"
#include "tests/fakes/FakeUnionNewsServer.h"
#include "tools/simulator/SimulatorStories.h"
#include "tools/simulator/SimulatorWebPages.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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
        // When set, pushes this many quotes a second in all (a share of each
        // tick at a time) instead of every quote ticksPerSecond times.
        double quotesPerSecond { 0 };
        // When set, injects the next fault of the schedule this often.
        double faultEvery { 0 };
        // When set, the client's settings give every load this time-out
        // (a hung simulator then shows its failures sooner).
        double requestTimeout { 0 };
        // Where what a client remembers across restarts is kept (the dollar
        // votes), beside the client's home in the run folder; none when empty.
        std::string stateFolder;
        // When set, the page every news article is served as, in place of
        // the stories written from the market (a page the app did not
        // write, as from anyone who serves an article): held once, however
        // many articles it stands for.
        std::shared_ptr<const std::string> articlePage;
        // Refuses every booking sent that it would take (the 开户 and the
        // expert booking), as the server does when it takes no more.
        bool refuseBookings { false };
    };
    // The faults injected in turn, each logged on stdout with the time. The
    // feed's faults come first, so a short run sees the feed come back.
    enum class Fault { FeedDrop, Cut, FeedRestart, Garbage, ServerError, AdvertChange, Stall };
    static constexpr int kFaultKinds = 7;
    static constexpr double kFeedDropSeconds = 30;
    static constexpr double kStallSeconds = 30;  // longer than any load's time-out
    static constexpr int kFaultyReplies = 3;     // market replies a fault spoils
    // How long a reply fault lasts on the other peers.
    static constexpr double kPeerFaultSeconds = 5;
    // A reply fault reaches every kPeerGroups-th HTTP peer beside the market
    // pages, the next group at the next fault, so one round of the schedule
    // reaches them all.
    static constexpr int kPeerGroups = 4;
    explicit Simulator(const Options& options);
    ~Simulator();

    // The settings, in the form of a BRENMOOR_CONFIG file, that point the
    // client at these servers.
    ns::Value clientSettings() const;
    // The certificate (PEM) of the authority behind the HTTPS servers here:
    // a client trusts them when SSL_CERT_FILE names it.
    std::string authorityPem() const;
    // One line per server.
    std::string describe() const;
    int pushPort() const { return m_pushServer->port(); }
    int liveFlashPort() const { return m_liveFlashServer->port(); }

    // Moves the market and pushes quotes on the main run loop.
    void start();
    void stop();

    // The quotes pushed to the subscribers so far (datagrams sent).
    long long quotesSent() const { return m_quotesSent; }

    // One line per method and path a server was asked for and has no
    // route for ("unserved: news GET /path"), empty when every request was
    // served: a gap in what the simulator knows of the peers.
    std::string unserved() const;

    static const char* faultName(Fault fault);
    // The trading servers' price lines (code|buy|sell|high|low|time|limit
    // point|...) of an exchange's quotes: a sell gets the market's last
    // price, a buy pays kSpreadUnits of the product's last decimal more, so
    // a position opened and closed at once loses the spread.
    static constexpr int kSpreadUnits = 4;
    static std::string tradingPriceLines(const ns::Value& quotes);
    // Every HTTP peer but the market server (whose pages take their faults
    // reply by reply), with its name for the log.
    std::vector<std::pair<std::string, fakes::FakePeer*>> peers();

private:
    void seedNews();
    void seedHomeNews();
    // An article's page: the story's, or the one the options name.
    std::shared_ptr<const std::string> articlePage(
        const SimulatorStories::Story& story, const std::string& time, const std::string& imageUrl) const;
    // Every server answers a path it has no route for with 404 and notes it.
    void recordUnserved();
    struct Unserved {
        std::mutex mutex;
        std::set<std::string> lines;
    };
    std::shared_ptr<Unserved> m_unserved { std::make_shared<Unserved>() };
    void seedCalendar();

public:
    // The calendar's rows of a Beijing date ("yyyy-MM-dd") at the instant
    // `now`: six releases (00:00, then 08:30 to 21:30 Beijing time), each
    // published (已公布, with its value) once its time has passed and
    // pending (待公布) before; none for a date more than kCalendarDays from
    // today. (The one at midnight, as a US release in the northern winter,
    // gives the small hours a published row.)
    static std::optional<ns::Value> calendarDay(const std::string& date, double now);
    static constexpr int kReleasesPerDay = 6;
    // Minutes after Beijing's midnight of each release.
    static constexpr int kReleaseMinutes[kReleasesPerDay] = { 0, 8 * 60 + 30, 10 * 60 + 30, 14 * 60 + 30,
        16 * 60 + 30, 21 * 60 + 30 };
    // "HH:mm" of a release.
    static std::string releaseTime(int release);
    // The name of a day's release, the same for that date whenever asked.
    static std::string releaseName(long long day, int release);
    // The home menu's reminders at the instant `now`: the releases of
    // Beijing's today from the afternoon's on, as that day's calendar has
    // them (time "HH:mm", country, name).
    static ns::Value reminders(double now);
    static constexpr int kFirstRemindedRelease = 3;

private:
    void seedAdverts();
    void seedGame();
    void seedFriends();
    void pushLiveFlash();
    void pushQuotes();
    void injectFault();

    std::vector<ns::Value> m_pending;  // quotes of the last tick not pushed yet
    double m_feedBackAt { 0 };         // monotonic time the dropped feed resumes
    double m_carry { 0 };              // the part of a quote left over from the last batch
    long long m_quotesSent { 0 };
    std::shared_ptr<std::atomic<int>> m_faultyReplies { std::make_shared<std::atomic<int>>(0) };
    std::shared_ptr<std::atomic<int>> m_currentFault { std::make_shared<std::atomic<int>>(0) };
    int m_faultCount { 0 };
    int m_replyFaultCount { 0 };  // selects the group of peers
    int m_advertVersion { 1 };
    std::shared_ptr<ns::Timer> m_faultTimer;
    std::shared_ptr<ns::Timer> m_peerFaultEnd;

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
    // The binary-option game beside the community pages, settled at the
    // simulated prices.
    fakes::FakeBinaryOptionService m_binaryOptions;
    // The K-line game's endpoints on the community server: series cut from
    // the market's own history.
    fakes::FakeGameService m_game { m_community, m_productSite, m_communityKey };
    fakes::FakeDataServer m_dataServer;
    // What the game's share uploads and makes pages for, served on the data
    // server (SimulatorWebPages).
    fakes::FakeShareUploadService m_shareUploads { ns::Configuration::shared().string("upload.signingKey"),
        m_communityKey };
    std::unique_ptr<fakes::FakeLiveFlashServer> m_liveFlashServer;
    fakes::FakeLiveFlashWebServer m_liveFlashWebServer;
    // Takes uploads under any application key.
    fakes::FakeAnalyticsCollector m_analyticsCollector { "" };
    fakes::FakePushService m_pushService;  // notification registrations
    // The sharing data service (enciphered jobs), under the application's key.
    fakes::FakeSharingServer m_sharingService { ns::Configuration::shared().string("app.appKey"),
        ns::Configuration::shared().string("sharing.envelopeIV") };
    // The Mingle open platform (HTTPS under an authority of its own) takes
    // the code the fake Mingle app hands out, as often as the user logs in.
    sec::testing::Identity m_mingleAuthority { sec::testing::makeAuthority("Brenmoor Simulator Mingle Root") };
    fakes::FakeMingleOpenPlatform m_mingleOpenPlatform { sec::testing::makeServer("localhost",
                                                             "DNS:localhost,IP:127.0.0.1", &m_mingleAuthority),
        ns::Configuration::shared().string("sharing.mingleAppId"),
        ns::Configuration::shared().string("sharing.mingleAppSecret") };
    // The Blipper open API, for the key the sharing service hands out and
    // the account the fake Blipper app (tools/blipper-peer) signs in.
    fakes::FakeBlipperApi m_blipperApi { { "blipper-app-key", "blipper-app-secret",
                                             ns::Configuration::shared().string("sharing.blipperRedirectUrl") },
        fakes::FakeBlipperApp::Account {} };
    fakes::FakeToolsServer m_toolsServer;      // gold retail prices
    fakes::FakeNewsXmlServer m_newsXmlServer;  // ETF holdings
    fakes::FakeContentServer m_contentServer;  // trading-strategy articles
    // The trading client: two exchanges, each with its trading server and
    // the demo account kDemoTradeUser, prices following the market's.
    void seedTrading();
    fakes::FakeTradingServer m_tradingServer;  // 津贵所, host 127.0.0.1
    fakes::FakeTradingServer m_secondTradingServer;  // 粤贵所, host localhost
    fakes::FakeSimulatedTradeService m_simulatedTrade { m_community, m_productSite };
    SimulatorWebPages m_webPages { m_market, m_options.refuseBookings };  // every web screen's page
    SimulatorStories m_stories { m_market };  // news written from the market's moves

    std::shared_ptr<ns::Timer> m_timer;
    std::shared_ptr<ns::Timer> m_liveFlashTimer;
    // Writes what the sharing service refused to the log, as it happens: the
    // client shows only "授权失败" or a failed share.
    std::shared_ptr<ns::Timer> m_refusalTimer;
    std::size_t m_refusalsLogged { 0 };
    int m_liveFlashCount { 0 };
};
