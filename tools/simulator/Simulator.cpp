/*
 * Runs local fake servers that play the back ends of a client, fed from one simulated market and a
 * source of generated stories. The constructor fills them with content; start() then schedules the
 * timers that push quotes and live-flash items, log sharing refusals and, if asked, inject faults.
 * clientSettings() tells a client where the servers listen. Request handlers capture shared
 * pointers to the market, the fault state and the log of unserved requests, while others call back
 * into the simulator, so servers and members must go down in the order the destructor keeps.
 */
#include "tools/simulator/Simulator.h"

#include "AFLib/AFNewsData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/security/Digest.h"
#include "tests/fakes/BeijingTime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>

namespace {

constexpr int kNewsPerColumn = 60;
constexpr int kCalendarDays = 31;  // before and after today

// Days since 1970 of the Beijing date of an instant.
long long beijingDayNumber(double instant)
{
    // The shift comes before the division, so the day turns at Beijing's midnight: 16:00 UTC on
    // day 0 is 57600 + 28800 = 86400 seconds, day 1. floor() keeps instants before 1970 on the
    // right day, where a plain cast would round towards zero.
    return static_cast<long long>(std::floor((instant + fakes::BeijingTime::kSecondsEastOfUtc) / 86400.0));
}
constexpr int kLiveFlashHistory = 60;  // items of history before the first live one
constexpr double kLiveFlashEvery = 8;  // seconds between live-flash items
// The simulated phone's push token (32 bytes, hexadecimal).
constexpr const char* kDeviceToken = "5f3c9a1e7b2d4c6f8a0e1b3d5c7f9a2e4b6d8c0f1a3e5b7d9c2f4a6e8b0d1c3f";
// The timer of a set rate fires this often, and pushQuotes() splits the rate over the calls.
constexpr double kPushesPerSecond = 20;  // batches a second at a set quote rate
constexpr const char* kDemoTradeUser = "sim001";
constexpr const char* kDemoTradePassword = "123456";
// Counted from zero, so it is the sixth of the fields separated by "|".
constexpr std::size_t kRecordCodeField = 5;  // of a position, order or trade line
constexpr const char* kDemoPhone = "13800000000";
constexpr const char* kDemoPassword = "demo1234";

}  // namespace

// The two functions given to m_binaryOptions capture this and run later, when the game needs a
// user's token or a price. Both answer nullopt when nothing matches, so an unknown user or
// instrument is told apart from an empty text.
Simulator::Simulator(const Options& options)
    : m_options(options)
    // A set push rate holds at any hour: the markets trade round the clock.
    , m_market(std::make_shared<fakes::FakeMarketSimulation>(options.seed, options.quotesPerSecond > 0))
    , m_pushServer(std::make_unique<fakes::FakeUdpQuoteServer>(options.pushPort))
    , m_binaryOptions(
          m_community, m_communityKey,
          [this](const std::string& userId) -> std::optional<std::string> {
              auto user = m_productSite.userById(userId);
              return user ? std::optional(user->token) : std::nullopt;
          },
          [this](const std::string& excode, const std::string& code) -> std::optional<std::string> {
              // A walk through the exchange's current quotes. The price goes out as the text the
              // quote carries, with no rounding on the way.
              for (const ns::Value& row : m_market->quotes(excode)) {
                  if (ns::stringForKey(row, "Code") == code)
                      return ns::stringForKey(row, "Last");
              }
              return std::nullopt;
          })
    , m_liveFlashServer(std::make_unique<fakes::FakeLiveFlashServer>(options.liveFlashPort))
    , m_pushService(ns::Configuration::shared().string("app.appKey"))
{
    // A port that is taken does not stop the simulator: port 0 lets the system choose a free one.
    // The port in use is therefore read back from the server, as clientSettings() and describe()
    // do, and not from the options.
    if (!m_pushServer->isListening())
        m_pushServer = std::make_unique<fakes::FakeUdpQuoteServer>(0);
    if (!m_liveFlashServer->isListening())
        m_liveFlashServer = std::make_unique<fakes::FakeLiveFlashServer>(0);
    m_marketServer.setContent(m_market);
    // While faults are due, each market page's next replies carry one.
    auto faulty = m_faultyReplies;
    auto current = m_currentFault;
    for (auto page : { fakes::FakeMarketDataServer::Page::List, fakes::FakeMarketDataServer::Page::Custom,
                       fakes::FakeMarketDataServer::Page::Time, fakes::FakeMarketDataServer::Page::KLine })
        m_marketServer.script(page, [faulty, current](const ns::Value&) -> std::optional<fakes::FakeHttpServer::Reply> {
            // The first test keeps ordinary replies from counting ever further below zero. The
            // second settles a race for the last fault: with the counter at 1, two handlers may
            // both pass the first test, but fetch_sub() hands 1 to one of them and 0 to the other,
            // which then replies normally.
            if (faulty->load() <= 0 || faulty->fetch_sub(1) <= 0)
                return std::nullopt;
            switch (static_cast<Fault>(current->load())) {
            case Fault::Stall: return fakes::FakeHttpServer::Reply("{}").after(kStallSeconds);
            case Fault::Cut: return fakes::FakeHttpServer::Reply(std::string(4096, '[')).type("application/json").cutAt(100);
            case Fault::Garbage: return fakes::FakeHttpServer::Reply(fakes::FakeHttpServer::garbage(512)).type("application/json");
            case Fault::ServerError: return fakes::FakeHttpServer::Reply("<html><body>500</body></html>", 500);
            default: return std::nullopt;
            }
        });
    seedNews();
    seedHomeNews();
    seedCalendar();
    m_toolsServer.loadDemo();
    m_newsXmlServer.loadDemo();
    m_contentServer.loadDemo();
    m_mobileSite.setAppWall(fakes::FakeMobileSite::appWallXml(3, m_mobileSite.url("/img"), "https://store.brenmoor.example"));
    m_mobileSite.setActivities(fakes::FakeMobileSite::activitiesXml(2, m_mobileSite.url("/img"), m_webPages.url("")));
    // The pictures those lists name.
    for (int n = 1; n <= 3; ++n) {
        using Reply = fakes::FakeHttpServer::Reply;
        m_mobileSite.on("GET", ns::format("/img/banner%d.png", n),
            Reply(SimulatorWebPages::bannerPng(ns::format("推荐应用%d", n), 640, 200, 0x2E7D32)).type("image/png"));
        m_mobileSite.on("GET", ns::format("/img/activity%d.png", n),
            Reply(SimulatorWebPages::bannerPng(ns::format("活动%d", n), 400, 400, 0xEF6C00)).type("image/png"));
        m_mobileSite.on("GET", ns::format("/img/background%d.png", n),
            Reply(SimulatorWebPages::bannerPng("", 640, 1136, 0x263238)).type("image/png"));
    }
    m_webPages.serveOn(m_productSite, m_contentServer, m_toolsServer);
    m_webPages.serveSharePages(m_dataServer, m_shareUploads);
    seedAdverts();
    // A user to sign in with, for the community and the binary-option game.
    m_productSite.addAccount(kDemoPhone, kDemoPassword, "模拟用户");
    // The client keeps its sharing user id and content keys across the
    // simulator's restarts.
    m_sharingService.setAdoptsUnknownIds(true);
    seedFriends();
    // Needs the demo account added above, because seedGame() dereferences the lookup of that user
    // without testing it.
    seedGame();
    if (!options.stateFolder.empty())
        m_game.setUsdVotesFile(std::filesystem::path(options.stateFolder) / "usd-votes.json");
    m_unionNewsServer.setRates(fakes::FakeUnionNewsServer::sampleRates());
    // The history: today's, minutes apart, written from the market.
    ns::Value history = fakes::FakeLiveFlashWebServer::makeItems(900000, kLiveFlashHistory);
    int minutes = 0;
    for (ns::Value& item : history) {
        // The first item is 4 minutes old and the sixtieth 240. The story numbers run from 1004 to
        // 1240, clear of the first thousand live items, which pushLiveFlash() counts from 1.
        minutes += 4;
        item["newstitle"] = m_stories.story(1000 + minutes).title;
        item["publishtime"] = SimulatorStories::timeAgo(minutes) + ":00";
    }
    m_liveFlashWebServer.setItems(std::move(history));
    seedTrading();
    m_mingleOpenPlatform.acceptCode("mingle-code-1", true);
    recordUnserved();
}

