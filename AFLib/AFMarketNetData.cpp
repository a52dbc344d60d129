#include "AFLib/AFMarketNetData.h"

#include "AFLib/AFChartReplyParser.h"
#include "AFLib/AFDbManager.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFNetManager.h"
#include "AFLib/AFShared.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"

#include <functional>
#include <set>

namespace {

AFShared<AFMarketNetData> s_shared;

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

// The fields a pushed quote moves in a cached row.
constexpr const char* kPushedFields[] = { "Last", "High", "Low", "QuoteTime" };

// Starts an asynchronous GET; `reply` runs on the main queue with the body,
// or nullopt when the request failed.
void startRequest(net::URLRequest request, std::function<void(std::optional<std::string>)> reply)
{
    std::shared_ptr<QLHTTPRequestOperation> operation = QLHTTPRequestOperation::initWithRequest(std::move(request));
    operation->setCompletionBlockWithSuccess(
        [reply](QLHTTPRequestOperation& operation, const QLResponseObject&) {
            ns::Data body = operation.responseData().value_or(ns::Data());
            reply(std::string(body.begin(), body.end()));
        },
        [reply](QLHTTPRequestOperation&, const ns::Error&) { reply(std::nullopt); });
    operation->start();
}

// A reply body read as JSON: only an array is usable.
std::optional<ns::Value> jsonArray(const std::optional<std::string>& body)
{
    if (!body || body->empty())
        return std::nullopt;
    std::optional<ns::Value> value = ns::JsonSerialization::JSONObjectWithData(*body);
    if (!value || !value->is_array())
        return std::nullopt;
    return value;
}

void mergeQuote(ns::Value& rows, const ns::Value& code, const ns::Value& quote)
{
    if (!rows.is_array())
        return;
    for (ns::Value& row : rows) {
        const ns::Value* rowCode = ns::find(row, "Code");
        if (!rowCode || *rowCode != code)
            continue;
        for (const char* field : kPushedFields) {
            if (const ns::Value* value = ns::find(quote, field))
                row[field] = *value;
        }
        return;
    }
}

}  // namespace

std::shared_ptr<AFMarketNetData> AFMarketNetData::manager() { return s_shared.get(); }

void AFMarketNetData::resetManager() { s_shared.reset(); }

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
    const ns::Value* excode = ns::find(m_customCodeExcodeDict, code);
    return excode && excode->is_string() ? std::optional(excode->get<std::string>()) : std::nullopt;
}

void AFMarketNetData::listDataDestroy() { m_listDataArray = nullptr; }

void AFMarketNetData::customDataDestroy() { m_customCodeListArray = nullptr; }

// ---- Signed URLs

std::string AFMarketNetData::signedUrl(std::string_view path, std::vector<std::pair<std::string, std::string>> fields,
                                       std::string_view subject)
{
    ns::Value pair = AppSetting::manager()->httpUnixTime();
    m_httpUnixTime = ns::stringForKey(pair, "time");
    m_httpUnixTimeKey = ns::stringForKey(pair, "time_key");
    return AFUtils::marketUrl(path, std::move(fields), subject, pair);
}

std::string AFMarketNetData::marketListUrlWithExcode(std::string_view excode)
{
    return signedUrl("/list.php", { { "excode", std::string(excode) } }, excode);
}

std::string AFMarketNetData::timeDataUrlWithExcode(std::string_view excode, std::string_view code)
{
    return signedUrl("/time.php", { { "excode", std::string(excode) }, { "code", std::string(code) } }, excode);
}

std::string AFMarketNetData::klineDataUrlWithExcode(std::string_view excode, std::string_view code,
                                                    std::string_view type)
{
    return signedUrl("/kline.php",
                     { { "excode", std::string(excode) }, { "code", std::string(code) }, { "type", std::string(type) } },
                     excode);
}

// ---- Loads

void AFMarketNetData::listDataLoadWithExcode(const std::string& excode)
{
    if (excode == kCustomExcode)
        marketSelfCodeDataLoad();
    else
        marketDataLoadWithExcode(excode);
}

void AFMarketNetData::marketDataLoadWithExcode(const std::string& excode)
{
    std::uint64_t load = ++m_loads[kList];
    net::URLRequest request(net::URL::fromString(marketListUrlWithExcode(excode)),
                            net::URLRequest::ReloadIgnoringLocalAndRemoteCacheData, 60);
    startRequest(std::move(request), [weak = weak_from_this(), load](std::optional<std::string> body) {
        if (auto self = weak.lock())
            self->listReply(load, body);
    });
}

void AFMarketNetData::listReply(std::uint64_t load, const std::optional<std::string>& body)
{
    if (!isNewest(kList, load))
        return;
    if (body && !m_listDataArray.is_array())
        m_listDataArray = ns::Value::array();
    if (std::optional<ns::Value> rows = jsonArray(body))
        m_listDataArray = std::move(*rows);
    if (auto delegate = m_listDataDelegate.lock())
        delegate->marketListDataLoadEnd();
}

