/*
 * Serves the web screens' pages from strings built in memory. The constructor sets up the routes
 * of this class's own server, while serveOn() and serveSharePages() add routes to servers owned
 * elsewhere. A handler reads what it needs from the query, builds a body and passes it through
 * page() for the common frame and html() for the content type. Pages with prices read the shared
 * market at each request, so a reload shows its current quotes; fixed pages and pictures are built
 * once, at registration. Handlers that capture this object need it to stay alive and in place for
 * as long as their server answers requests.
 */
#include "tools/simulator/SimulatorWebPages.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/MarkupEscape.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RasterContext.h"
#include "tests/fakes/FakeMarketSimulation.h"
#include "tests/fakes/FakeShareUploadService.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

using Reply = fakes::FakeHttpServer::Reply;
using Request = fakes::FakeHttpServer::Request;

// The charset matches the meta tag page() writes; the Chinese text is UTF-8.
Reply html(std::string body) { return Reply(std::move(body)).type("text/html; charset=utf-8"); }

// The value of a query field, decoded; empty when it is missing or the
// query cannot be read.
std::string queryField(const std::string& query, const std::string& name)
{
    // The first field of that name wins when it is repeated. value_or returns by value, so the
    // loop's range owns the fields and does not point into the temporary optional.
    for (const auto& [field, value] : fakes::FakePeer::decodeFields(query).value_or(fakes::FakePeer::Fields {}))
        if (field == name)
            return value;
    return {};
}

// Tells a field sent empty from one not sent, which queryField() cannot: for "q=" this is true,
// for an empty query false, and queryField() gives an empty string for both. The handlers use it
// to tell a submitted form from a first visit.
bool hasField(const std::string& query, const std::string& name)
{
    for (const auto& field : fakes::FakePeer::decodeFields(query).value_or(fakes::FakePeer::Fields {}))
        if (field.first == name)
            return true;
    return false;
}

// A text field of a form, holding what was sent in it.
std::string textInput(const std::string& name, const std::string& value, const std::string& placeholder)
{
    // Only the value is escaped, because it is what the user typed and a quote in it would end the
    // attribute early. The name and the placeholder go in as they are, so pass literals that need
    // no escaping.
    return "<input type=\"text\" name=\"" + name + "\" value=\"" + ns::markupEscape(value) + "\" placeholder=\""
        + placeholder + "\">";
}