Simulator::~Simulator()
{
    // The timers end first, since their callbacks use the servers that are taken down after them.
    stop();
    m_community.stop();  // its routes call the binary-option game, which goes first
    m_dataServer.stop();  // its share pages read the uploads, which go first
}

// Stops whatever runs before scheduling anew, so a second call replaces the timers instead of
// doubling the pushes. With a quote rate set, pushQuotes() shares that rate out; otherwise a timer
// call makes one market tick and pushes all of it.
void Simulator::start()
{
    stop();
    if (m_options.quotesPerSecond > 0)
        m_timer = ns::Timer::scheduled(1 / kPushesPerSecond, true, [this](ns::Timer&) { pushQuotes(); });
    else
        m_timer = ns::Timer::scheduled(1 / m_options.ticksPerSecond, true, [this](ns::Timer&) {
            m_quotesSent += static_cast<long long>(m_market->push(*m_pushServer, m_market->tick()));
            m_binaryOptions.settleDue();
        });
    if (m_options.faultEvery > 0)
        m_faultTimer = ns::Timer::scheduled(m_options.faultEvery, true, [this](ns::Timer&) { injectFault(); });
    m_liveFlashTimer = ns::Timer::scheduled(kLiveFlashEvery, true, [this](ns::Timer&) { pushLiveFlash(); });
    m_refusalTimer = ns::Timer::scheduled(1, true, [this](ns::Timer&) {
        // m_refusalsLogged is the index of the first refusal not yet printed, which relies on the
        // list growing at its end. stop() leaves it alone, so a restart does not print the old
        // refusals again.
        std::vector<std::string> refusals = m_sharingService.refusals();
        for (; m_refusalsLogged < refusals.size(); ++m_refusalsLogged)
            std::fprintf(stderr, "sharing refused: %s\n", refusals[m_refusalsLogged].c_str());
    });
}

// Timers that were never made are null and are passed over, so this may run before start() or
// twice in a row. A timer is invalidated before its pointer is dropped, so that it does not go on
// firing if something else still holds it.
void Simulator::stop()
{
    for (auto* timer : { &m_timer, &m_liveFlashTimer, &m_faultTimer, &m_peerFaultEnd, &m_refusalTimer }) {
        if (*timer)
            (*timer)->invalidate();
        timer->reset();
    }
}

