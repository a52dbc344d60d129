/*
 * Fetches quote lists, the watch list, time-share series and K-line bars, and tells the screens
 * when a load has ended. A load starts on the main thread and raises the counter of its kind; its
 * reply is read on a global queue and returns to the main queue, where it is dropped unless its
 * number is still the newest. List rows end up in two cached quote lists and time-share points in
 * AFMarketData, while K-line bars go straight to the delegate and are not kept here. Between
 * loads, pushed quotes are merged into both cached lists.
 */
#include "AFLib/AFMarketNetData.h"

#include "AFLib/AFChartReplyParser.h"
#include "AFLib/AFDbManager.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFNetManager.h"
#include "AFLib/AFQuoteParser.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"

#include <functional>
#include <set>

namespace {

ns::SharedInstance<AFMarketNetData> s_sharedAFMarketNetData;

// In the order the quotes tab lists them.
constexpr std::pair<const char*, const char*> kExchanges[] = {
    { "CUSTOM", "自选" },     { "WGJS", "国际黄金" },   { "WH", "外汇" },         { "LME", "伦敦金属" },
    { "GJZS", "全球股指" },   { "NYMEX", "NYME原油" },  { "COMEX", "COMEX期金" }, { "IPE", "IPE原油" },
    { "NYBOT", "纽约期货" },  { "SGE", "上海黄金" },    { "SHFE", "上海期货" },   { "YRDCE", "长商所" },
    { "TJPME", "津贵所" },    { "PMEC", "广贵所" },     { "TMRE", "天矿所" },     { "QILUCE", "齐鲁商品" },
    { "HBOT", "新华大宗" },   { "DYYCE", "大圆银泰" },  { "BJBCE", "北商所" },    { "SZPEC", "深石油" },
    { "BPEX", "北石油" },     { "XMPEX", "厦石油" },    { "CCDPT", "甬交所" },    { "HNCEC", "海南大宗" },
    { "JZMEX", "江阴周庄" },  { "QDGJ", "青岛国金" },   { "HXCE", "海西所" },     { "HFCE", "兰溪汇丰" },
    { "JZCEC", "九州商品" },
};

// Starts an asynchronous GET for a quote list. The reply is read into rows
// on a global queue, once; `reply` then runs on the main queue with whether
// the server answered at all, and the rows, or nullopt when the body is no
// quote list.
using ListReply = std::function<void(bool answered, std::optional<std::vector<AFQuote>> rows)>;

void startListRequest(net::URLRequest request, ListReply reply)
{
    std::shared_ptr<QLHTTPRequestOperation> operation = QLHTTPRequestOperation::initWithRequest(std::move(request));
    // Queue and handlers are set before the start, so even a quick reply finds them in place.
    operation->setCompletionQueue(gcd::Queue::global());
    operation->setCompletionBlockWithSuccess(
        [reply](QLHTTPRequestOperation& operation, const QLResponseObject&) {
            // The parser reads a view into the operation's own data, so parsing has to finish
            // inside this handler; only the rows travel on.
            const std::optional<ns::Data>& body = operation.responseData();
            std::optional<std::vector<AFQuote>> rows;
            if (body && !body->empty())
                rows = AFQuoteParser::parseQuoteList(
                    std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
            gcd::Queue::main()->async([reply, rows = std::move(rows)]() mutable { reply(true, std::move(rows)); });
        },
        [reply](QLHTTPRequestOperation&, const ns::Error&) {
            // Passing false lets listReply tell a server that gave no answer from one whose reply
            // could not be read.
            gcd::Queue::main()->async([reply] { reply(false, std::nullopt); });
        });
    operation->start();
}

// A chart reply of no text at all; the load still ends with its callback
// (an empty series), or the screen waiting for it would wait for ever.
std::optional<std::string> chartReplyText(const std::string& url)
{
    // Waits for the body, so both chart loads call this from a global queue. The callers skip the
    // parser on nullopt but pass an empty body to it.
    std::optional<std::string> body = AFNetManager::manager()->httpRequest(url);
    if (body && body->empty())
        ns::log("-- server return 空数据--");
    return body;
}

}  // namespace

std::shared_ptr<AFMarketNetData> AFMarketNetData::manager() { return s_sharedAFMarketNetData.get(); }

void AFMarketNetData::resetManager() { s_sharedAFMarketNetData.reset(); }

// ---- Exchanges

const ns::Value& AFMarketNetData::marketExcodeDict()
{
    static const ns::Value table = [] {
        ns::Value dict = ns::Value::object();
        for (const auto& [code, name] : kExchanges)
            dict[code] = name;
        return dict;
    }();
    return table;
}

std::optional<std::string> AFMarketNetData::nameWithExcode(std::string_view excode)
{
    const ns::Value* name = ns::find(marketExcodeDict(), excode);
    return name ? std::optional(name->get<std::string>()) : std::nullopt;
}

// ---- Cached quotes

std::optional<std::string> AFMarketNetData::marketCustomExcodeWithCode(std::string_view code) const
{
    ns::requireMainThread();
    // Filled by marketSelfCodeDataLoad from the stored watch list, so a code stored since then is
    // not found until the next load.
    const ns::Value* excode = ns::find(m_customCodeExcodeDict, code);
    return excode && excode->is_string() ? std::optional(excode->get<std::string>()) : std::nullopt;
}

void AFMarketNetData::listDataDestroy() { m_listQuotes.reset(); }

void AFMarketNetData::customDataDestroy() { m_customQuotes.reset(); }

// ---- Signed URLs

std::string AFMarketNetData::signedUrl(std::string_view path, std::vector<std::pair<std::string, std::string>> fields,
                                       std::string_view subject)
{
    // One pair supplies both members and signs the URL, so they match the last URL built. Because
    // they are written here, the URL builders need the main thread.
    ns::Value pair = AppSetting::manager()->httpUnixTime();
    m_httpUnixTime = ns::stringForKey(pair, "time");
    m_httpUnixTimeKey = ns::stringForKey(pair, "time_key");
    return AFUtils::marketUrl(path, std::move(fields), subject, pair);
}

std::string AFMarketNetData::marketListUrlWithExcode(std::string_view excode)
{
    ns::requireMainThread();
    return signedUrl("/list.php", { { "excode", std::string(excode) } }, excode);
}

std::string AFMarketNetData::timeDataUrlWithExcode(std::string_view excode, std::string_view code)
{
    ns::requireMainThread();
    return signedUrl("/time.php", { { "excode", std::string(excode) }, { "code", std::string(code) } }, excode);
}

std::string AFMarketNetData::klineDataUrlWithExcode(std::string_view excode, std::string_view code,
                                                    std::string_view type)
{
    ns::requireMainThread();
    return signedUrl("/kline.php",
                     { { "excode", std::string(excode) }, { "code", std::string(code) }, { "type", std::string(type) } },
                     excode);
}

// ---- Loads

void AFMarketNetData::listDataLoadWithExcode(const std::string& excode)
{
    ns::requireMainThread();
    // The watch list is no exchange: its codes come from the local store, and it has its own
    // request, counter and cache.
    if (excode == kCustomExcode)
        marketSelfCodeDataLoad();
    else
        marketDataLoadWithExcode(excode);
}

void AFMarketNetData::marketDataLoadWithExcode(const std::string& excode)
{
    ns::requireMainThread();
    // Starting a load makes earlier list loads stale at once, even those whose replies are already
    // being parsed.
    std::uint64_t load = ++m_loads[kList];
    net::URLRequest request(net::URL::fromString(marketListUrlWithExcode(excode)),
        net::URLRequest::ReloadIgnoringLocalAndRemoteCacheData,
        ns::Configuration::shared().real("market.listTimeout", kListTimeout));
    startListRequest(std::move(request),
                     [weak = weak_from_this(), load](bool answered, std::optional<std::vector<AFQuote>> rows) {
                         if (auto self = weak.lock())
                             self->listReply(load, answered, std::move(rows));
                     });
}

void AFMarketNetData::listReply(std::uint64_t load, bool answered, std::optional<std::vector<AFQuote>> rows)
{
    if (!isNewest(kList, load))
        return;
    m_listLoadFailed = !rows;
    // A failed load keeps the rows already there. If none were loaded yet, an unreadable answer
    // assigns an empty list, while no answer at all leaves the list unloaded.
    if (rows)
        m_listQuotes.assign(std::move(*rows));
    else if (answered && !m_listQuotes.isLoaded())
        m_listQuotes.assign({});
    if (auto delegate = m_listDataDelegate.lock())
        delegate->marketListDataLoadEnd();
}

void AFMarketNetData::marketSelfCodeDataLoad()
{
    ns::requireMainThread();
    // Raised before the store is read, so even with an empty watch list a reply still under way
    // for the old codes is dropped and cannot refill the list.
    std::uint64_t load = ++m_loads[kCustom];
    m_customQuotes.assign({});
    m_customLoadFailed = false;
    m_customCodeExcodeDict = ns::Value::object();
    m_marketSelfCode.clear();
    ns::Value rows = AFDbManager::dbManager()->selectAllData();
    if (!rows.is_array() || rows.empty()) {
        sendSelfCodeDataLoadEnd();
        return;
    }
    std::string codeList;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string excode = ns::stringForKey(rows[i], "excode");
        std::string code = ns::stringForKey(rows[i], "code");
        // Keyed by the code alone, so of two rows with the same code the later one decides the
        // exchange.
        m_customCodeExcodeDict[code] = excode;
        // Rows WH with EURUSD and SGE with AU give WH|EURUSD,SGE|AU for the request and EURUSD|AU
        // for m_marketSelfCode.
        codeList += (i ? "," : "") + excode + '|' + code;
        m_marketSelfCode += (i ? "|" : "") + code;
    }
    std::string url = signedUrl("/custom.php", { { "excode", "custom" }, { "code", codeList } }, "custom");
    startListRequest(net::URLRequest(net::URL::fromString(url)),
                     [weak = weak_from_this(), load](bool, std::optional<std::vector<AFQuote>> rows) {
                         if (auto self = weak.lock())
                             self->customReply(load, std::move(rows));
                     });
}

