/*
 * Turns quotes into numbers that a chart can draw. A time-share series arrives whole: one pass
 * finds its price range and scale, then geometry is added row by row. A pushed quote goes through
 * the same row step alone while that scale still holds. m_timeTail carries the step, scale and
 * running sums from one push to the next, and the setters mark it invalid. The dictionary forms
 * are caches beside the typed rows, with flags that say which side is current. The session length
 * must be set before a conversion can place points.
 */
#include "AFLib/AFMarketData.h"

#include "AFLib/AFSetting.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

ns::SharedInstance<AFMarketData> s_sharedAFMarketData;

constexpr float kNoLow = 100000000.0f;

std::string coord(float v) { return ns::format("%f", v); }

// A missing key reads 0, so a dictionary lacking a coordinate still gives a point and the lists
// keep one point per entry.
float coordinate(const ns::Value& dict, const char* key)
{
    const ns::Value* v = ns::find(dict, key);
    return v ? ns::floatValue(*v) : 0.0f;
}

}  // namespace

std::shared_ptr<AFMarketData> AFMarketData::data() { return s_sharedAFMarketData.get(); }

void AFMarketData::resetData() { s_sharedAFMarketData.reset(); }

// ---- Time-share series

void AFMarketData::initServerTimePoints(AFTimePoints points)
{
    ns::requireMainThread();
    m_timePoints = std::move(points);
    m_hasTimeSeries = true;
    m_serverTimeListMade = false;
    // Must fall before the conversion below, whose adoptEditedSeries would otherwise overwrite the
    // new points with rows from the old dictionary.
    m_serverTimeListEdited = false;
    // The conversion merges the rows' range into the kept one, so without this reset the previous
    // series' prices would go on stretching the new chart.
    m_timeHigh = 0;
    m_timeLow = kNoLow;
    serverTimeDataToLocalTimeData();
}

void AFMarketData::initServerTimeListArray(const ns::Value& rows)
{
    AFTimePoints points;
    if (rows.is_array()) {
        points.reserve(rows.size());
        for (const ns::Value& row : rows)
            points.push_back(AFTimePoint::fromValue(row));
    }
    initServerTimePoints(std::move(points));
}

const ns::Value& AFMarketData::serverTimeListArray() const
{
    if (!m_serverTimeListMade) {
        m_serverTimeList = nullptr;
        if (m_hasTimeSeries) {
            m_serverTimeList = ns::Value::array();
            for (const AFTimePoint& point : m_timePoints)
                m_serverTimeList.push_back(point.row.toValue());
        }
        m_serverTimeListMade = true;
    }
    return m_serverTimeList;
}

// Builds the dictionary first, so the caller edits current rows, and assumes an edit at once. The
// next conversion or push clears that flag, so a caller that changes rows later has to ask for the
// reference again.
ns::Value& AFMarketData::serverTimeListArray()
{
    static_cast<const AFMarketData&>(*this).serverTimeListArray();
    m_serverTimeListEdited = true;
    m_timeTail.valid = false;
    return m_serverTimeList;
}

void AFMarketData::setServerTimeListArray(ns::Value rows)
{
    m_serverTimeList = std::move(rows);
    m_serverTimeListMade = true;
    m_serverTimeListEdited = true;
    m_timeTail.valid = false;
}

void AFMarketData::adoptEditedSeries()
{
    if (!m_serverTimeListEdited)
        return;
    m_serverTimeListEdited = false;
    // Null takes the model back to having no series, so pushes are ignored; another value that is
    // no array leaves an arrived but empty series.
    m_hasTimeSeries = !m_serverTimeList.is_null();
    m_timePoints.clear();
    if (m_serverTimeList.is_array()) {
        m_timePoints.reserve(m_serverTimeList.size());
        for (const ns::Value& row : m_serverTimeList)
            m_timePoints.push_back(AFTimePoint::fromValue(row));
    }
}

// ---- Time-share geometry

void AFMarketData::timeGeometryChanged() { m_drawListsMade = false; }