// Reads the addresses from the servers at the time of the call. A quote server replaced after a
// fault may listen on another port, and settings taken earlier would still name the old one.
ns::Value Simulator::clientSettings() const
{
    ns::Value settings = {
        { "market", { { "baseUrl", m_marketServer.url("") }, { "pushHost", "127.0.0.1" } } },
        { "news", { { "baseUrl", m_newsServer.url("") } } },
        { "unionNews", { { "baseUrl", m_unionNewsServer.url("") } } },
        { "mobileSite", { { "baseUrl", m_mobileSite.url("") } } },
        { "productSite", { { "baseUrl", m_productSite.url("") } } },
        { "push", { { "baseUrl", m_pushService.url("") } } },
        { "sharing",
            { { "baseUrl", m_sharingService.url("/") }, { "mingleOpenPlatformUrl", m_mingleOpenPlatform.url("/") } } },
        // The device token the phone's push service would hand the app.
        { "application", { { "remoteNotificationToken", kDeviceToken } } },
        { "toolsServer", { { "baseUrl", m_toolsServer.url("") } } },
        { "blipper", { { "apiBaseUrl", m_blipperApi.url("") } } },
        { "newsXml", { { "baseUrl", m_newsXmlServer.url("") } } },
        { "contentServer", { { "baseUrl", m_contentServer.url("") } } },
        { "dataServer", { { "baseUrl", m_dataServer.url("") } } },
        { "upload", { { "baseUrl", m_dataServer.url("") } } },
        { "community", { { "baseUrl", m_community.url("") }, { "signingKey", m_communityKey } } },
        { "liveFlash", { { "host", "127.0.0.1" }, { "webHost", m_liveFlashWebServer.hostAndPort() } } },
        { "analytics",
            { { "logUrls", ns::Value::array({ m_analyticsCollector.logUrl(), m_analyticsCollector.logUrl() }) },
                { "onlineConfigUrls", ns::Value::array({ m_analyticsCollector.url("/check_config_update") }) },
                { "adUrl", m_analyticsCollector.url("/api/get_ad_url") },
                { "updateUrls", ns::Value::array({ m_analyticsCollector.url("/api/check_app_update") }) } } },
        // The UDP protocols' ports stay in what the client sends, and so do
        // the trading servers' ports.
        { "net",
            { { "connectTo",
                [this] {
                    ns::Value entries = ns::Value::array(
                        { m_pushServer->connectTo("127.0.0.1"), m_liveFlashServer->connectTo("127.0.0.1") });
                    for (const std::string& entry : m_tradingServer.connectTo("127.0.0.1"))
                        entries.push_back(entry);
                    for (const std::string& entry : m_secondTradingServer.connectTo("localhost"))
                        entries.push_back(entry);
                    return entries;
                }() } } },
        { "trading", { { "allowedHosts", ns::Value::array({ "127.0.0.1", "localhost" }) } } },
        // The simulator's own accounts, for the tour and the soak to log in
        // with as a person would; the application does not read them.
        { "simulator",
            { { "account", { { "mobile", kDemoPhone }, { "password", kDemoPassword } } },
                { "tradeAccount", { { "user", kDemoTradeUser }, { "password", kDemoTradePassword } } } } },
    };
    settings.update(m_webPages.clientSettings());
    // With zero or less the timeout keys are left out, and the client keeps its own values. The
    // merge above comes first, so that it cannot replace the timeouts written here.
    if (m_options.requestTimeout > 0) {
        settings["net"]["requestTimeout"] = m_options.requestTimeout;
        settings["market"]["listTimeout"] = m_options.requestTimeout;
        settings["dataServer"]["advertTimeout"] = m_options.requestTimeout;
        settings["dataServer"]["homeNewsTimeout"] = m_options.requestTimeout;
    }
    return settings;
}

std::string Simulator::authorityPem() const { return sec::testing::pem(m_mingleAuthority.certificate); }

// The arguments must follow the placeholders in number, order and type across the long format
// text. Ports and sizes are cast to int to match %d.
std::string Simulator::describe() const
{
    return ns::format("market data   %@  (list.php custom.php time.php kline.php unixtime.php)\n"
                      "quote pushes  udp 127.0.0.1:%d  (%d exchanges, %.1f ticks a second)\n"
                      "news data     %@\n"
                      "mobile site   %@\n"
                      "product site  %@  (accounts, demo %@ / %@; SMS code %@)\n"
                      "data server   %@  (advert configuration; the file upload and share pages of the game)\n"
                      "community     %@  (/society/user/: SMS code %@; the binary-option game)\n"
                      "live flash    udp 127.0.0.1:%d  (an item every %.0f s), history %@\n"
                      "analytics     %@\n"
                      "push service  %@  (register launch push_logs tag/* alias*)\n"
                      "tools server  %@  (gold retail prices)\n"
                      "news XML      %@  (ETF holdings)\n"
                      "content       %@  (trading-strategy articles)\n"
                      "trading       %@ (津贵所), %@ (粤贵所)  (demo account %@ / %@)\n",
        m_marketServer.url(""), int(m_pushServer->port()), int(fakes::FakeMarketSimulation::excodes().size()),
        m_options.ticksPerSecond, m_newsServer.url(""), m_mobileSite.url(""), m_productSite.url(""),
        kDemoPhone, kDemoPassword, fakes::FakeProductSite::kSmsCode, m_dataServer.url(""), m_community.url(""),
        fakes::FakeCommunityService::kSmsCode, int(m_liveFlashServer->port()), kLiveFlashEvery,
        m_liveFlashWebServer.url("/index.php"), m_analyticsCollector.logUrl(), m_pushService.url(""),
        m_toolsServer.url(""), m_newsXmlServer.url(""), m_contentServer.url(""), m_tradingServer.url(""),
        m_secondTradingServer.url(""), kDemoTradeUser, kDemoTradePassword)
        + ns::format("sharing       %@  (enciphered jobs: bar, comments, likes, shares, accounts)\n", m_sharingService.url("/"))

        + ns::format("mingle open   %@  (token exchange; authority \"Brenmoor Simulator Mingle Root\")\n",
            m_mingleOpenPlatform.url("/"))
        + ns::format("blipper api   %@  (token exchange, statuses, users)\n", m_blipperApi.url(""));
}