void AFMarketNetData::customReply(std::uint64_t load, std::optional<std::vector<AFQuote>> rows)
{
    if (!isNewest(kCustom, load))
        return;
    // The list was emptied when the load began, so this flag is what tells a failed load from one
    // that brought no rows.
    m_customLoadFailed = !rows;
    if (rows)
        m_customQuotes.assign(std::move(*rows));
    sendSelfCodeDataLoadEnd();
}

void AFMarketNetData::sendSelfCodeDataLoadEnd()
{
    if (auto delegate = m_listDataDelegate.lock())
        delegate->marketSelfCodeDataLoadEnd();
    if (auto delegate = m_selfDataDelegate.lock())
        delegate->marketSelfCodeDataLoadEnd();
}

void AFMarketNetData::timeDataLoadWithExcode(const std::string& excode, const std::string& code)
{
    ns::requireMainThread();
    // Time-share and K-line loads count apart, so a screen can start both and get both replies.
    std::uint64_t load = ++m_loads[kTime];
    // Held weakly, as the list loads are: a service let go takes no reply,
    // which would write the shared model under the service that replaced it.
    gcd::Queue::global()->async([weak = weak_from_this(), load, url = timeDataUrlWithExcode(excode, code)] {
        // The URL was already built in the capture, on the main thread as its builder requires;
        // only the request and the parsing happen here.
        std::optional<std::string> body = chartReplyText(url);
        std::optional<AFTimePoints> points;
        if (body)
            points = AFChartReplyParser::timePoints(*body);
        gcd::Queue::main()->async([weak, load, points = std::move(points)]() mutable {
            if (auto self = weak.lock())
                self->timeReply(load, std::move(points));
        });
    });
}

