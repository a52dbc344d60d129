/*
 * Keeps the trading session's state and refreshes its prices over HTTP. readExchange takes the
 * products and the host from the stored configuration; once startTimer runs, onTimer leads to
 * httpProductData and its reply to takePriceReply, which merges the lines into m_productData and
 * posts the notification. m_isRun holds back a tick while a poll is under way, and m_pollNumber
 * decides whether a reply still counts.
 */
#include "trading/QVTradeData.h"

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "trading/QVTradeHostCheck.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeTextRequest.h"

namespace {

ns::SharedInstance<QVTradeData> s_sharedQVTradeData;

std::string port(const char* setting, long long fallback)
{
    return std::to_string(ns::Configuration::shared().integer(setting, fallback));
}

// Numbers are accepted as well as strings, so a code stored either way reads as text; a missing
// key or another type gives "".
std::string textOf(const ns::Value& object, const char* key)
{
    const ns::Value* value = ns::find(object, key);
    return value && (value->is_string() || value->is_number()) ? ns::description(*value) : std::string();
}

}  // namespace

std::shared_ptr<QVTradeData> QVTradeData::manager() { return s_sharedQVTradeData.get(); }

void QVTradeData::resetShared()
{
    if (auto old = s_sharedQVTradeData.get())
        old->stopTimer();
    s_sharedQVTradeData.reset();
}

QVTradeData::QVTradeData() { initData(); }

QVTradeData::~QVTradeData()
{
    // The timer's callback holds a plain this, so it must not fire after the store is gone.
    if (m_timer)
        m_timer->invalidate();
}

void QVTradeData::clearSecrets()
{
    m_password.clear();
    m_token.clear();
}

// ---- Exchange and products

void QVTradeData::initData()
{
    ns::requireMainThread();
    // Copied first, because readExchange overwrites both members before the comparison.
    std::string previousExchange = m_currentExcode;
    std::string previousHost = m_host;
    readExchange();
    // Prices belong to the exchange whose server sent them.
    if (m_currentExcode != previousExchange || m_host != previousHost)
        m_productData.clear();
}

void QVTradeData::readExchange()
{
    // Starting from empty lists and a default reason means that an early return, or an exchange
    // that is not found, leaves no host and a message saying why.
    m_productCodes.clear();
    m_productNames.clear();
    m_host.clear();
    m_hostProblem = "未取得交易服务器配置";
    auto& defaults = ns::UserDefaults::standard();
    ns::Value exchanges = defaults.objectForKey("ExchangeInfo");
    m_currentExcode = defaults.stringForKey("CurrentExchange").value_or("");
    if (!exchanges.is_array())
        return;
    for (const ns::Value& exchange : exchanges) {
        if (!exchange.is_object() || textOf(exchange, "name") != m_currentExcode)
            continue;
        std::string why;
        // A refused host leaves m_host empty, which keeps the poll from sending, but the products
        // below are still read.
        if (auto host = QVTradeHostCheck::accepted(textOf(exchange, "trade_server_ip"), why)) {
            m_host = *host;
            m_hostProblem.clear();
        } else {
            m_hostProblem = why;
            ns::logf(" trade server host refused: %@", why);
        }
        const ns::Value* products = ns::find(exchange, "trade_code");
        if (!products || !products->is_array())
            break;
        for (const ns::Value& product : *products) {
            std::string code = textOf(product, "code");
            // The first entry of a repeated code wins. The vector keeps the configuration's order,
            // which the map, sorted by code, would lose.
            if (code.empty() || m_productNames.contains(code))
                continue;
            m_productCodes.push_back(code);
            m_productNames[code] = textOf(product, "name");
        }
        break;
    }
}

std::optional<std::string> QVTradeData::productNameWithCode(std::string_view code) const
{
    // The map's std::less<> comparator allows a search by string_view without building a string.
    auto found = m_productNames.find(code);
    return found == m_productNames.end() ? std::nullopt : std::optional(found->second);
}

const QVTradeRecord* QVTradeData::productDataWithCode(std::string_view code) const
{
    // The pointer leads into the map: a later poll overwrites that record in place and initData
    // may erase it, so use it at once and do not store it.
    auto found = m_productData.find(code);
    return found == m_productData.end() ? nullptr : &found->second;
}

std::optional<std::string> QVTradeData::priceWithCode(std::string_view code, int buySell) const
{
    const QVTradeRecord* record = productDataWithCode(code);
    if (!record)
        return std::nullopt;
    return std::string(record->value(buySell != 0 ? "sell" : "buy"));
}

std::optional<std::string> QVTradeData::limitpointWithCode(std::string_view code) const
{
    const QVTradeRecord* record = productDataWithCode(code);
    return record ? std::optional(std::string(record->value("limitpoint"))) : std::nullopt;
}