// A page set in the options serves for all articles: the shared pointer is handed on and no text
// is built. Otherwise the page is made from the story, its time and the picture.
std::shared_ptr<const std::string> Simulator::articlePage(
    const SimulatorStories::Story& story, const std::string& time, const std::string& imageUrl) const
{
    if (m_options.articlePage)
        return m_options.articlePage;
    return std::make_shared<const std::string>(SimulatorStories::articlePage(story, time, imageUrl));
}

void Simulator::seedNews()
{
    std::string image = m_webPages.url("/img/banner.png");
    for (const auto& entry : AFNewsData::newsInfoDict().items()) {
        const std::string& column = entry.key();
        ns::Value items = m_stories.newsItems(column, kNewsPerColumn);
        int n = 0;
        for (const ns::Value& item : items) {
            // The story number is the length of the column's name times 7 plus the item's place,
            // counted from 1: "NEWS_TOU_TIAO" has 13 characters, so its first item takes story 92.
            // seedHomeNews() sets articles under that same column and has to keep to the same sum.
            auto story = m_stories.story(static_cast<int>(column.size()) * 7 + ++n);
            m_newsServer.setArticle(column, ns::stringForKey(item, "NewsID"),
                articlePage(story, ns::stringForKey(item, "NewsTime"), image));
        }
        // Comes after the loop, because the loop still reads the items that are moved away here.
        m_newsServer.setNews(column, std::move(items));
    }
}

void Simulator::seedHomeNews()
{
    // The home menu's notice, top news (articles of their own column, as
    // the menu opens them) and today's reminders, made when asked: they
    // move on at Beijing's midnight with the calendar.
    const std::string column = "NEWS_TOU_TIAO";
    std::string image = m_webPages.url("/img/banner.png");
    ns::Value top = ns::Value::array();
    int n = 0;
    for (const ns::Value& item : m_stories.newsItems(column, 3)) {
        std::string id = ns::stringForKey(item, "NewsID");
        m_newsServer.setArticle(column, id,
            articlePage(
                m_stories.story(static_cast<int>(column.size()) * 7 + ++n), ns::stringForKey(item, "NewsTime"), image));
        top.push_back({ { "id", id }, { "title", ns::stringForKey(item, "NewsTitle") },
            { "pub_date", ns::stringForKey(item, "NewsTime") }, { "img", "" } });
    }
    ns::Value news = { { "code", 0 },
        { "notice",
            { { "title", "模拟行情服务已开启，数据仅供演示" },
                { "content_html", m_productSite.url("/notice.html") } } },
        { "top_news", std::move(top) } };
    // The notice and top news are fixed and copied for each request; the reminders are added to
    // the copy. The lambda holds no this, so reminders() must stay callable without an object.
    m_dataServer.setHomeNewsSource([news = std::move(news)] {
        ns::Value reply = news;
        reply["remind"] = reminders(ns::Clock::current().now());
        return reply;
    });
}

ns::Value Simulator::reminders(double now)
{
    ns::Value remind = ns::Value::array();
    std::optional<ns::Value> today = calendarDay(fakes::BeijingTime::format(now, "yyyy-MM-dd"), now);
    // Testing today in the condition ends the loop at once when there is no calendar for the day,
    // and the reply then carries an empty list. The releases before kFirstRemindedRelease are left
    // out.
    for (int i = kFirstRemindedRelease; today && i < int(today->size()); ++i) {
        // The time loses its first six characters below, the date and the space: "03-05 20:30"
        // becomes "20:30".
        const ns::Value& release = (*today)[std::size_t(i)];
        // The calendar's "MM-dd HH:mm".
        remind.push_back({ { "country", ns::stringForKey(release, "Country") },
            { "remind_time", ns::stringForKey(release, "Time").substr(6) },
            { "content", ns::stringForKey(release, "Item") } });
    }
    return remind;
}

// Makes the releases of one Beijing date as they stand at the instant now. The result is nullopt
// for a date that cannot be read or lies too far off. Nothing is stored, so the calendar page and
// the reminders agree when asked about the same day and instant.
std::optional<ns::Value> Simulator::calendarDay(const std::string& date, double now)
{
    std::optional<double> midnight = fakes::BeijingTime::parse(date, "yyyy-MM-dd");
    if (!midnight)
        return std::nullopt;
    // Both sides are day numbers, so the distance counts calendar dates and not spans of 24 hours:
    // at 23:00 the coming midnight is one day away. A date exactly kCalendarDays away is still
    // served.
    const long long day = beijingDayNumber(*midnight);
    if (std::llabs(day - beijingDayNumber(now)) > kCalendarDays)
        return std::nullopt;
    // The countries are indexed by the release itself, so kReleasesPerDay must not exceed these
    // six. The importance wraps round: releases 0 and 3 are both "高".
    const char* countries[] = { "美国", "中国", "欧元区", "日本", "英国", "德国" };
    const char* importance[] = { "高", "中", "低" };
    ns::Value rows = ns::Value::array();
    for (int i = 0; i < kReleasesPerDay; ++i) {
        // Published once its Beijing time has passed, pending before.
        const bool pending = *midnight + kReleaseMinutes[i] * 60.0 > now;
        rows.push_back({ { "Time", date.substr(5) + " " + releaseTime(i) }, { "Country", countries[i] },
            { "Item", releaseName(day, i) }, { "Importance", importance[i % 3] }, { "LastValue", "1.2%" },
            { "Prediction", "1.3%" }, { "Actual", pending ? "待公布" : "1.4%" } });
    }
    return rows;
}

