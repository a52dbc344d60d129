/*
 * Turns the simulated market's quotes into Chinese news text and wraps it as list items or an HTML
 * page. No story is stored: story() derives one from a number and the quote of the moment, so a
 * number keeps its exchange, position and cause while the figures follow the market. newsItems()
 * takes its titles from story(), and articlePage() lays out a story it is handed.
 */
#include "tools/simulator/SimulatorStories.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "tests/fakes/BeijingTime.h"
#include "tests/fakes/FakeMarketSimulation.h"

#include <iterator>

namespace {

// The markets stories are written about.
const char* const kExcodes[] = { "WGJS", "WH", "SGE", "JZCEC" };

const char* const kCauses[] = {
    "美元指数走弱，避险需求升温",
    "美联储官员讲话偏鹰，市场风险偏好回落",
    "美国就业数据好于预期，多头获利了结",
    "欧洲央行维持利率不变，市场观望情绪浓厚",
    "亚洲时段实物买盘活跃",
    "原油价格大幅波动，商品市场联动",
};

}  // namespace

SimulatorStories::SimulatorStories(std::shared_ptr<fakes::FakeMarketSimulation> market)
    : m_market(std::move(market))
{
}

SimulatorStories::Story SimulatorStories::story(int n) const
{
    // Dropping the sign lets the remainders below index from zero: -6 gives the same story as 6.
    n = n < 0 ? -n : n;
    // The remainder picks the exchange, the quotient the position in it: 6 gives SGE (6 % 4 = 2)
    // and quote 1 (6 / 4).
    const ns::Value quote = m_market->quote(kExcodes[n % std::size(kExcodes)], std::size_t(n / int(std::size(kExcodes))));
    if (quote.is_null())
        return { "市场动态", "<p>市场平稳运行。</p>" };
    std::string name = ns::stringForKey(quote, "Name");
    std::string last = ns::stringForKey(quote, "Last");
    double price = ns::doubleValue(last);
    double close = ns::doubleValue(ns::stringForKey(quote, "LastClose"));
    // A zero last close counts as no change instead of being divided by. The sign only chooses the
    // wording; the texts print the magnitude.
    double change = close != 0 ? (price - close) / close * 100 : 0;
    const char* cause = kCauses[n % std::size(kCauses)];
    const char* verb = change >= 0 ? "上涨" : "下跌";
    // With four exchanges, parity ties the form to the exchange: WGJS and SGE get the price
    // headline, WH and JZCEC the one led by the cause.
    std::string title = n % 2 == 0 ? ns::format("%@%s%.2f%%，报%@", name, verb, change < 0 ? -change : change, last)
                                   : ns::format("%s，%@%s", cause, name, change >= 0 ? "走高" : "承压");
    std::string body = ns::format("<p>%@今日%s%.2f%%，最新报%@，最高%@，最低%@，昨收%@。</p>"
                                  "<p>%s。分析人士认为，短线%s，投资者应关注上方%@与下方%@一线的得失。</p>"
                                  "<p>（以上内容仅供参考，不构成投资建议。）</p>",
        name, verb, change < 0 ? -change : change, last, ns::stringForKey(quote, "High"),
        ns::stringForKey(quote, "Low"), ns::stringForKey(quote, "LastClose"), cause,
        change >= 0 ? "仍有上行空间" : "或继续震荡调整", ns::stringForKey(quote, "High"),
        ns::stringForKey(quote, "Low"));
    return { title, body };
}

ns::Value SimulatorStories::newsItems(const std::string& column, int count) const
{
    ns::Value items = ns::Value::array();
    // Starts columns at different stories by the byte length of their names: four bytes start at
    // story 29, five at 36. Names of equal length share their titles.
    int salt = int(column.size()) * 7;
    for (int n = 1; n <= count; ++n)
        items.push_back({ { "NewsID", column + "-" + std::to_string(n) }, { "NewsTitle", story(salt + n).title },
            { "NewsTime", timeAgo(n * 11) }, { "FirstColImage", "" } });
    return items;
}

std::string SimulatorStories::timeAgo(int minutes)
{
    return fakes::BeijingTime::format(ns::Clock::current().now() - minutes * 60.0, "yyyy-MM-dd HH:mm");
}

std::string SimulatorStories::articlePage(const Story& story, const std::string& time, const std::string& imageUrl)
{
    // Title and body go in unescaped, so they must already be valid markup.
    return ns::format("<html><head><meta charset=\"utf-8\"><title>%@</title><style>"
                      "body{margin:12px;font-size:16px;line-height:1.6;color:#333333}"
                      "h2{font-size:20px;margin:0 0 6px 0;color:#222222}.time{color:#999999;font-size:13px}"
                      "</style></head><body><h2>%@</h2><p class=\"time\">%@ · Brenmoor 资讯</p>"
                      "<img src=\"%@\" width=\"100%%\" alt=\"行情走势\">%@</body></html>",
        story.title, story.title, time, imageUrl, story.body);
}

std::string SimulatorStories::releaseName(int index)
{
    static const char* const kNames[] = { "非农就业人数变化", "CPI年率", "GDP季率初值", "制造业PMI", "零售销售月率",
        "失业率", "央行利率决议", "贸易帐", "工业产出月率", "消费者信心指数" };
    return kNames[(index < 0 ? -index : index) % std::size(kNames)];
}