void AFMarketData::serverTimeDataToLocalTimeData()
{
    ns::requireMainThread();
    adoptEditedSeries();
    // Cleared before the early returns, so a conversion that stops there leaves the tail invalid
    // and the next push converts in full.
    m_timeTail = {};
    if (!m_hasTimeSeries)
        return;
    m_pricePoints.clear();
    m_averagePoints.clear();
    m_volumeBars.clear();
    timeGeometryChanged();

    float high = 0;
    float low = kNoLow;
    long long maxVolume = 0;
    for (const AFTimePoint& r : m_timePoints) {
        low = std::min(low, r.low);
        high = std::max(high, r.high);
        maxVolume = std::max(maxVolume, r.volume);
    }
    // With 10 to 20 kept, rows between 12 and 18 leave the range alone, while a high of 22 makes
    // it 10 to 22.
    m_timeHigh = std::max(m_timeHigh, high);
    m_timeLow = std::min(m_timeLow, low);
    m_timeMaxVolume = static_cast<float>(maxVolume);

    // The width stands for a whole session of `draw` points; without a
    // session length there is nowhere to put a point.
    if (m_draw <= 0)
        return;
    float scale = 0;
    float range = m_timeHigh - m_timeLow;
    // Rows without a spread of their own draw flat even when the kept range is wider.
    if (high - low != 0 && range != 0)
        scale = AFSetting::QUARTZ_TIME_H() / range;
    if (!std::isfinite(scale))
        scale = 0;
    m_timeTail.valid = true;
    // The width is divided by the session length, not by the rows so far: 240 units over 120
    // points put row 3 at x = 6.
    m_timeTail.step = AFSetting::QUARTZ_TIME_W() / static_cast<float>(m_draw);
    m_timeTail.scale = scale;
    m_timeTail.high = high;
    m_timeTail.low = low;
    m_timeTail.maxVolume = maxVolume;
    m_pricePointsFlat = scale == 0;
    m_pricePoints.reserve(m_timePoints.size());
    m_averagePoints.reserve(m_timePoints.size());
    m_volumeBars.reserve(m_timePoints.size());
    for (std::size_t i = 0; i < m_timePoints.size(); ++i)
        appendTimeGeometry(i);
}

void AFMarketData::appendTimeGeometry(std::size_t i)
{
    TimeTail& t = m_timeTail;
    const AFTimePoint& r = m_timePoints[i];
    const float h = AFSetting::QUARTZ_TIME_H();
    const float x = t.step * static_cast<float>(i);
    // The sums from before this row are kept so that a push replacing the row can take it out
    // again.
    t.sumPVBeforeLast = t.sumPV;
    t.sumVBeforeLast = t.sumV;
    t.lastHasAverage = false;
    if (t.scale != 0) {
        // Prices grow upwards and y downwards, hence the subtraction: with h 200, a low of 10 and
        // scale 20, a close of 15 lies at 200 - 20 * 5 = 100.
        m_pricePoints.push_back({ x, h - t.scale * (r.close - m_timeLow) });
        // A row without volume adds no average point, so this list can be shorter than the price
        // list and their indexes need not match.
        if (r.volume != 0) {
            t.sumPV += r.close * static_cast<float>(r.volume);
            t.sumV += static_cast<double>(r.volume);
            // Volumes that cancel out leave no average to show.
            if (t.sumV != 0) {
                // Weighted by volume: closes 10 and 12 with volumes 100 and 300 give 4600 / 400 =
                // 11.5.
                float avg = static_cast<float>(t.sumPV / t.sumV);
                m_averagePoints.push_back({ avg, x, h - t.scale * (avg - m_timeLow) });
                t.lastHasAverage = true;
            }
        }
    } else {
        m_pricePoints.push_back({ x, h * 0.5f });
    }

    if (t.maxVolume <= 0)
        return;
    const float vh = AFSetting::QUARTZ_VOLUME_H();
    // The first row is compared with itself and so counts as down, as does a close equal to the
    // previous one.
    float previousClose = m_timePoints[i == 0 ? 0 : i - 1].close;
    m_volumeBars.push_back(
        { x, vh, vh - static_cast<float>(r.volume) * vh / m_timeMaxVolume, r.close > previousClose });
}

void AFMarketData::pushTimePoint(AFTimePoint point, bool appendNew)
{
    ns::requireMainThread();
    adoptEditedSeries();
    if (!m_hasTimeSeries)
        return;  // no series has arrived yet
    const bool replace = !appendNew && !m_timePoints.empty();
    TimeTail& t = m_timeTail;
    // The kept range sets the scale: with 10 to 20 kept, a point from 11 to 19 fits, while a high
    // of 21 would move every y. A flat series converts in full because the new point may give it a
    // range.
    bool alone = t.valid && t.scale != 0 && point.low >= m_timeLow && point.high <= m_timeHigh
        && point.volume <= t.maxVolume;
    if (alone && replace) {
        // The replaced row may have held an extreme that no other row reaches.
        const AFTimePoint& old = m_timePoints.back();
        // The comparisons are strict, so a row that merely ties with another for an extreme leads
        // to a full conversion too.
        alone = old.high < t.high && old.low > t.low && old.volume < t.maxVolume;
    }
    const float high = point.high, low = point.low;
    if (replace)
        m_timePoints.back() = std::move(point);
    else
        m_timePoints.push_back(std::move(point));
    m_serverTimeListMade = false;
    if (!alone) {
        serverTimeDataToLocalTimeData();
        return;
    }

    timeGeometryChanged();
    if (replace) {
        m_pricePoints.pop_back();
        // The old row may have added no average point or no bar; popping regardless would remove
        // one that belongs to an earlier row.
        if (t.lastHasAverage)
            m_averagePoints.pop_back();
        if (t.maxVolume > 0)
            m_volumeBars.pop_back();
        // Back to the sums without the old row: if they were 1000 and 100, a replacement at 12
        // with volume 60 gives 1720 / 160 = 10.75.
        t.sumPV = t.sumPVBeforeLast;
        t.sumV = t.sumVBeforeLast;
    }
    t.high = std::max(t.high, high);
    t.low = std::min(t.low, low);
    appendTimeGeometry(m_timePoints.size() - 1);
}