std::string Simulator::releaseTime(int release)
{
    // The table holds minutes after midnight: 570 would give 570 / 60 = 9 and 570 % 60 = 30,
    // "09:30".
    return ns::format("%02d:%02d", kReleaseMinutes[release] / 60, kReleaseMinutes[release] % 60);
}

std::string Simulator::releaseName(long long day, int release)
{
    // The number depends on the day and the release alone: day 20454 and release 2 give 454 + 2 =
    // 456. On the next day the same number falls to release 1, so the names move up by one place a
    // day.
    return SimulatorStories::releaseName(static_cast<int>(day % 1000) + release);
}

void Simulator::seedCalendar()
{
    // Made when asked, so the split between the published and the pending
    // releases moves with the clock, across Beijing's midnight too.
    m_mobileSite.setCalendarSource(
        [](const std::string& date) { return calendarDay(date, ns::Clock::current().now()); });
}

// Sets up two exchanges that differ in server, name, code and host but share one demo login. The
// products offered are those the market quotes under the exchange's code, so the market has to
// exist before this runs.
void Simulator::seedTrading()
{
    const std::tuple<fakes::FakeTradingServer*, const char*, const char*, const char*> exchanges[] = {
        { &m_tradingServer, "津贵所", "TJPME", "127.0.0.1" },
        { &m_secondTradingServer, "粤贵所", "PMEC", "localhost" },
    };
    for (const auto& [server, name, excode, host] : exchanges) {
        fakes::FakeSimulatedTradeService::Exchange exchange { name, excode, host, {}, server };
        for (const ns::Value& quote : m_market->quotes(excode))
            exchange.products.emplace_back(ns::stringForKey(quote, "Code"), ns::stringForKey(quote, "Name"));
        m_simulatedTrade.addExchange(std::move(exchange));
        server->addAccount(kDemoTradeUser, kDemoTradePassword);
        // Its position, order and trades name the exchange's own codes (the
        // market's "TJPMEAG" for "AG"): under the bare codes the price source
        // does not list, they never moved.
        fakes::FakeTradingServer::Account account = *server->account(kDemoTradeUser);
        for (auto* records : { &account.positions, &account.orders, &account.closedTrades })
            for (std::string& record : *records) {
                std::vector<std::string> fields = ns::split(record, "|");
                // A record too short to have a code is left as it is. In the others "AG" becomes
                // "TJPMEAG", and the joined line is written back through the reference, since
                // split() gave separate strings.
                if (fields.size() > kRecordCodeField) {
                    fields[kRecordCodeField] = excode + fields[kRecordCodeField];
                    record = ns::join(fields, "|");
                }
            }
        // The account edited above is a copy, so the new codes reach the server through this call.
        server->setAccount(kDemoTradeUser, std::move(account));
        // Orders fill and stops trigger as the market moves.
        server->setFollowPrices(true);
        // The source runs long after this loop, so it holds the market by shared pointer and its
        // own string of the code. It reads the quotes at each call, which is how the prices move.
        server->setPriceSource(
            [market = m_market, code = std::string(excode)] { return tradingPriceLines(market->quotes(code)); });
    }
}

// Turns quotes into lines of eight fields joined by "|" and ended by a carriage return and a line
// feed. The reader goes by position, so the order of the fields must stay. No quotes give an empty
// text.
std::string Simulator::tradingPriceLines(const ns::Value& quotes)
{
    std::string lines;
    for (const ns::Value& quote : quotes) {
        // The decimals set both the format and the smallest step: 2 gives "%.2f" and 0.01. A last
        // price of 268.35 is then followed at the end of its line by 0.10 and 0.02, ten steps and
        // two, while the second field lies kSpreadUnits steps from the last price.
        int decimals = ns::intValue(ns::stringForKey(quote, "Decimal"));
        std::string fixed = "%." + std::to_string(decimals) + "f";
        double unit = std::pow(10.0, -decimals);
        double last = ns::doubleValue(ns::stringForKey(quote, "Last"));
        lines += ns::join({ ns::stringForKey(quote, "Code"), ns::format(fixed, last + kSpreadUnits * unit),
                              ns::format(fixed, last), ns::stringForKey(quote, "High"), ns::stringForKey(quote, "Low"),
                              ns::stringForKey(quote, "QuoteTime"), ns::format(fixed, 10 * unit),
                              ns::format(fixed, 2 * unit) },
                     "|")
            + "\r\n";
    }
    return lines;
}

// Whoever logs in to a platform with an @ list has a few friends to pick.
void Simulator::seedFriends()
{
    auto friends = fakes::FakeSharingServer::Json::object();
    const char* const kNames[][2] = { { "张伟", "zhangwei" }, { "王芳", "wangfang" }, { "李娜", "lina" },
        { "刘洋", "liuyang" }, { "陈静", "chenjing" }, { "赵磊", "zhaolei" } };
    int id = 0;
    // The id goes up before it is used, so the keys run from "f1" to "f6".
    for (const auto& [name, pinyin] : kNames)
        friends[ns::format("f%d", ++id)] = { { "name", name }, { "link_name", pinyin }, { "pinyin", pinyin } };
    for (const char* platform : { "blipper", "tencent", "renren", "douban" })
        m_sharingService.setFriends(platform, fakes::FakeSharingServer::kEveryUser, friends);
}

