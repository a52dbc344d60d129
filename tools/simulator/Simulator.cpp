#include "tools/simulator/Simulator.h"

#include "AFLib/AFNewsData.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Timer.h"

namespace {

constexpr int kNewsPerColumn = 60;
constexpr int kCalendarDays = 3;  // before and after today

}  // namespace

Simulator::Simulator(const Options& options)
    : m_options(options)
    , m_market(std::make_shared<fakes::FakeMarketSimulation>(options.seed))
    , m_pushServer(std::make_unique<fakes::FakeUdpQuoteServer>(options.pushPort))
    , m_pushService(ns::Configuration::shared().string("push.appKey"))
{
    if (!m_pushServer->isListening())
        m_pushServer = std::make_unique<fakes::FakeUdpQuoteServer>(0);
    m_marketServer.setContent(m_market);
    seedNews();
    seedCalendar();
}

Simulator::~Simulator() { stop(); }

void Simulator::start()
{
    stop();
    m_timer = ns::Timer::scheduled(1 / m_options.ticksPerSecond, true,
                                   [this](ns::Timer&) { m_market->push(*m_pushServer, m_market->tick()); });
}

void Simulator::stop()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

ns::Value Simulator::clientSettings() const
{
    return {
        { "market", { { "baseUrl", m_marketServer.url("") }, { "pushHost", "127.0.0.1" } } },
        { "news", { { "baseUrl", m_newsServer.url("") } } },
        { "mobileSite", { { "baseUrl", m_mobileSite.url("") } } },
        { "productSite", { { "baseUrl", m_productSite.url("") } } },
        { "push", { { "baseUrl", m_pushService.url("") } } },
        // The push protocol's port stays in what the client sends.
        { "net", { { "connectTo", ns::Value::array({ m_pushServer->connectTo("127.0.0.1") }) } } },
    };
}

std::string Simulator::describe() const
{
    return ns::format("market data   %@  (list.php custom.php time.php kline.php unixtime.php)\n"
                      "quote pushes  udp 127.0.0.1:%d  (%d exchanges, %.1f ticks a second)\n"
                      "news data     %@\n"
                      "mobile site   %@\n"
                      "product site  %@\n"
                      "push service  %@  (register launch push_logs tag/* alias*)\n",
                      m_marketServer.url(""), int(m_pushServer->port()), int(fakes::FakeMarketSimulation::excodes().size()),
                      m_options.ticksPerSecond, m_newsServer.url(""), m_mobileSite.url(""), m_productSite.url(""),
                      m_pushService.url(""));
}

void Simulator::seedNews()
{
    for (const auto& [column, name] : AFNewsData::newsInfoDict().items()) {
        ns::Value items = fakes::FakeNewsServer::makeItems(column, 1, kNewsPerColumn);
        for (const ns::Value& item : items) {
            std::string id = ns::stringForKey(item, "NewsID");
            m_newsServer.setArticle(column, id,
                                    ns::format("<root><NewsTime>%@</NewsTime><NewsTitle>%@</NewsTitle>"
                                               "<NewsContent>%@ %@</NewsContent><author>模拟</author></root>",
                                               ns::stringForKey(item, "NewsTime"), ns::stringForKey(item, "NewsTitle"),
                                               name.get<std::string>(), id));
        }
        m_newsServer.setNews(column, std::move(items));
    }
}

void Simulator::seedCalendar()
{
    long long today = static_cast<long long>(ns::Clock::current().now());
    const char* countries[] = { "美国", "中国", "欧元区", "日本" };
    for (int day = -kCalendarDays; day <= kCalendarDays; ++day) {
        ns::Value rows = ns::Value::array();
        for (int i = 0; i < 4; ++i) {
            rows.push_back({ { "Time", ns::format("%02d:30", 9 + 3 * i) }, { "Country", countries[i] },
                             { "Item", ns::format("%@经济数据 %d", countries[i], i + 1) },
                             { "Importance", std::to_string(1 + i % 3) }, { "LastValue", "1.2%" },
                             { "Prediction", "1.3%" }, { "Actual", day < 0 ? "1.4%" : "" } });
        }
        m_mobileSite.setCalendar(AFUtils::unixTimePoint(std::to_string(today + day * 86400LL)), std::move(rows));
    }
}