void AFMarketData::timeRemoveDrawListArray()
{
    ns::requireMainThread();
    // The series and its range stay, so the next push rebuilds the lists from all rows instead of
    // adding to empty ones.
    m_timeTail.valid = false;
    m_pricePoints.clear();
    m_averagePoints.clear();
    m_volumeBars.clear();
    timeGeometryChanged();
}

// ---- Dictionary forms of the time-share geometry

const ns::Value& AFMarketData::drawTimeListArray() const
{
    if (!m_drawListsMade) {
        m_drawTimeList = ns::Value::array();
        for (const TimePricePoint& p : m_pricePoints) {
            if (m_pricePointsFlat)
                m_drawTimeList.push_back({ { "average", "0" }, { "x", coord(p.x) }, { "y", coord(p.y) } });
            else
                m_drawTimeList.push_back({ { "x", coord(p.x) }, { "y", coord(p.y) } });
        }
        m_drawTimeAverageList = ns::Value::array();
        for (const TimeAveragePoint& p : m_averagePoints)
            m_drawTimeAverageList.push_back(
                { { "Average", coord(p.average) }, { "x", coord(p.x) }, { "y", coord(p.y) } });
        m_drawTimeVolumeList = ns::Value::array();
        for (const TimeVolumeBar& b : m_volumeBars)
            m_drawTimeVolumeList.push_back({ { "x1", coord(b.x) },
                                             { "y1", coord(b.base) },
                                             { "x2", coord(b.x) },
                                             { "y2", coord(b.top) },
                                             { "status", b.up ? "up" : "down" } });
        m_drawListsMade = true;
    }
    return m_drawTimeList;
}

const ns::Value& AFMarketData::drawTimeAverageListArray() const
{
    drawTimeListArray();
    return m_drawTimeAverageList;
}

const ns::Value& AFMarketData::drawTimeVolumeListArray() const
{
    drawTimeListArray();
    return m_drawTimeVolumeList;
}

void AFMarketData::setDrawTimeListArray(const ns::Value& list)
{
    m_pricePoints.clear();
    m_pricePointsFlat = false;
    if (list.is_array())
        for (const ns::Value& p : list)
            m_pricePoints.push_back({ coordinate(p, "x"), coordinate(p, "y") });
    // A push must not append to geometry set from outside; it converts in full, and that replaces
    // the list given here.
    m_timeTail.valid = false;
    timeGeometryChanged();
}

void AFMarketData::setDrawTimeAverageListArray(const ns::Value& list)
{
    m_averagePoints.clear();
    if (list.is_array())
        for (const ns::Value& p : list)
            m_averagePoints.push_back({ coordinate(p, "Average"), coordinate(p, "x"), coordinate(p, "y") });
    m_timeTail.valid = false;
    timeGeometryChanged();
}

void AFMarketData::setDrawTimeVolumeListArray(const ns::Value& list)
{
    // The volume chart draws a bar from (x1, y1) to (x2, y2); bars stand
    // upright, so x2 is the bar's x as well.
    m_volumeBars.clear();
    if (list.is_array())
        for (const ns::Value& b : list)
            m_volumeBars.push_back(
                { coordinate(b, "x1"), coordinate(b, "y1"), coordinate(b, "y2"), ns::stringForKey(b, "status") == "up" });
    m_timeTail.valid = false;
    timeGeometryChanged();
}

// ---- K-line