// The game plays gold and FX: a random instrument of those markets on a
// random period, its bars as the market server would send them. The periods
// are those the player page names: it calls a shorter one "30分钟", which
// the result panel of the same round would call by its own length.
void Simulator::seedGame()
{
    // Static, because the lambda below reads both tables after this function has returned.
    static const std::pair<const char*, const char*> kMarkets[] = { { "WGJS", "国际黄金" }, { "WH", "外汇" } };
    static const char* const kPeriods[] = { "min30", "min60", "hr2", "hr4", "day", "week" };
    // The generator lives inside the lambda and moves on with each call, hence mutable. It starts
    // from the seed in the options, so a run with the same seed draws the same numbers.
    m_game.setSeriesSource([market = m_market, random = std::mt19937(m_options.seed)]() mutable {
        auto [excode, excodeName] = kMarkets[random() % std::size(kMarkets)];
        ns::Value rows = market->quotes(excode);
        // An exchange without quotes gives an empty object here, which avoids a remainder by zero.
        // The fields then take their defaults: empty texts and 2 decimals.
        const ns::Value row = rows.empty() ? ns::Value::object() : rows[random() % rows.size()];
        std::string code = row.value("Code", "");
        std::string period = kPeriods[random() % std::size(kPeriods)];
        return fakes::FakeGameService::Series { { { "code", code }, { "code_name", row.value("Name", "") },
                                                    { "excode", excode }, { "excode_name", excodeName },
                                                    { "decimal", ns::intValue(row.value("Decimal", ns::Value(2))) } },
            period, market->kline(excode, code, period) };
    });

    // The dollar vote is on the next day, so the voting date moves on at
    // midnight (Beijing time) and a new vote opens every day.
    m_game.setUsdDateSource(
        [] { return fakes::BeijingTime::format(ns::Clock::current().now() + 24 * 3600.0, "yyyy-MM-dd"); });
    m_game.setUsdCounts(128, 96);
    // The comments under the vote were written in the hours before it (the
    // vote is on tomorrow's close): the last evening and this morning.
    const double now = ns::Clock::current().now();
    // The hours may be fractions: before(11.4) is 11.4 * 3600 = 41040 seconds back, or 11 hours 24
    // minutes. All the comments count from the same now, so their distances stay exact.
    const auto before = [now](double hours) {
        return fakes::BeijingTime::format(now - hours * 3600.0, "yyyy-MM-dd HH:mm:ss");
    };
    m_game.addUsdComment("900001", "金融小白", "非农数据强劲，美元还会继续走强。", before(11.4));
    m_game.addUsdComment("900002", "老K", "欧洲央行 下周议息，我看美元 短线回调。", before(10.8));
    m_game.addUsdComment("900003", "Grace", "观望", before(2.6));
    auto demo = *m_productSite.userByMobile(kDemoPhone);
    m_game.seedBoards(demo.userId, demo.name);
}

// Runs in the constructor and again for each advert fault. A repeat sets the same keys anew, so
// what is sure to differ afterwards is the counter in the version.
void Simulator::seedAdverts()
{
    std::vector<std::string> keys { "ADVERT_MARKET_NAV_T1", "ADVERT_MARKET_NAV_T2", "ADVERT_HOME_T1", "ADVERT_HOME_T2",
                                     "ADVERT_HOME_T3", "ADVERT_CALENDAR", "ADVERT_LIVE", "ADVERT_GOLD_PRICE", "etf_right" };
    for (const char* excode : { "SGE", "JZCEC", "WH" })
        keys.push_back(std::string("ADVERT_MARKET_") + excode);
    for (const std::string& key : keys)
        m_dataServer.setImage(
            key + ".png", SimulatorWebPages::bannerPng(SimulatorWebPages::advertTitle(key), 640, 160, 0xE65100));
    // The version names the content too: a client keeps its adverts while
    // the version stands, and one that kept an earlier simulator's (other
    // ports, other texts) must take these.
    ns::Value adverts = m_webPages.advertConfig("", keys, m_dataServer.imageUrl(""));
    // Taken before the version is added, so it covers the content alone. The version joins the
    // counter and the first 12 hexadecimal digits, so either a new count or other content makes a
    // new one.
    std::string digest = sec::Digest::hexDigest(sec::DigestAlgorithm::SHA256, adverts.dump());
    adverts["version"] = ns::format("sim-%d-%@", m_advertVersion, digest.substr(0, 12));
    m_dataServer.setAdvertConfig(std::move(adverts));

    // The home tab's strip: one page in the app, one in the browser.
    ns::Value frames = ns::Value::array();
    const char* const titles[] = { "模拟广告一", "模拟广告二", "模拟广告三" };
    for (int i = 0; i < 3; ++i) {
        std::string image = ns::format("HOME_STRIP_%d.png", i + 1);
        m_dataServer.setImage(image, SimulatorWebPages::bannerPng(titles[i], 640, 240, 0xC62828));
        // The first frame opens /ad1.html in "_self", the second /ad2.html in "_blank", and the
        // third has just "#" for its link.
        frames.push_back({ { "lowsrc", m_dataServer.imageUrl(image) },
            { "href", i == 2 ? std::string("#") : m_productSite.url(ns::format("/ad%d.html", i + 1)) },
            { "target", i == 1 ? "_blank" : "_self" }, { "title", titles[i] } });
    }
    m_productSite.setAdverts(std::move(frames));
}