// A mobile number as a booking takes it: 11 digits and nothing else.
bool isMobileNumber(const std::string& text)
{
    // Counts bytes and compares with ASCII digits, so spaces, dashes, a leading +86 and full-width
    // digits are refused.
    return text.size() == 11 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Neither argument is escaped here; typed text has to be escaped by the caller, as
// phoneFormAnswer() does.
std::string notice(const std::string& title, const std::string& text)
{
    return "<div class=\"card\"><h3>" + title + "</h3><p>" + text + "</p></div>";
}

// The answer of a form that takes a mobile number (the 开户 booking, the
// 财经 page's registration, the expert booking), once sent: refused with the
// reason (a name when the form asks for one, a phone number of 11 digits),
// else the confirmation. `what` names the act ("预约", "注册"); the
// confirmation is told the name and the number, both as text. A server
// that takes no more refuses one filled in as it should be too.
struct PhoneFormAnswer {
    const char* what;
    bool asksName;
    // A plain function pointer, so the lambdas below cannot capture anything. It receives both
    // strings already escaped and may put them straight into markup.
    std::string (*confirmation)(const std::string& name, const std::string& phone);
};

// The checks run in the order a user would mend the form, and the first that fails gives the
// answer. The full quota comes last, so a badly filled form hears about its own mistake even when
// bookings are being refused.
std::string phoneFormAnswer(
    const PhoneFormAnswer& form, const std::string& name, const std::string& phone, bool takesNoMore = false)
{
    const std::string refused = std::string(form.what) + "未提交";
    if (form.asksName && name.empty())
        return notice(refused, "请填写姓名。");
    if (phone.empty())
        return notice(refused, "请填写手机号。");
    if (!isMobileNumber(phone))
        return notice(refused, "手机号应为11位数字。");
    if (takesNoMore)
        return notice(refused, "今日名额已满，请明日再试。");
    return notice(std::string(form.what) + "成功", form.confirmation(ns::markupEscape(name), ns::markupEscape(phone)));
}

const PhoneFormAnswer kAccountBooking { "预约", true,
    [](const std::string& name, const std::string&) { return name + "，客户经理将在一个工作日内与您联系。"; } };
// Does not ask for a name, so its caller passes an empty one and the name check is skipped.
const PhoneFormAnswer kRegistration { "注册", false, [](const std::string&, const std::string& phone) {
    return "手机号 " + phone + " 已注册，10 万元模拟资金已发放至您的账户。";
} };
const PhoneFormAnswer kExpertBooking { "预约", false, [](const std::string&, const std::string& phone) {
    return "分析师将在一个工作日内致电 " + phone + "，为您一对一解答。";
} };

// "114,117": a whole number with thousands separators.
std::string grouped(double value)
{
    std::string digits = ns::format("%.0f", std::round(value));
    // Works from the right, so an insertion never shifts the positions still to come: 1234567
    // becomes 1234,567 and then 1,234,567. The digit test stops before a minus sign, so -123456
    // gives -123,456 and not a comma after the sign.
    for (int at = int(digits.size()) - 3; at > 0 && std::isdigit(static_cast<unsigned char>(digits[at - 1])); at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

// The calculator's page for what was submitted (the defaults at first):
// the principal with its yearly interest compounded, year by year.
std::string calculatorBody(const std::string& query)
{
    // An entirely empty query means a first visit and gets the defaults. Once there is a query, a
    // field missing from it reads as empty and fails the checks below, rather than falling back to
    // its default.
    std::string principal = query.empty() ? "100000" : queryField(query, "principal");
    std::string rate = query.empty() ? "4.5" : queryField(query, "rate");
    std::string years = query.empty() ? "3" : queryField(query, "years");
    // The card opened here is left open on purpose: each of the two returns below appends its own
    // content and closes it.
    std::string form = "<div class=\"card\"><form action=\"/MobileToolCalculator/index.html\">"
                       "<p>本金（元） "
        + textInput("principal", principal, "请输入本金") + "</p><p>年化收益率（%） "
        + textInput("rate", rate, "请输入收益率") + "</p><p>期限（年） " + textInput("years", years, "1-50")
        + "</p><p><input type=\"submit\" value=\"计算\"></p></form>";
    char* end = nullptr;
    double amount = std::strtod(principal.c_str(), &end);
    // The end pointer must have reached the terminator, so "100x" is refused while "1e5" passes as
    // 100000. Empty text needs its own test, since strtod then stops at the start, which is also
    // the terminator. A NaN fails the comparisons and an infinity fails the upper limit.
    bool valid = !principal.empty() && *end == 0 && amount > 0 && amount < 1e12;
    double percent = std::strtod(rate.c_str(), &end);
    valid = valid && !rate.empty() && *end == 0 && percent >= 0 && percent <= 100;
    long count = std::strtol(years.c_str(), &end, 10);
    // The upper limit also bounds the number of table rows. An overflowing number is refused too,
    // because strtol clamps it to the ends of long, far outside 1 to 50.
    valid = valid && !years.empty() && *end == 0 && count >= 1 && count <= 50;
    if (!valid)
        return form + "<p class=\"down\">请输入有效的本金、收益率（0-100）和期限（1-50 年）。</p></div>";
    std::string rows = "<table><tr><th>年份</th><th>本息合计（元）</th></tr>";
    // Each year is computed from the unrounded principal, so the rounding in grouped() does not
    // build up. With the defaults, year 3 is 100000 * 1.045^3 = 114116.61, shown as 114,117.
    for (long year = 1; year <= count; ++year)
        rows += ns::format("<tr><td>%ld</td><td>%@</td></tr>", year,
            grouped(amount * std::pow(1 + percent / 100, double(year))));
    return form + rows + "</table></div>";
}

// One fixed page of the product site, chosen by the query's "a" field. Title and text go into the
// page unescaped, so they must be valid markup.
struct ProductPage {
    const char* action;
    const char* title;
    const char* text;
};

// productPage() handles jycl, yykh and yykh_submit before it searches this table, so an entry with
// one of those actions would never be shown.
const ProductPage kProductPages[] = {
    { "lyx", "两仪线", "两仪线指标以多空两条均线的交叉判断趋势，适合日内波段操作。" },
    { "mnjy", "模拟交易", "使用模拟资金体验贵金属交易，熟悉下单、止盈止损与持仓管理。" },
    { "listjync", "交易内参", "每日开盘前发布的交易内参，汇总隔夜外盘与重要数据。" },
    { "listjpyb", "金牌研报", "分析师团队每周发布的深度研究报告。" },
    { "tzbd", "投资宝典", "从入门到进阶的贵金属投资知识。" },
    { "hjfg", "黄金分割", "黄金分割线在支撑与阻力判断中的应用。" },
    { "gywm", "客户服务", "客服热线 400-000-0000（工作日 8:30-22:00），在线客服随时为您解答。" },
    { "fxts", "风险提示", "贵金属现货交易存在较高风险，价格波动可能导致本金损失，请根据自身情况审慎决策。" },
    { "gywma", "关于我们", "Brenmoor 为投资者提供行情、资讯、工具与交易服务。" },
    { "ylzc", "压力支撑", "根据前高前低与成交密集区计算的压力位与支撑位。" },
};

// Keyed by the linkid as text, so "25" is found and "025" is not. The map is built at the first
// call and kept, which lets linkPage() hold pointers into it. 27 and 28 also get content of their
// own in linkPage().
const std::map<std::string, std::pair<const char*, const char*>>& linkPages()
{
    static const std::map<std::string, std::pair<const char*, const char*>> pages {
        { "25", { "投资论坛", "与其他投资者交流行情观点，分享交易心得。" } },
        { "26", { "Brenmoor觅聊", "关注我们的觅聊账号，第一时间获取行情提醒与分析师观点。" } },
        { "27", { "交易策略", "分析师每日更新的操作策略，附入场、止损与目标位。" } },
        { "28", { "专家预约", "预约分析师一对一解答您的交易疑问。" } },
        { "49", { "下载中心", "下载 Brenmoor 客户端的最新版本。" } },
        { "50", { "下载中心", "下载 Brenmoor 客户端的最新版本。" } },
    };
    return pages;
}

}  // namespace

SimulatorWebPages::SimulatorWebPages(std::shared_ptr<fakes::FakeMarketSimulation> market, bool refuseBookings)
    : m_market(std::move(market))
    , m_refuseBookings(refuseBookings)
{
    // Drawn once here; later requests get the same bytes. A picture that could not be drawn is
    // served with an empty body.
    m_server.on("GET", "/img/banner.png", Reply(bannerPng("Brenmoor 行情资讯", 640, 200, 0x37474F)).type("image/png"));
    m_server.on("GET", "/img/analyst.png", Reply(bannerPng("分析师", 160, 160, 0x1565C0)).type("image/png"));
    m_server.on(
        "GET", "/", [this](const Request& request) { return html(linkPage(request.query)); });
    // Built anew for each request because of the price table; the analysts' rows are the same each
    // time. The two arrays are read in step and must keep equal lengths.
    m_server.on("GET", "/index/livetrade/mobile/analyst_list.html", [this](const Request&) {
        std::string rows;
        const char* names[] = { "王分析师", "李分析师", "张分析师" };
        const char* calls[] = { "回调做多，止损下移", "区间高抛低吸", "突破追多，轻仓试单" };
        for (int i = 0; i < 3; ++i)
            rows += ns::format("<div class=\"card\"><img src=\"/img/analyst.png\" width=\"48\" height=\"48\" "
                               "style=\"float:left;margin-right:10px\"><h3>%@</h3><p>今日观点：%@</p></div>",
                names[i], calls[i]);
        return html(
            page("分析师直播", rows + "<div class=\"card\"><h3>国际黄金</h3>" + pricesTable("WGJS") + "</div>"));
    });
    m_server.on("GET", "/Index.aspx", [](const Request& request) {
        // A question asked with the form is listed first, awaiting its answer.
        std::string question = ns::trimWhitespaceAndNewlines(queryField(request.query, "q"));
        // Three cases: a question with text is echoed as a card, a field that is empty or only
        // blanks gets the refusal, and a visit without the field shows neither. The question is
        // not kept, so it appears only in the reply to the request that carried it.
        std::string asked;
        if (!question.empty())
            asked = "<div class=\"card\"><h3>问：" + ns::markupEscape(question)
                + "</h3><p>答：问题已提交，分析师将尽快为您解答。</p></div>";
        else if (hasField(request.query, "q"))
            asked = notice("提问未提交", "请输入您的问题。");
        const std::string answered =
            "<div class=\"card\"><h3>问：黄金什么时候适合买入？</h3>"
            "<p>答：关注美元走势与避险情绪，回调至支撑位附近分批建仓。</p></div>"
            "<div class=\"card\"><h3>问：止损应该设多少？</h3><p>答：一般以单笔亏损不超过总资金的 2% 为宜。</p></div>";
        // The forms here name no method, so they are sent by GET, which is why the handlers look
        // for what was typed in the query.
        const std::string form =
            "<div class=\"card\"><img src=\"/img/analyst.png\" width=\"48\" height=\"48\" "
            "style=\"float:left;margin-right:10px\"><h3>分析师在线</h3><p>交易日 9:00-23:00 为您解答。</p>"
            "<form action=\"/Index.aspx\"><p><input type=\"text\" name=\"q\" "
            "placeholder=\"输入您的问题\"> <input type=\"submit\" value=\"提问\"></p></form></div>";
        return html(page("在线问答", asked + answered + form));
    });
    m_server.on("GET", "/web/M_AdReg.aspx", [](const Request& request) {
        // Sent (the form's "phone" is there): answered as the booking is;
        // the form keeps what was typed, and the page's "kind" stays.
        const std::string phone = queryField(request.query, "phone");
        // A GET form replaces the query of its action address with its own fields. The kind
        // therefore has to travel as a hidden field, or it would be lost at the first submission.
        const std::string kind = queryField(request.query, "kind");
        // Tests for the field and not for its text, so that sending the form empty is answered
        // with a refusal. The option that refuses bookings is not passed on, so registration goes
        // on working under it.
        const std::string answer =
            hasField(request.query, "phone") ? phoneFormAnswer(kRegistration, {}, phone) : std::string();
        return html(page("理财开户",
            "<img src=\"/img/banner.png\" width=\"100%\">" + answer
                + "<div class=\"card\"><h3>注册即送模拟金</h3>"
                  "<p>注册账户即可获得 10 万元模拟资金，体验实盘行情下的交易。</p>"
                  "<form action=\"/web/M_AdReg.aspx\">"
                + (kind.empty() ? std::string()
                                : "<input type=\"hidden\" name=\"kind\" value=\"" + ns::markupEscape(kind) + "\">")
                + "<p>手机号 " + textInput("phone", phone, "请输入手机号")
                + "</p><p><input type=\"submit\" value=\"立即注册\"></p></form></div>"));
    });
    // The text of these pages does not change, so the replies are built now and stored, with no
    // handler to run per request.
    for (int n = 1; n <= 6; ++n) {
        std::string name = std::to_string(n);
        m_server.on("GET", "/activity" + name + ".html",
            Reply(page("活动" + name,
                      "<img src=\"/img/banner.png\" width=\"100%\"><div class=\"card\"><h3>活动" + name
                          + "</h3><p>活动期间完成开户并首次交易，即可获得交易手续费返还。</p><p><a "
                            "href=\"/?linkid=28\">预约专家</a></p></div>"))
                .type("text/html; charset=utf-8"));
        m_server.on("GET", "/app" + name,
            Reply(page("推荐应用" + name, "<div class=\"card\"><p>推荐应用介绍。</p></div>"))
                .type("text/html; charset=utf-8"));
    }
    m_server.on("GET", "/advert/page.html", [](const Request& request) {
        std::string key = queryField(request.query, "key");
        // The page shows the title looked up for the key, never the key itself, so an unknown key
        // gives the general title and nothing from the query needs escaping.
        std::string title = advertTitle(key);
        return html(page(title,
            "<img src=\"/img/banner.png\" width=\"100%\"><div class=\"card\"><h3>" + title
                + "</h3><p>开户即享手续费优惠，专业分析师全程服务。</p><p><a "
                  "href=\"/web/M_AdReg.aspx?kind=qvcjappssjp\">立即参与</a></p></div>"));
    });
}

// Adds this class's pages to three servers the caller owns. Some of the handlers capture this
// object for its market, so it must outlive the last request those servers answer.
void SimulatorWebPages::serveOn(
    fakes::FakeHttpServer& productSite, fakes::FakeHttpServer& contentServer, fakes::FakeHttpServer& toolsServer)
{
    std::string banner = bannerPng("Brenmoor 行情资讯", 640, 200, 0x37474F);
    // The pages name the banner by a path without a host, which a browser resolves against the
    // server the page came from. Each server therefore needs its own route; the picture is drawn
    // once for the three.
    for (auto* server : { &productSite, &contentServer, &toolsServer })
        server->on("GET", "/img/banner.png", Reply(banner).type("image/png"));
    // The accounts' picture, which the "我" tab shows once logged in.
    productSite.on("GET", "/img/avatar.png", Reply(bannerPng("模拟", 120, 120, 0xC62828)).type("image/png"));
    productSite.on("GET", "/index.php",
        [this](const Request& request) { return html(productPage(request.query)); });
    // The live calls: page 0 of the product site's pages, where the quote
    // screens' 开户 and the home grid's 喊单直播 lead.
    productSite.on("GET", "/varnpost/windex/333.html", [this](const Request&) {
        return html(page("喊单直播",
            "<div class=\"card\"><h3>直播间</h3><p>分析师正在直播，关注实时喊单。</p>" + pricesTable("WGJS")
                + "</div>"));
    });
    // The booking link is relative to the host, so it leads to the index.php route on this same
    // site.
    for (int n = 1; n <= 3; ++n)
        productSite.on("GET", ns::format("/ad%d.html", n),
            html(page(ns::format("模拟广告%d", n),
                "<img src=\"/img/banner.png\" width=\"100%\"><div "
                "class=\"card\"><p>新用户开户送好礼，详情咨询客服。</p>"
                "<p><a href=\"/index.php?m=wap&a=yykh\">预约开户</a></p></div>")));
    // The home menu's notice, as the notice line names it.
    productSite.on("GET", "/notice.html",
        html(page("公告",
            "<img src=\"/img/banner.png\" width=\"100%\"><div class=\"card\"><h3>模拟行情服务已开启，数据仅供演示</h3>"
            "<p>本应用连接的是本地模拟服务：行情、资讯、"
            "日历与交易数据均由模拟器生成，价格随模拟行情变动，不构成任何投资建议。</p>"
            "<ul><li>行情推送：每秒更新各市场报价</li><li>模拟交易：使用演示账户登录交易</li>"
            "<li>资讯与日历：按当天日期生成</li></ul>"
            "<p><a href=\"/index.php?m=wap&a=fxts\">风险提示</a></p></div>")));
    contentServer.on("GET", "/agreement",
        html(page("服务条款",
            "<div class=\"card\"><h3>一、服务内容</h3><p>本应用向用户提供行情、资讯与工具服务。</p>"
            "<h3>二、用户义务</h3><p>用户应妥善保管账户信息，不得利用本服务从事违法活动。</p>"
            "<h3>三、免责声明</h3><p>资讯内容仅供参考，不构成投资建议。</p></div>")));
    contentServer.on("GET", "/intro",
        html(page("功能介绍",
            "<img src=\"/img/banner.png\" width=\"100%\"><div class=\"card\"><ul><li>实时行情：28 "
            "个市场的报价与走势</li>"
            "<li>财经资讯：要闻、快讯与财经日历</li><li>价格预警：到价即提醒</li><li>模拟交易：零风险练手</li></ul></"
            "div>")));
    // The strategy articles the content server lists (category-number.html).
    for (int category = 1; category <= 8; ++category) {
        for (int n = 1; n <= 9; ++n) {
            std::string path = ns::format("/article/%d-%d.html", category, n);
            // The number is captured by value because the loop variable is gone by the time a
            // request comes. The category is only part of the path, so /article/1-3.html and
            // /article/8-3.html show the same article.
            contentServer.on("GET", path, [this, n](const Request&) {
                return html(page("交易策略",
                    ns::format("<div class=\"card\"><h3>日内交易策略第%d期</h3><p>隔夜美元走弱，贵金属获得支撑。"
                               "日内关注上方压力，回调可轻仓做多，严格止损。</p></div>"
                               "<img src=\"/img/banner.png\" width=\"100%%\"><div class=\"card\">%@</div>",
                        n, pricesTable("WGJS"))));
            });
        }
    }
    toolsServer.on("GET", "/MobileToolCalculator/index.html",
        [](const Request& request) { return html(page("投资计算器", calculatorBody(request.query))); });
}

// The handlers hold the upload service by reference, so it must outlive the last request the data
// server answers. They capture nothing of this object.
void SimulatorWebPages::serveSharePages(fakes::FakeHttpServer& dataServer, fakes::FakeShareUploadService& uploads)
{
    // This path has to stay the same as the page route registered below, or the links handed out
    // would lead nowhere.
    uploads.setSharePage(dataServer.url("/society/share/page.html"));
    dataServer.on("POST", "/fileUpload.php", [&uploads](const Request& request) { return uploads.uploadReply(request); });
    dataServer.on("POST", "/society/share/gkline_create.php",
        [&uploads](const Request& request) { return uploads.sharePageReply(request); });
    dataServer.on("GET", "/society/share/page.html", [](const Request& request) {
        // The name is not checked against the stored files: an unknown one still gets the page,
        // and its picture then fails with the 404 below. It is escaped because it goes into an
        // attribute.
        std::string file = queryField(request.query, "file");
        return html(page("K线游戏分享",
            "<div class=\"card\"><h3>我的K线游戏成绩</h3><img src=\"/society/share/image.jpg?file=" + ns::markupEscape(file)
                + "\" width=\"100%\"><p>来 Brenmoor 一起玩K线游戏。</p></div>"));
    });
    dataServer.on("GET", "/society/share/image.jpg", [&uploads](const Request& request) {
        auto jpeg = uploads.storedFile(queryField(request.query, "file"));
        return jpeg ? Reply(*jpeg).type("image/jpeg") : Reply("not found", 404);
    });
}

// Four settings share one address: their pages sit at different paths of this class's server, so a
// single listener can stand in for the four peers.
ns::Value SimulatorWebPages::clientSettings() const
{
    std::string base = m_server.url("");
    return { { "linkServer", { { "baseUrl", base } } }, { "analystSite", { { "baseUrl", base } } },
        { "answerServer", { { "baseUrl", base } } }, { "adPartner", { { "baseUrl", base } } } };
}

// Both advertConfig() and the advert page take their titles from here, so an advert in the list
// and the page it opens agree.
std::string SimulatorWebPages::advertTitle(const std::string& key)
{
    static const std::map<std::string, std::string> titles {
        { "ADVERT_MARKET_NAV_T1", "开户送好礼" },
        { "ADVERT_MARKET_NAV_T2", "分析师直播" },
        { "ADVERT_HOME_T1", "新手专享" },
        { "ADVERT_HOME_T2", "模拟交易大赛" },
        { "ADVERT_HOME_T3", "黄金周报" },
        { "ADVERT_CALENDAR", "数据行情解读" },
        { "ADVERT_LIVE", "直播间喊单" },
        { "ADVERT_GOLD_PRICE", "金价早知道" },
        { "etf_right", "ETF解读" },
        { "ADVERT_MARKET_SGE", "上海金交所行情服务" },
        { "ADVERT_MARKET_JZCEC", "金银现货开户" },
        { "ADVERT_MARKET_WH", "外汇行情服务" },
        { "app_finance_mt", "理财开户" },
    };
    auto found = titles.find(key);
    return found != titles.end() ? found->second : "精选活动";
}

// Gives one entry per key, in the order passed and with repeats kept. Nothing is put between
// imageBase and the key, so the base must end with its own separator: "img/" and "etf_right" give
// "img/etf_right.png". The pictures themselves are not served by this class.
ns::Value SimulatorWebPages::advertConfig(
    const std::string& version, const std::vector<std::string>& keys, const std::string& imageBase) const
{
    ns::Value adverts = ns::Value::array();
    for (const auto& key : keys)
        adverts.push_back({ { "key", key }, { "title", advertTitle(key) },
            { "url", m_server.url("/advert/page.html?key=" + key) }, { "image_url", imageBase + key + ".png" } });
    return { { "version", version }, { "app_finance", std::move(adverts) } };
}

std::string SimulatorWebPages::bannerPng(const std::string& text, int width, int height, std::uint32_t color)
{
    auto context = cg::RasterContext::make({ double(width), double(height) });
    // Failure here or in the encoding at the end gives an empty string, not an exception, so a
    // caller that must have a picture has to check for it.
    if (!context)
        return {};
    context->setFillColor(cg::Color::fromRGB(color));
    context->fillRect({ 0, 0, double(width), double(height) });
    // The band starts at 62% of the height (y = 124 of 200) and is filled before the text, which
    // is then drawn over it.
    context->setFillColor(cg::Color::fromRGB(0xFFFFFF, 0.18));
    context->fillRect({ 0, double(height) * 0.62, double(width), double(height) * 0.38 });
    context->setFillColor(cg::Color::white());
    // The size is 22% of the height unless the text would then be too wide, estimated at one em
    // per UTF-16 unit in 90% of the width. The 640 by 200 banner has 13 units: 44 by height, 44.3
    // by width, so 44. The inner maximum avoids dividing by zero for an empty text. The floor of
    // 10 can still overflow a narrow picture, where the text is cut at its end.
    double size =
        std::max(10.0, std::min(height * 0.22, width * 0.9 / std::max<std::size_t>(1, ns::utf16Length(text))));
    context->drawText(text, { 0, height * 0.5 - size * 0.7, double(width), size * 1.6 }, cg::Font::boldSystemFont(size),
        cg::LineBreakMode::TruncateTail, cg::TextAlignment::Center);
    auto png = context->pngData();
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// Title and body are inserted as they are, the title twice, so callers escape typed text first.
// The parts are joined and not formatted, which is why the percent signs in the style are single.
// Red for a rise and green for a fall is the Chinese convention; calculatorBody() borrows the
// "down" class for its error line.
std::string SimulatorWebPages::page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title
        + "</title><style>"
          "body{margin:0;font-size:15px;color:#333333;background-color:#f4f4f4}"
          ".top{background-color:#c62828;color:#ffffff;padding:10px 14px;font-size:18px;font-weight:bold}"
          ".card{background-color:#ffffff;margin:10px;padding:10px 12px;border:1px solid #e0e0e0;border-radius:6px}"
          "h3{margin:0 0 6px 0;color:#c62828;font-size:16px}p{margin:6px 0}"
          "table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #eeeeee;padding:6px "
          "4px;text-align:left}"
          "th{color:#888888;font-weight:normal}.up{color:#d32f2f}.down{color:#2e7d32}"
          "</style></head><body><div class=\"top\">"
        + title + "</div>" + body + "</body></html>";
}

std::string SimulatorWebPages::pricesTable(const std::string& excode) const
{
    std::string rows = "<table><tr><th>品种</th><th>最新</th><th>涨跌幅</th></tr>";
    for (const ns::Value& quote : m_market->quotes(excode)) {
        double last = ns::doubleValue(ns::stringForKey(quote, "Last"));
        double close = ns::doubleValue(ns::stringForKey(quote, "LastClose"));
        // A zero last close shows +0.00% instead of dividing by zero. No change takes the "up"
        // class; 98 against 100 gives -2.00% and "down".
        double change = close != 0 ? (last - close) / close * 100 : 0;
        rows += ns::format("<tr><td>%@</td><td>%@</td><td class=\"%s\">%+.2f%%</td></tr>",
            ns::stringForKey(quote, "Name"), ns::stringForKey(quote, "Last"), change >= 0 ? "up" : "down", change);
    }
    return rows + "</table>";
}

// Chooses the page by the "a" field alone; "m" is carried in the links but not looked at. The
// pages with behaviour of their own come first, then the table of fixed ones, then a placeholder
// for an unknown or missing action.
std::string SimulatorWebPages::productPage(const std::string& query) const
{
    std::string action = queryField(query, "a");
    if (action == "jycl")
        return page("交易策略",
            "<img src=\"/img/banner.png\" width=\"100%\"><div class=\"card\"><h3>今日策略</h3>"
            "<p>美元指数高位震荡，黄金日内以区间思路对待：下方支撑附近轻仓做多，上方压力附近减仓。</p>"
            "<ol><li>入场：回调至支撑位企稳</li><li>止损：跌破支撑 3 美元</li><li>目标：前高附近</li></ol></div>"
            "<div class=\"card\"><h3>行情一览</h3>"
                + pricesTable("WGJS")
                + "</div><div class=\"card\"><p><a href=\"/index.php?m=wap&a=fxts\">风险提示</a> · "
                  "<a href=\"/index.php?m=wap&a=yykh\">预约开户</a></p></div>");
    if (action == "yykh" || action == "yykh_submit") {
        // A booking needs a name and a mobile number; one without is
        // refused and the form keeps what was typed.
        std::string name = queryField(query, "name"), phone = queryField(query, "phone");
        // Here the action tells a sent form from an opened one, not the presence of a field: yykh
        // with a phone in its query fills the form in but answers nothing.
        std::string answer =
            action == "yykh_submit" ? phoneFormAnswer(kAccountBooking, name, phone, m_refuseBookings) : std::string();
        // The hidden "m" and "a" fields rebuild the query on submission, since a GET form drops
        // any query in its action address. Without "a" the booking would end at the placeholder
        // page.
        return page("预约开户",
            "<img src=\"/img/banner.png\" width=\"100%\">" + answer
                + "<div class=\"card\"><h3>三步开户</h3><ol><li>填写姓名与手机号</li><li>客户经理电话回访</li>"
                  "<li>签约并入金</li></ol>"
                  "<form action=\"/index.php\"><input type=\"hidden\" name=\"m\" value=\"wap\">"
                  "<input type=\"hidden\" name=\"a\" value=\"yykh_submit\">"
                  "<p>姓名 "
                + textInput("name", name, "请输入姓名") + "</p><p>手机 " + textInput("phone", phone, "请输入手机号")
                + "</p><p><input type=\"submit\" value=\"提交预约\"></p></form></div>");
    }
    for (const ProductPage& p : kProductPages) {
        if (action == p.action)
            return page(p.title,
                std::string("<img src=\"/img/banner.png\" width=\"100%\"><div class=\"card\"><h3>") + p.title
                    + "</h3><p>" + p.text + "</p></div><div class=\"card\">" + pricesTable("WGJS") + "</div>");
    }
    return page("Brenmoor", "<div class=\"card\"><p>页面建设中。</p></div>");
}

std::string SimulatorWebPages::linkPage(const std::string& query) const
{
    const std::string linkId = queryField(query, "linkid");
    auto found = linkPages().find(linkId);
    const char* title = found != linkPages().end() ? found->second.first : "Brenmoor";
    const char* text = found != linkPages().end() ? found->second.second : "欢迎使用 Brenmoor。";
    // The expert booking, once sent, answers as the 开户 booking does.
    std::string answer;
    // The linkid is tested too, so a phone field sent with another link's page is ignored.
    if (linkId == "28" && hasField(query, "phone"))
        answer = phoneFormAnswer(kExpertBooking, {}, queryField(query, "phone"), m_refuseBookings);
    // 28 gets the booking form, which carries its linkid as a hidden field so that the submission
    // comes back to this page. 27 gets the current prices, and the others, unknown ids included, a
    // link to the booking.
    std::string extra = linkId == "28"
        ? "<form action=\"/\"><input type=\"hidden\" name=\"linkid\" value=\"28\"><p>手机 "
            + textInput("phone", queryField(query, "phone"), "请输入手机号")
            + "</p><p><input type=\"submit\" value=\"预约\"></p></form>"
        : linkId == "27" ? pricesTable("WGJS")
                         : "<p><a href=\"/?linkid=28\">预约专家</a></p>";
    return page(title,
        "<img src=\"/img/banner.png\" width=\"100%\">" + answer + "<div class=\"card\"><h3>" + title + "</h3><p>" + text
            + "</p>" + extra + "</div>");
}