std::optional<std::string> QVTradeData::buyselldcWithCode(std::string_view code) const
{
    const QVTradeRecord* record = productDataWithCode(code);
    return record ? std::optional(std::string(record->value("buyselldc"))) : std::nullopt;
}

// ---- Names and URLs

std::string QVTradeData::baseUrlStr(int type)
{
    std::string orders = "http://%@:" + port("trading.orderPort", 8078);
    std::string data = "http://%@:" + port("trading.dataPort", 8086);
    std::string community = ns::Configuration::shared().string("community.baseUrl");
    switch (type) {
    case 1: return orders + "/index.aspx?login=%@";
    case 2: return data + "/getuserdata.aspx?userid=%@";
    case 3:
    case 4:
    case 5: return data + "/getorderdata.aspx?userid=%@&type=%@&from=1";
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: return orders + "/index.aspx?placeorder=%@";
    case 12: return community + "/society/simulated_trade/register.php";
    case 13: return community + "/society/simulated_trade/find_password.php";
    case 14: return community + "/society/simulated_trade/server_config.php";
    default: return "";
    }
}

std::string QVTradeData::nameWithBuySell(std::string_view side) { return ns::intValue(side) == 0 ? "买" : "卖"; }

// Types 10 and 11 get "" here, although baseUrlStr gives them the same order URL as 6 to 9.
std::string QVTradeData::nameWithTradeHttpType(int type)
{
    switch (type) {
    case 6: return "市价开仓";
    case 7: return "指价开仓";
    case 8: return "市价平仓";
    case 9: return "指价平仓";
    default: return "";
    }
}

// ---- Price poll

void QVTradeData::startTimer()
{
    ns::requireMainThread();
    // A second start keeps the running timer, so there are never two polling.
    if (m_timer)
        return;
    ns::log(" JYHttpData startTimer ");
    m_timer = ns::Timer::scheduled(kPollInterval, true, [this](ns::Timer&) { onTimer(); });
    // Polls at once; the timer's own first tick comes only after the interval.
    onTimer();
}

void QVTradeData::stopTimer()
{
    ns::requireMainThread();
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
        ns::log(" JYHttpData stopTimer ");
    }
    // A poll still on its way would only announce prices nobody asked for.
    if (auto operation = m_pollOperation.lock())
        operation->cancel();
    m_pollOperation.reset();
    // A cancelled poll may still reply. If poll 3 is stopped the number becomes 4 and a restart
    // sends 5, so reply 3 is dropped and cannot clear m_isRun under poll 5.
    ++m_pollNumber;
    m_isRun = false;
}

void QVTradeData::onTimer()
{
    // A tick during a slow poll is skipped, not queued: if a reply takes 12 s, the ticks at 5 and
    // 10 s do nothing and the one at 15 s sends.
    if (m_isRun)
        return;
    m_isRun = true;
    httpProductData();
}

void QVTradeData::httpProductData()
{
    ns::requireMainThread();
    if (m_host.empty()) {
        // Without this release each later tick would return early; with it, a host that initData
        // finds later is used on the next tick.
        m_isRun = false;
        return;
    }
    std::string url = ns::format("http://%@:%@/getnewpriceall.aspx", m_host, port("trading.dataPort", 8086));
    // Weak, so a request under way does not keep the store alive.
    std::weak_ptr<QVTradeData> weak = weak_from_this();
    unsigned number = ++m_pollNumber;
    m_pollOperation = QVTradeTextRequest::get(url, [weak, number](const QVTradeTextRequest::Reply& reply) {
        auto self = weak.lock();
        if (!self || number != self->m_pollNumber)
            return;
        self->m_pollOperation.reset();
        if (reply.text)
            self->takePriceReply(*reply.text);
        // Released after a failed request too, so the next tick tries again while the last prices
        // stay.
        self->m_isRun = false;
    });
}

bool QVTradeData::takePriceReply(std::string_view reply)
{
    bool any = false;
    for (QVTradeRecord& record : QVTradeRecord::listFromReply(QVTradeRecord::Kind::Price, reply)) {
        // Copied out before the record that holds it is moved into the map.
        std::string code(record.value("code"));
        if (code.empty())
            continue;
        // Merged, not rebuilt: a product absent from this reply keeps its last record.
        m_productData.insert_or_assign(std::move(code), std::move(record));
        any = true;
    }
    // Posted once, after all lines are stored, so observers read the complete update.
    if (any)
        ns::NotificationCenter::defaultCenter().post(kRefreshNotification, this);
    else
        ns::logf(" price reply without a price line (%d bytes)", int(reply.size()));
    return any;
}

void QVTradeData::destroy()
{
    stopTimer();
    // The heartbeat belongs to QVTradeHttp and needs its own stop.
    QVTradeHttp::manager()->stopTimer();
}
