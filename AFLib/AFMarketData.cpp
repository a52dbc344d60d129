#include "AFLib/AFMarketData.h"

#include "AFLib/AFSetting.h"
#include "AFLib/AFShared.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

AFShared<AFMarketData> s_shared;

constexpr float kNoLow = 100000000.0f;

std::string coord(float v) { return ns::format("%f", v); }

// Time-share rows are read the way the server's values print: as text, so a
// number and its text form give the same value.
std::string rowText(const ns::Value& row, const char* key)
{
    const ns::Value* v = ns::find(row, key);
    return v ? ns::description(*v) : std::string();
}

float rowPrice(const ns::Value& row, const char* key)
{
    float f = ns::floatValue(rowText(row, key));
    return std::isfinite(f) ? f : 0.0f;
}

}  // namespace

std::shared_ptr<AFMarketData> AFMarketData::data() { return s_shared.get(); }

void AFMarketData::resetData() { s_shared.reset(); }

void AFMarketData::initServerTimeListArray(const ns::Value& rows)
{
    ns::requireMainThread();
    m_serverTimeList = ns::Value::array();
    if (rows.is_array())
        m_serverTimeList.insert(m_serverTimeList.end(), rows.begin(), rows.end());
    m_timeHigh = 0;
    m_timeLow = kNoLow;
    serverTimeDataToLocalTimeData();
}

AFMarketData::TimeRow AFMarketData::readTimeRow(const ns::Value& row)
{
    return { rowPrice(row, "Close"), rowPrice(row, "High"), rowPrice(row, "Low"),
             ns::integerValue(rowText(row, "Volume")) };
}

void AFMarketData::serverTimeDataToLocalTimeData()
{
    ns::requireMainThread();
    m_timeTail = {};
    if (m_serverTimeList.is_null())
        return;
    m_drawTimeList = ns::Value::array();
    m_drawTimeAverageList = ns::Value::array();
    m_drawTimeVolumeList = ns::Value::array();

    m_timeRows.clear();
    if (m_serverTimeList.is_array()) {
        m_timeRows.reserve(m_serverTimeList.size());
        for (const auto& row : m_serverTimeList)
            m_timeRows.push_back(readTimeRow(row));
    }
    float high = 0;
    float low = kNoLow;
    long long maxVolume = 0;
    for (const TimeRow& r : m_timeRows) {
        low = std::min(low, r.low);
        high = std::max(high, r.high);
        maxVolume = std::max(maxVolume, r.volume);
    }
    m_timeHigh = std::max(m_timeHigh, high);
    m_timeLow = std::min(m_timeLow, low);
    m_timeMaxVolume = static_cast<float>(maxVolume);

    // The width stands for a whole session of `draw` points; without a
    // session length there is nowhere to put a point.
    if (m_draw <= 0)
        return;
    float scale = 0;
    float range = m_timeHigh - m_timeLow;
    if (high - low != 0 && range != 0)
        scale = AFSetting::QUARTZ_TIME_H() / range;
    if (!std::isfinite(scale))
        scale = 0;
    m_timeTail.valid = true;
    m_timeTail.step = AFSetting::QUARTZ_TIME_W() / static_cast<float>(m_draw);
    m_timeTail.scale = scale;
    m_timeTail.high = high;
    m_timeTail.low = low;
    m_timeTail.maxVolume = maxVolume;
    m_timeTail.middleY = coord(AFSetting::QUARTZ_TIME_H() * 0.5f);
    m_timeTail.volumeBase = coord(AFSetting::QUARTZ_VOLUME_H());
    for (std::size_t i = 0; i < m_timeRows.size(); ++i)
        appendTimeGeometry(i);
}

void AFMarketData::appendTimeGeometry(std::size_t i)
{
    TimeTail& t = m_timeTail;
    const TimeRow& r = m_timeRows[i];
    const float h = AFSetting::QUARTZ_TIME_H();
    const std::string x = coord(t.step * static_cast<float>(i));
    t.sumPVBeforeLast = t.sumPV;
    t.sumVBeforeLast = t.sumV;
    t.lastHasAverage = false;
    if (t.scale != 0) {
        m_drawTimeList.push_back({ { "x", x }, { "y", coord(h - t.scale * (r.close - m_timeLow)) } });
        if (r.volume != 0) {
            t.sumPV += r.close * static_cast<float>(r.volume);
            t.sumV += static_cast<double>(r.volume);
            // Volumes that cancel out leave no average to show.
            if (t.sumV != 0) {
                float avg = static_cast<float>(t.sumPV / t.sumV);
                m_drawTimeAverageList.push_back(
                    { { "Average", coord(avg) }, { "x", x }, { "y", coord(h - t.scale * (avg - m_timeLow)) } });
                t.lastHasAverage = true;
            }
        }
    } else {
        m_drawTimeList.push_back({ { "average", "0" }, { "x", x }, { "y", t.middleY } });
    }

    if (t.maxVolume <= 0)
        return;
    const float vh = AFSetting::QUARTZ_VOLUME_H();
    float previousClose = m_timeRows[i == 0 ? 0 : i - 1].close;
    m_drawTimeVolumeList.push_back({ { "x1", x },
                                     { "y1", t.volumeBase },
                                     { "x2", x },
                                     { "y2", coord(vh - static_cast<float>(r.volume) * vh / m_timeMaxVolume) },
                                     { "status", r.close > previousClose ? "up" : "down" } });
}