void Simulator::pushLiveFlash()
{
    static const char* const levels[] = { "1", "2", "3" };
    static const char* const types[] = { "0", "119", "118" };
    int n = ++m_liveFlashCount;
    // The counter fills ten digits behind a fixed prefix, so ids differ from one another and sort
    // in the order they were pushed.
    std::string id = ns::format("20261212%010d", n);
    auto story = m_stories.story(n);
    ns::Value item = fakes::FakeLiveFlashServer::item(id, story.title, levels[n % 3], types[n % 3]);
    item["publishtime"] = fakes::BeijingTime::now("yyyy-MM-dd HH:mm") + ":00";
    // Level, type and these values go by the same remainder. Item 1 gets level "2" and type "119";
    // item 2 gets "3" and "118" and is the kind that carries figures; item 3 gets "1" and "0".
    if (n % 3 == 2) {
        item["currentvalue"] = "1.4%";
        item["previousvalue"] = "1.2%";
        item["forecasevalue"] = "1.3%";
        item["newsanal"] = "利多|利空";
    }
    // Openable from the live-flash list and banner as an article.
    m_newsServer.setArticle("NEWS_KUAI_XUN", id,
        articlePage(story, ns::stringForKey(item, "publishtime"), m_webPages.url("/img/banner.png")));
    // Comes last, so that a client opening the item at once already finds its article on the news
    // server.
    m_liveFlashServer->push(item);
}

// Sends the share of the quote rate that falls to one timer call. It gathers the codes somebody
// subscribed to, works out how many quotes are due, and takes that many matching ones from the
// market's moves.
void Simulator::pushQuotes()
{
    if (ns::Clock::current().monotonic() < m_feedBackAt)
        return;
    // The rate is what the subscribers get: the quotes of the market that
    // nobody asked for are passed over (a client that watches one exchange
    // would otherwise see a small share of the rate).
    std::set<std::string> wanted;
    for (const auto& subscriber : m_pushServer->subscribers()) {
        // An exchange code, or instrument codes joined by "|", as the
        // market's push() reads them.
        auto exchange = m_market->quotes(subscriber.codes);
        for (const ns::Value& quote : exchange)
            wanted.insert(ns::stringForKey(quote, "Code"));
        // No quotes under that name means it is not an exchange, so the text is read as a list of
        // codes. The set keeps a code once even when several subscribers want it.
        if (exchange.empty())
            for (const std::string& code : ns::split(subscriber.codes, "|"))
                wanted.insert(code);
    }
    // Returns before the carry is touched, so no backlog builds up while nobody is subscribed.
    if (wanted.empty())
        return;
    // The carry keeps the fraction a whole count drops. At 50 quotes a second the share is 50 / 20
    // = 2.5: this call sends 2 and keeps 0.5, the next reaches 3.0 and sends 3. A rate of 5 gives
    // 0.25, so one call in four sends a quote.
    double share = m_options.quotesPerSecond / kPushesPerSecond + m_carry;
    int count = static_cast<int>(share);
    m_carry = share - count;
    std::vector<ns::Value> batch;
    // A few moves of the market at most, so that a subscription to codes the
    // market does not have costs little.
    for (int ticks = 0; static_cast<int>(batch.size()) < count && ticks <= count;) {
        // m_pending outlives the call: what is left of one market move goes out before the next is
        // made. With count at 2 the loop makes at most three moves, and with 0 it does not run at
        // all.
        if (m_pending.empty()) {
            m_pending = m_market->tick();
            ++ticks;
        }
        while (!m_pending.empty() && static_cast<int>(batch.size()) < count) {
            // An unwanted quote is dropped without counting towards the batch. Quotes are taken
            // from the back, where removal is cheap, so those of one move leave in reverse order.
            if (wanted.contains(ns::stringForKey(m_pending.back(), "Code")))
                batch.push_back(std::move(m_pending.back()));
            m_pending.pop_back();
        }
    }
    if (!batch.empty())
        m_quotesSent += static_cast<long long>(m_market->push(*m_pushServer, batch));
}

// The order matters, because injectFault() groups the peers by position: one put in the middle
// shifts those behind it into other groups. The market server is not among them, as its faults
// come from the page scripts set in the constructor. The pointers last no longer than the
// simulator.
std::vector<std::pair<std::string, fakes::FakePeer*>> Simulator::peers()
{
    return { { "news", &m_newsServer }, { "union news", &m_unionNewsServer }, { "mobile site", &m_mobileSite },
        { "product site", &m_productSite }, { "community", &m_community }, { "data server", &m_dataServer },
        { "live-flash history", &m_liveFlashWebServer }, { "analytics collector", &m_analyticsCollector.server() },
        { "push service", &m_pushService }, { "sharing", &m_sharingService }, { "tools server", &m_toolsServer },
        { "news XML", &m_newsXmlServer }, { "content", &m_contentServer }, { "web pages", &m_webPages.server() },
        { "trading 津贵所", &m_tradingServer }, { "trading 粤贵所", &m_secondTradingServer } };
}

