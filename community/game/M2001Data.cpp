/*
 * Turns a service reply into a round of trading: the reply is checked, the last 60 bars of its
 * series become the window, and the window opens one bar at a time. Each revealed bar revalues an
 * open position and the delegate hears the return. Starting a load resets money and window first
 * and numbers the request, so that a late reply to an older one is dropped. Entry, valuation and
 * settlement share the hold fields, so the order of calls decides the result.
 */
#include "community/game/M2001Data.h"

#include "AFLib/AFSeriesMath.h"
#include "AFLib/AppSetting.h"
#include "community/CommunityRequest.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"

#include <algorithm>

namespace {

ns::SharedInstance<M2001Data> s_sharedM2001Data;

// The price digits become a format's precision: kept to what a price has.
constexpr int kMaxDecimals = 8;

}  // namespace

std::shared_ptr<M2001Data> M2001Data::manager() { return s_sharedM2001Data.get(); }

void M2001Data::resetManager() { s_sharedM2001Data.reset(); }

std::optional<M2001Data::Series> M2001Data::seriesFromReply(const ns::Value& reply)
{
    if (!reply.is_object())
        return std::nullopt;
    // This endpoint alone spells its code with a capital C.
    const ns::Value* code = ns::find(reply, "Code");
    if (!code || !(code->is_number() || code->is_string()) || ns::intValue(*code) != 0
        || (code->is_string() && code->get<std::string>().empty()))
        return std::nullopt;
    const ns::Value* bars = ns::find(reply, "kline_data");
    // A shorter series would give loadSeries a negative window start: 59 bars would start at -1.
    if (!bars || !bars->is_array() || bars->size() < std::size_t(kPlayBars))
        return std::nullopt;
    Series series;
    series.kline = reply.value("kline", ns::Value());
    if (const ns::Value* type = ns::find(reply, "kline_type"); type && type->is_string())
        series.klineType = type->get<std::string>();
    // Digits outside the range go to its nearer end, so 12 becomes 8 and -1 becomes 0; an
    // instrument without the entry keeps 0.
    if (series.kline.is_object())
        if (const ns::Value* decimal = ns::find(series.kline, "decimal"))
            series.decimals = std::clamp(static_cast<int>(ns::intValue(*decimal)), 0, kMaxDecimals);
    series.bars = AFBarColumns::read(*bars);
    return series;
}

void M2001Data::initData()
{
    m_rate = 0;
    m_baseMoney = kBaseMoney;
    m_useMoney = 0;
    m_holdPrice = 0;
    m_holdMoney = kBaseMoney;
    m_closePrice = 0;
    m_holdType = None;
}

void M2001Data::clearSeries()
{
    m_klineArray = {};
    m_drawCount = 0;
    m_drawStartCount = 0;
    m_drawBuySellDict.clear();
    ++m_seriesGeneration;
}

void M2001Data::kLineDataLoadWithKindKey()
{
    ns::requireMainThread();
    initData();
    clearSeries();
    m_kLineDataInfoDict = ns::Value::object();
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    // The closure keeps this number and answered compares it with m_request, so a second load
    // makes the first one's reply stale.
    unsigned request = ++m_request;
    CommunityRequest::post(kSeriesPath,
        { { "user_id", m_userId }, { "time", "" }, { "token", m_token }, { "key", "" } }, m_token,
        [weak = weak_from_this(), request](const CommunityRequest::Reply& reply) {
            auto model = weak.lock();
            if (!model)
                return;
            if (reply.outcome == CommunityRequest::Outcome::Failure) {
                model->answered(request, kStatusFailed, std::nullopt);
                return;
            }
            std::optional<Series> series = seriesFromReply(reply.body);
            if (!series)
                ns::log(" K-line game: the reply holds no playable series");
            model->answered(request, kStatusAnswered, std::move(series));
        });
}

void M2001Data::answered(unsigned request, int status, std::optional<Series> series)
{
    if (request != m_request)
        return;
    if (series)
        loadSeries(std::move(*series));
    if (auto delegate = m_delegate.lock())
        delegate->m2001DataLoadFinashWithStatus(status);
}

void M2001Data::loadSeries(Series series)
{
    clearSeries();
    m_kLineDataInfoDict = { { "kline", series.kline }, { "kline_type", series.klineType } };
    // The percent sign goes in as an argument so that it survives this formatting: two digits give
    // "%.2f".
    m_decimalFormat = ns::format("%@.%if", "%", series.decimals);
    m_klineArray = std::move(series.bars);
    // The window is the end of the series: 200 bars start it at 140. Direct callers must also pass
    // at least kPlayBars bars.
    m_drawStartCount = klineArrayCount() - kPlayBars;
}

M2001Bar M2001Data::drawBar(int index) const
{
    if (index < 0 || index >= m_drawCount)
        return {};
    auto at = static_cast<std::size_t>(m_drawStartCount + index);
    return { m_klineArray.open[at], m_klineArray.high[at], m_klineArray.low[at], m_klineArray.close[at] };
}

std::string M2001Data::formatted(float value) const { return ns::format(m_decimalFormat, value); }

void M2001Data::addDrawLine()
{
    if (m_drawCount > kPlayBars - 1 || m_drawCount >= klineArrayCount())
        return;
    // The count grows first, because the valuation reads bar m_drawCount - 1.
    ++m_drawCount;
    rateCountWithBuySell(None, false);
}

void M2001Data::addBuySell(int type, bool isClose)
{
    if (m_drawCount == 0)
        return;
    // There is one marker per bar: a second trade on the same bar replaces the marker, though both
    // trades change the position.
    m_drawBuySellDict[m_drawCount - 1] = type;
    rateCountWithBuySell(isClose ? None : type, isClose);
}

// Entry at the newest bar's Low (long) or High (short); each later bar
// values the position at its High (long) or Low (short). A close settles at
// the last valuation; one on the entry bar itself, before any valuation,
// settles at zero gain.
void M2001Data::rateCountWithBuySell(int type, bool isClose)
{
    if (m_drawCount == 0)
        return;
    if (isClose) {
        if (m_holdType == None)
            return;
        // The entry sets m_closePrice to 0 and m_useMoney may still be an earlier trade's, so the
        // held money takes its place.
        if (m_closePrice == 0)
            m_useMoney = m_holdMoney;
        m_holdType = None;
        m_holdMoney = m_useMoney;
        reportRate();
        return;
    }
    M2001Bar bar = drawBar(m_drawCount - 1);
    if (type == Long || type == Short) {
        // An entry does not settle a position that is already open; callers close that one first.
        m_holdType = type;
        m_holdPrice = type == Long ? bar.low : bar.high;
        m_closePrice = 0;
        reportRate();
        return;
    }
    if (m_holdType == None)
        return;
    m_closePrice = m_holdType == Long ? bar.high : bar.low;
    // A long from 100 with 100000 is worth 110000 at a High of 110, a rate of 10. Closed and
    // turned short at 110, a Low of 99 moves 11 in its favour: 110000 * 1.1 = 121000, a rate of
    // 21.
    float move = m_holdType == Long ? m_closePrice - m_holdPrice : -(m_closePrice - m_holdPrice);
    // A price of 0 is no price: the position keeps its value.
    m_useMoney = m_holdPrice != 0 ? m_holdMoney * (1 + move / m_holdPrice) : m_holdMoney;
    m_rate = (m_useMoney / m_baseMoney - 1) * 100;
    reportRate();
}

void M2001Data::reportRate()
{
    if (auto delegate = m_delegate.lock())
        delegate->m2001Rate(m_rate);
}