std::optional<std::vector<AFMarketData::Candle>> AFMarketData::kLineCandles(const AFKLineBar* bars, std::size_t count)
{
    ns::logf("[kLineArray count] = %d", static_cast<long>(count));
    std::vector<Candle> candles;
    if (count == 0)
        return candles;

    float rangeHigh = bars[0].high, rangeLow = bars[0].low;
    for (std::size_t i = 1; i < count; ++i) {
        rangeHigh = std::max(rangeHigh, bars[i].high);
        rangeLow = std::min(rangeLow, bars[i].low);
    }
    // Without a range there is no scale, and returning before the three members are written keeps
    // them a matching set from one window.
    if (rangeHigh == rangeLow)
        return std::nullopt;
    const float h = AFSetting::QUARTZ_KLINE_H();
    const float scale = h / (rangeHigh - rangeLow);
    if (!std::isfinite(scale))
        return std::nullopt;
    m_lastKLineHigh = rangeHigh;
    m_lastKLineLow = rangeLow;
    m_lastKLineMinH = scale;

    // Bars keep the zoom's width even when the window is shorter than it.
    const float step = AFSetting::QUARTZ_KLINE_W() / static_cast<float>(AFSetting::AF_DRAW_COUNT());
    // Leaves one unit free on both sides: 300 units for 50 bars give a step of 6 and a width of 4,
    // and bar 2 starts at x = 13 with its centre at 15.
    const float width = step - 2.0f;
    auto y = [&](float price) { return h - scale * (price - rangeLow); };
    candles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float o = bars[i].open, c = bars[i].close, hi = bars[i].high, lo = bars[i].low;
        const float left = step * static_cast<float>(i);
        Candle candle;
        candle.up = c >= o;
        candle.x = left + 1.0f;
        // The higher price is the body's top: with h 200, a low of 10 and scale 20, open 12 and
        // close 16 give y = 80 and height 80, and the bottom at 160 is the y of 12.
        candle.y = y(std::max(o, c));
        candle.width = width;
        candle.height = scale * std::fabs(o - c);
        candle.centre = left + step * 0.5f;
        // A shadow exists only where the price went beyond both ends of the body; otherwise highY
        // stays 0 and carries no position.
        candle.hasHigh = hi > o && hi > c;
        if (candle.hasHigh)
            candle.highY = y(hi);
        candle.hasLow = lo < o && lo < c;
        if (candle.hasLow) {
            candle.lowTop = candle.y + candle.height;
            candle.lowY = y(lo);
        }
        candles.push_back(candle);
    }
    return candles;
}

// The bars must be the window the candles were made from, with at least as many entries, because
// both are read with the same index.
ns::Value AFMarketData::candleValues(const std::vector<Candle>& candles, const AFKLineBar* bars)
{
    ns::Value out = ns::Value::array();
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const Candle& c = candles[i];
        const std::string top = coord(c.y);
        ns::Value candle = { { "status", c.up ? "up" : "down" },
                             { "x", coord(c.x) },
                             { "y", top },
                             { "x_w", coord(c.width) },
                             { "y_h", coord(c.height) } };
        candle["has_hight"] = c.hasHigh ? "yes" : "no";
        if (c.hasHigh) {
            candle["h_x1"] = candle["h_x2"] = coord(c.centre);
            candle["h_y1"] = top;
            candle["h_y2"] = coord(c.highY);
        }
        candle["has_low"] = c.hasLow ? "yes" : "no";
        if (c.hasLow) {
            candle["l_x1"] = candle["l_x2"] = coord(c.centre);
            candle["l_y1"] = coord(c.lowTop);
            candle["l_y2"] = coord(c.lowY);
        }
        const ns::Value bar = bars[i].toValue();
        for (const char* key : { "Open", "Close", "High", "Low", "UpdateTime" })
            if (const ns::Value* v = ns::find(bar, key))
                candle[key] = *v;
        out.push_back(std::move(candle));
    }
    return out;
}

ns::Value AFMarketData::serverKLineDataToLocalKLineDataWithArray(const ns::Value& bars)
{
    ns::requireMainThread();
    const AFKLineBars typed = AFKLineBarList::fromValue(bars);
    std::optional<std::vector<Candle>> candles = kLineCandles(typed.data(), typed.size());
    return candles ? candleValues(*candles, typed.data()) : ns::Value();
}

void AFMarketData::serverKLineDataToMALocal(const AFKLineBars& bars)
{
    ns::requireMainThread();
    // Before a window is full the lines show the partial sum over the full
    // period; the K-line view keeps the first 20 bars out of reach when it can.
    AFSeries close;
    close.reserve(bars.size());
    for (const AFKLineBar& bar : bars)
        close.push_back(bar.close);
    // Dividing by the full period makes the early values low: closes 10 and 11 give 21 / 5 = 4.2
    // as the second MA5 value.
    m_ma5 = AFSeriesMath::movingAverage(close, 5, AFSeriesMath::Warmup::PartialSum);
    m_ma10 = AFSeriesMath::movingAverage(close, 10, AFSeriesMath::Warmup::PartialSum);
    m_ma20 = AFSeriesMath::movingAverage(close, 20, AFSeriesMath::Warmup::PartialSum);
}