void AFMarketData::pushTimeRow(ns::Value row, bool appendNew)
{
    ns::requireMainThread();
    if (!m_serverTimeList.is_array())
        return;  // no series has arrived yet
    const TimeRow r = readTimeRow(row);
    const bool replace = !appendNew && !m_serverTimeList.empty();
    TimeTail& t = m_timeTail;
    bool alone = t.valid && t.scale != 0 && m_timeRows.size() == m_serverTimeList.size()
        && r.low >= m_timeLow && r.high <= m_timeHigh && r.volume <= t.maxVolume;
    if (alone && replace) {
        // The replaced row may have held an extreme that no other row reaches.
        const TimeRow& old = m_timeRows.back();
        alone = old.high < t.high && old.low > t.low && old.volume < t.maxVolume;
    }
    if (replace)
        m_serverTimeList.back() = std::move(row);
    else
        m_serverTimeList.push_back(std::move(row));
    if (!alone) {
        serverTimeDataToLocalTimeData();
        return;
    }

    if (replace) {
        m_drawTimeList.erase(m_drawTimeList.end() - 1);
        if (t.lastHasAverage)
            m_drawTimeAverageList.erase(m_drawTimeAverageList.end() - 1);
        if (t.maxVolume > 0)
            m_drawTimeVolumeList.erase(m_drawTimeVolumeList.end() - 1);
        t.sumPV = t.sumPVBeforeLast;
        t.sumV = t.sumVBeforeLast;
        m_timeRows.back() = r;
    } else {
        m_timeRows.push_back(r);
    }
    t.high = std::max(t.high, r.high);
    t.low = std::min(t.low, r.low);
    appendTimeGeometry(m_timeRows.size() - 1);
}

void AFMarketData::timeRemoveDrawListArray()
{
    ns::requireMainThread();
    m_timeTail.valid = false;
    m_drawTimeList = ns::Value::array();
    m_drawTimeAverageList = ns::Value::array();
    m_drawTimeVolumeList = ns::Value::array();
}

ns::Value AFMarketData::serverKLineDataToLocalKLineDataWithArray(const ns::Value& bars)
{
    ns::requireMainThread();
    const long count = bars.is_array() ? static_cast<long>(bars.size()) : 0;
    ns::logf("[kLineArray count] = %d", count);
    ns::Value candles = ns::Value::array();
    if (count == 0)
        return candles;

    const AFSeries open = AFSeriesMath::column(bars, "Open");
    const AFSeries high = AFSeriesMath::column(bars, "High");
    const AFSeries low = AFSeriesMath::column(bars, "Low");
    const AFSeries close = AFSeriesMath::column(bars, "Close");
    const AFSeriesMath::HighLow range = AFSeriesMath::highLow(high, low, 0, high.size());
    if (range.high == range.low)
        return ns::Value();
    const float h = AFSetting::QUARTZ_KLINE_H();
    const float scale = h / (range.high - range.low);
    if (!std::isfinite(scale))
        return ns::Value();
    m_lastKLineHigh = range.high;
    m_lastKLineLow = range.low;
    m_lastKLineMinH = scale;

    // Bars keep the zoom's width even when the window is shorter than it.
    const float step = AFSetting::QUARTZ_KLINE_W() / static_cast<float>(AFSetting::AF_DRAW_COUNT());
    const std::string width = coord(step - 2.0f);
    auto y = [&](float price) { return h - scale * (price - range.low); };
    for (std::size_t i = 0; i < high.size(); ++i) {
        const float o = open[i], c = close[i], hi = high[i], lo = low[i];
        const float left = step * static_cast<float>(i);
        const std::string centre = coord(left + step * 0.5f);
        const float bodyTop = y(std::max(o, c));
        const float bodyHeight = scale * std::fabs(o - c);
        const std::string top = coord(bodyTop);

        ns::Value candle = { { "status", c >= o ? "up" : "down" },
                             { "x", coord(left + 1.0f) },
                             { "y", top },
                             { "x_w", width },
                             { "y_h", coord(bodyHeight) } };
        bool upperShadow = hi > o && hi > c;
        candle["has_hight"] = upperShadow ? "yes" : "no";
        if (upperShadow) {
            candle["h_x1"] = candle["h_x2"] = centre;
            candle["h_y1"] = top;
            candle["h_y2"] = coord(y(hi));
        }
        bool lowerShadow = lo < o && lo < c;
        candle["has_low"] = lowerShadow ? "yes" : "no";
        if (lowerShadow) {
            candle["l_x1"] = candle["l_x2"] = centre;
            candle["l_y1"] = coord(bodyTop + bodyHeight);
            candle["l_y2"] = coord(y(lo));
        }
        for (const char* key : { "Open", "Close", "High", "Low", "UpdateTime" })
            if (const ns::Value* v = ns::find(bars[i], key))
                candle[key] = *v;
        candles.push_back(std::move(candle));
    }
    return candles;
}

void AFMarketData::serverKLineDataToMALocal(const ns::Value& bars)
{
    ns::requireMainThread();
    m_ma5.clear();
    m_ma10.clear();
    m_ma20.clear();
    if (!bars.is_array())
        return;
    // Before a window is full the lines show the partial sum over the full
    // period; the K-line view keeps the first 20 bars out of reach when it can.
    const AFSeries close = AFSeriesMath::column(bars, "Close");
    m_ma5 = AFSeriesMath::movingAverage(close, 5, AFSeriesMath::Warmup::PartialSum);
    m_ma10 = AFSeriesMath::movingAverage(close, 10, AFSeriesMath::Warmup::PartialSum);
    m_ma20 = AFSeriesMath::movingAverage(close, 20, AFSeriesMath::Warmup::PartialSum);
}