void AFMarketNetData::timeReply(std::uint64_t load, std::optional<AFTimePoints> points)
{
    if (!isNewest(kTime, load))
        return;
    // The model is filled before the delegate is told, since the delegate reads the series from
    // there. The check above comes first because a late reply could put another instrument's
    // series into the shared model.
    if (points)
        AFMarketData::data()->initServerTimePoints(std::move(*points));
    if (auto delegate = m_detaileDataDelegate.lock())
        delegate->marketTimeDataLoadEnd();
}

void AFMarketNetData::kLineDataLoadWithExcode(const std::string& excode, const std::string& code,
                                              const std::string& klineType)
{
    ns::requireMainThread();
    std::uint64_t load = ++m_loads[kKLine];
    std::string url = klineDataUrlWithExcode(excode, code, klineType);
    gcd::Queue::global()->async([weak = weak_from_this(), load, excode, url, klineType] {
        std::optional<std::string> body = chartReplyText(url);
        std::optional<AFKLineBars> bars;
        if (body)
            bars = AFChartReplyParser::kLineBars(*body);
        // This exchange gets kKLinePadding copies of its oldest bar in front, which shifts the
        // real bars' indexes by that much; an empty series has no bar to repeat.
        if (bars && excode == kPaddedKLineExcode && !bars->empty()) {
            // A copy is needed, because a counted insert must not be given a reference to one of
            // the container's own elements.
            const AFKLineBar first = bars->front();
            bars->insert(bars->begin(), kKLinePadding, first);
        }
        gcd::Queue::main()->async([weak, load, klineType, bars = std::move(bars)]() mutable {
            if (auto self = weak.lock())
                self->kLineReply(load, klineType, std::move(bars));
        });
    });
}