void AFMarketNetData::marketSelfCodeDataLoad()
{
    std::uint64_t load = ++m_loads[kCustom];
    m_customCodeListArray = ns::Value::array();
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
        m_customCodeExcodeDict[code] = excode;
        codeList += (i ? "," : "") + excode + '|' + code;
        m_marketSelfCode += (i ? "|" : "") + code;
    }
    std::string url = signedUrl("/custom.php", { { "excode", "custom" }, { "code", codeList } }, "custom");
    startRequest(net::URLRequest(net::URL::fromString(url)),
                 [weak = weak_from_this(), load](std::optional<std::string> body) {
                     if (auto self = weak.lock())
                         self->customReply(load, body);
                 });
}

void AFMarketNetData::customReply(std::uint64_t load, const std::optional<std::string>& body)
{
    if (!isNewest(kCustom, load))
        return;
    if (std::optional<ns::Value> rows = jsonArray(body))
        m_customCodeListArray = std::move(*rows);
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
    std::uint64_t load = ++m_loads[kTime];
    gcd::Queue::global()->async([self = shared_from_this(), load, url = timeDataUrlWithExcode(excode, code)] {
        std::optional<std::string> body = AFNetManager::manager()->httpRequest(url);
        std::optional<AFTimePoints> points;
        if (body)
            points = AFChartReplyParser::timePoints(*body);
        gcd::Queue::main()->async(
            [self, load, points = std::move(points)]() mutable { self->timeReply(load, std::move(points)); });
    });
}

void AFMarketNetData::timeReply(std::uint64_t load, std::optional<AFTimePoints> points)
{
    if (!isNewest(kTime, load))
        return;
    if (points)
        AFMarketData::data()->initServerTimePoints(std::move(*points));
    if (auto delegate = m_detaileDataDelegate.lock())
        delegate->marketTimeDataLoadEnd();
}

void AFMarketNetData::kLineDataLoadWithExcode(const std::string& excode, const std::string& code,
                                              const std::string& klineType)
{
    std::uint64_t load = ++m_loads[kKLine];
    std::string url = klineDataUrlWithExcode(excode, code, klineType);
    gcd::Queue::global()->async([self = shared_from_this(), load, excode, url] {
        std::optional<std::string> body = AFNetManager::manager()->httpRequest(url);
        std::optional<AFKLineBars> bars;
        if (body)
            bars = AFChartReplyParser::kLineBars(*body);
        if (bars && excode == kPaddedKLineExcode && !bars->empty()) {
            const AFKLineBar first = bars->front();
            bars->insert(bars->begin(), kKLinePadding, first);
        }
        gcd::Queue::main()->async(
            [self, load, bars = std::move(bars)]() mutable { self->kLineReply(load, std::move(bars)); });
    });
}

void AFMarketNetData::kLineReply(std::uint64_t load, std::optional<AFKLineBars> bars)
{
    if (!isNewest(kKLine, load))
        return;
    AFKLineBars shown = bars ? std::move(*bars) : AFKLineBars();
    if (auto delegate = m_detaileDataDelegate.lock())
        delegate->marketKLineBarsLoadEnd(shown);
}

bool AFMarketNetData::isNewest(Kind kind, std::uint64_t load) const
{
    if (m_loads[kind] == load)
        return true;
    ns::log(" --------- reply dropped: a newer load of its kind has started --------- ");
    return false;
}

// ---- Watch list and pushed quotes

bool AFMarketNetData::marketSelfCodeIsChange()
{
    ns::Value rows = AFDbManager::dbManager()->selectAllData();
    ns::Value& list = m_customCodeListArray;
    if (!rows.is_array() || rows.empty()) {
        if (list.is_array())
            list.clear();
        return true;
    }
    if (!list.is_array() || list.empty())
        return false;
    std::set<std::string> stored;
    for (const ns::Value& row : rows)
        stored.insert(ns::stringForKey(row, "code"));
    std::set<std::string> loaded;
    for (const ns::Value& row : list)
        loaded.insert(ns::stringForKey(row, "Code"));
    if (stored == loaded && rows.size() == list.size())
        return false;
    for (std::size_t i = list.size(); i-- > 0;) {
        if (!stored.contains(ns::stringForKey(list[i], "Code")))
            list.erase(i);
    }
    return true;
}

void AFMarketNetData::listDataRefershWithUdpData(const ns::Value& quote)
{
    const ns::Value* code = ns::find(quote, "Code");
    if (!code)
        return;
    mergeQuote(m_listDataArray, *code, quote);
    mergeQuote(m_customCodeListArray, *code, quote);
}