// Gives the servers a handler for any path that notes the request and answers 404, for GET and
// POST. The three servers that peers() leaves out are added by hand, so a new server belongs in
// one of the two lists.
void Simulator::recordUnserved()
{
    std::vector<std::pair<std::string, fakes::FakeHttpServer*>> servers { { "market", &m_marketServer },
        { "Mingle open platform", &m_mingleOpenPlatform }, { "Blipper API", &m_blipperApi } };
    for (auto& [name, peer] : peers())
        servers.emplace_back(name, peer);
    for (auto& [name, server] : servers) {
        // The sharing service answers every path itself.
        if (server == &m_sharingService)
            continue;
        for (const char* method : { "GET", "POST" })
            server->onAnyPath(
                method, [unserved = m_unserved, name = name](const fakes::FakeHttpServer::Request& request) {
                    // Handlers may run while unserved() reads the lines, hence the lock. The log
                    // is held by shared pointer, so a late request does not depend on the
                    // simulator still being there.
                    std::lock_guard lock(unserved->mutex);
                    unserved->lines.insert(ns::format("unserved: %@ %@ %@\n", name, request.method, request.path));
                    return fakes::FakeHttpServer::Reply("not found", 404);
                });
    }
}

std::string Simulator::unserved() const
{
    // Held through the whole loop, since a handler adding a line meanwhile would disturb the walk.
    // The lines end in their own line breaks, so plain joining is enough.
    std::lock_guard lock(m_unserved->mutex);
    std::string text;
    for (const auto& line : m_unserved->lines)
        text += line;
    return text;
}

const char* Simulator::faultName(Fault fault)
{
    // There is no default case, so a compiler can warn about a new fault that has no name here.
    // The "?" below is for a value outside the enumeration.
    switch (fault) {
    case Fault::Stall: return "stall";
    case Fault::Cut: return "cut mid-body";
    case Fault::Garbage: return "garbage";
    case Fault::ServerError: return "500";
    case Fault::FeedDrop: return "quote feed dropped";
    case Fault::FeedRestart: return "quote feed server restarted";
    case Fault::AdvertChange: return "advert configuration changed";
    }
    return "?";
}

void Simulator::injectFault()
{
    // The faults take turns in the order of their values, so these must run from 0 without gaps up
    // to kFaultKinds.
    auto fault = static_cast<Fault>(m_faultCount++ % kFaultKinds);
    std::string detail;
    switch (fault) {
    case Fault::Stall:
    case Fault::Cut:
    case Fault::Garbage:
    case Fault::ServerError: {
        // The kind is stored before the counter. In the other order a reply could see faults due
        // and still send the previous kind.
        m_currentFault->store(static_cast<int>(fault));
        m_faultyReplies->store(kFaultyReplies);
        // A group of the other peers too, for a while.
        fakes::FakePeer::Fault peerFault = fault == Fault::Cut ? fakes::FakePeer::Fault::Cut
            : fault == Fault::Garbage                          ? fakes::FakePeer::Fault::Garbage
            : fault == Fault::Stall                            ? fakes::FakePeer::Fault::Late
                                                               : fakes::FakePeer::Fault::Fail;
        auto all = peers();
        std::string names;
        // This counter moves on with reply faults alone, so the feed and advert faults in between
        // do not make a group lose its turn.
        int group = m_replyFaultCount++ % kPeerGroups;
        for (std::size_t i = 0; i < all.size(); ++i) {
            bool hit = static_cast<int>(i % kPeerGroups) == group;
            // The peers outside the group are cleared too, because an earlier fault may still be
            // running on them. With kPeerGroups at 4, group 1 would be peers 1, 5, 9 and 13.
            all[i].second->setFault(hit ? peerFault : fakes::FakePeer::Fault::None);
            if (hit)
                names += (names.empty() ? "" : ", ") + all[i].first;
        }
        // The end of an earlier fault may still be pending, and left alone it would cut this one
        // short.
        if (m_peerFaultEnd)
            m_peerFaultEnd->invalidate();
        m_peerFaultEnd = ns::Timer::scheduled(kPeerFaultSeconds, false, [this](ns::Timer&) {
            for (auto& peer : peers())
                peer.second->setFault(fakes::FakePeer::Fault::None);
        });
        detail = ns::format("the next %d market replies; %@ for %.0f s", kFaultyReplies, names, kPeerFaultSeconds);
        break;
    }
    case Fault::FeedDrop:
        // pushQuotes() returns early until this moment. The clock is the monotonic one, so setting
        // the time of day does not stretch or shorten the gap.
        m_feedBackAt = ns::Clock::current().monotonic() + kFeedDropSeconds;
        detail = ns::format("for %.0f s", kFeedDropSeconds);
        break;
    case Fault::FeedRestart: {
        // The port is read before the server goes, and the old server must be gone before the new
        // one can bind the same port. If that fails, a free port is taken below, which settings
        // handed out earlier do not name.
        std::uint16_t port = m_pushServer->port();
        m_pushServer.reset();  // its subscribers go with it
        m_pushServer = std::make_unique<fakes::FakeUdpQuoteServer>(port);
        detail = m_pushServer->isListening() ? ns::format("on port %d", int(port)) : "but its port was taken";
        if (!m_pushServer->isListening())
            m_pushServer = std::make_unique<fakes::FakeUdpQuoteServer>(0);
        break;
    }
    case Fault::AdvertChange:
        // Raised first, because seedAdverts() writes the counter into the version it publishes.
        ++m_advertVersion;
        seedAdverts();
        detail = ns::format("to version sim-%d", m_advertVersion);
        break;
    }
    std::printf("%s fault %s: %s\n", fakes::BeijingTime::now("HH:mm:ss").c_str(), faultName(fault), detail.c_str());
    // Output sent to a file or a pipe is buffered, and without the flush a fault would show up
    // long after it began.
    std::fflush(stdout);
}