void AFMarketNetData::kLineReply(std::uint64_t load, const std::string& klineType, std::optional<AFKLineBars> bars)
{
    if (!isNewest(kKLine, load))
        return;
    // The delegate takes a non-const reference and may change the bars, so it gets a local list,
    // left empty when the reply was unusable.
    AFKLineBars shown = bars ? std::move(*bars) : AFKLineBars();
    if (auto delegate = m_detaileDataDelegate.lock())
        delegate->marketKLineBarsLoadEnd(klineType, shown);
}

bool AFMarketNetData::isNewest(Kind kind, std::uint64_t load) const
{
    // After time-share loads 4 and 5 the counter stands at 5, so reply 4 is dropped whether it
    // comes before or after reply 5.
    if (m_loads[kind] == load)
        return true;
    ns::log(" --------- reply dropped: a newer load of its kind has started --------- ");
    return false;
}

// ---- Watch list and pushed quotes

bool AFMarketNetData::marketSelfCodeIsChange()
{
    // Compares the store with the loaded rows by code and carries removals over without a request.
    // With A and C stored and A and B loaded, B goes, and C has no row until the next load.
    ns::requireMainThread();
    ns::Value rows = AFDbManager::dbManager()->selectAllData();
    AFQuoteList& list = m_customQuotes;
    if (!rows.is_array() || rows.empty()) {
        if (list.isLoaded())
            list.assign({});
        return true;
    }
    // Without loaded rows there is nothing to compare, so the answer is false even though the
    // store holds codes.
    if (!list.isLoaded() || list.rows().empty())
        return false;
    std::set<std::string> stored;
    for (const ns::Value& row : rows)
        stored.insert(ns::stringForKey(row, "code"));
    std::set<std::string> loaded;
    for (const AFQuote& row : list.rows())
        loaded.insert(row.code());
    // Sets hide duplicates, so the counts are compared too: stored A, B and loaded A, A, B give
    // equal sets but 2 and 3 rows.
    if (stored == loaded && rows.size() == list.rows().size())
        return false;
    list.removeRowsWhere([&](const AFQuote& row) { return !stored.contains(row.code()); });
    return true;
}

void AFMarketNetData::listDataRefershWithQuotes(std::span<const AFQuote> quotes)
{
    // An instrument can stand in both lists, so each quote is offered to both.
    for (const AFQuote& quote : quotes) {
        m_listQuotes.mergePushed(quote);
        m_customQuotes.mergePushed(quote);
    }
}

void AFMarketNetData::listDataRefershWithUdpData(const ns::Value& quote)
{
    ns::requireMainThread();
    AFQuote typed = AFQuote::fromValue(quote);
    listDataRefershWithQuotes({ &typed, 1 });
}
