#pragma once
// The process-wide chart model. It keeps the time-share (intraday) series and
// turns it into the point lists of the price line, the average-price line and
// the volume bars; it turns a window of K-line bars into candle geometry and
// a whole bar series into its MA5, MA10 and MA20 lines.
//
// Geometry is in the charts' own units (origin top left, y downwards) and is
// kept as numbers, which the views draw directly. The dictionary forms of the
// series and of the point lists (coordinates as "%f" text) are made on
// demand for the callers that read dictionaries. Main thread only, apart
// from the creation of the shared instance.

#include "AFLib/AFKLineBar.h"
#include "AFLib/AFSeriesMath.h"
#include "AFLib/AFTimePoint.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AFMarketData {
public:
    // A point of the price line; on a series without a price range every
    // point lies at mid-height.
    struct TimePricePoint {
        float x { 0 };
        float y { 0 };
    };
    struct TimeAveragePoint {
        float average { 0 };
        float x { 0 };
        float y { 0 };
    };
    // A volume bar from (x, base) up to (x, top).
    struct TimeVolumeBar {
        float x { 0 };
        float base { 0 };
        float top { 0 };
        bool up { false };
    };
    // One candle: the body box, and the shadows from the body to the high
    // and the low at the candle's centre.
    struct Candle {
        bool up { false };
        float x { 0 };
        float y { 0 };
        float width { 0 };
        float height { 0 };
        float centre { 0 };
        bool hasHigh { false };
        float highY { 0 };
        bool hasLow { false };
        float lowTop { 0 };  // the body's bottom
        float lowY { 0 };
    };

    // The shared instance, made on first use. Tests reset it between cases.
    static std::shared_ptr<AFMarketData> data();
    static void resetData();

    // ---- Time-share. Rows carry "Close", "High", "Low" and "Volume", as
    // text or numbers.

    // Replaces the series, resets the price range and converts it.
    void initServerTimePoints(AFTimePoints points);
    void initServerTimeListArray(const ns::Value& rows);
    // Recomputes the three point lists from the series; the price range only
    // widens until the next initServerTimeListArray.
    void serverTimeDataToLocalTimeData();
    // A pushed quote: appends the point (or replaces the newest one) and
    // updates the three lists with that point alone. Everything is
    // converted again only when the point widens the price range, raises
    // the largest volume or replaces the row that held an extreme. Nothing
    // happens before the first series has arrived.
    void pushTimePoint(AFTimePoint point, bool appendNew);
    void pushTimeRow(const ns::Value& row, bool appendNew) { pushTimePoint(AFTimePoint::fromValue(row), appendNew); }
    void timeRemoveDrawListArray();

    // Whether a series has arrived (it may be empty).
    bool hasTimeSeries() const { return m_hasTimeSeries; }
    const AFTimePoints& timePoints() const { return m_timePoints; }

    // The series as dictionaries (null until the first series arrives). Owners
    // that append or change rows in place through the mutable form convert
    // again; the next conversion reads the rows from it.
    ns::Value& serverTimeListArray();
    const ns::Value& serverTimeListArray() const;
    void setServerTimeListArray(ns::Value rows);

    const std::vector<TimePricePoint>& timePricePoints() const { return m_pricePoints; }
    const std::vector<TimeAveragePoint>& timeAveragePoints() const { return m_averagePoints; }
    const std::vector<TimeVolumeBar>& timeVolumeBars() const { return m_volumeBars; }

    // The point lists as dictionaries with "%f" coordinates: price points
    // ("x", "y", and "average" = "0" on a flat series), average points
    // ("Average", "x", "y") and volume bars ("x1", "y1", "x2", "y2", "status").
    // The setters read such dictionaries (a missing coordinate reads 0).
    const ns::Value& drawTimeListArray() const;
    void setDrawTimeListArray(const ns::Value& list);
    const ns::Value& drawTimeAverageListArray() const;
    void setDrawTimeAverageListArray(const ns::Value& list);
    const ns::Value& drawTimeVolumeListArray() const;
    void setDrawTimeVolumeListArray(const ns::Value& list);

    float timeHigh() const { return m_timeHigh; }
    void setTimeHigh(float v) { m_timeHigh = v; m_timeTail.valid = false; }
    float timeLow() const { return m_timeLow; }
    void setTimeLow(float v) { m_timeLow = v; m_timeTail.valid = false; }
    float timeMaxVolume() const { return m_timeMaxVolume; }
    void setTimeMaxVolume(float v) { m_timeMaxVolume = v; m_timeTail.valid = false; }

    // Time-share points per trading session (the quote's "Draw"). Until it
    // is positive the point lists stay empty.
    long draw() const { return m_draw; }
    void setDraw(long v) { m_draw = v; m_timeTail.valid = false; }

    // ---- K-line

    // The candles of a window of bars laid out at the current zoom: none for
    // no bars, nullopt for a flat window (every High equal to every Low),
    // which keeps the last window's high, low and scale.
    std::optional<std::vector<Candle>> kLineCandles(const AFKLineBar* bars, std::size_t count);
    // The same as dictionaries ("status", "x", "y", "x_w", "y_h", "has_hight",
    // "has_low", the shadows' "h_*" and "l_*", and the bar's "Open", "Close",
    // "High", "Low" and "UpdateTime"): an empty array for no bars, null for a
    // flat window.
    ns::Value serverKLineDataToLocalKLineDataWithArray(const ns::Value& bars);
    static ns::Value candleValues(const std::vector<Candle>& candles, const AFKLineBar* bars);

    // MA5, MA10 and MA20 of the whole series, one value per bar.
    void serverKLineDataToMALocal(const AFKLineBars& bars);
    void serverKLineDataToMALocal(const ns::Value& bars) { serverKLineDataToMALocal(AFKLineBarList::fromValue(bars)); }

    float lastKLineHigh() const { return m_lastKLineHigh; }
    float lastKLineLow() const { return m_lastKLineLow; }
    // Units per price unit of the last window.
    float lastKLineMinH() const { return m_lastKLineMinH; }

    const AFSeries& drawMA5ListArray() const { return m_ma5; }
    const AFSeries& drawMA10ListArray() const { return m_ma10; }
    const AFSeries& drawMA20ListArray() const { return m_ma20; }

private:
    // Appends the geometry of m_timePoints[i] to the three lists.
    void appendTimeGeometry(std::size_t i);
    // Takes the rows back from the dictionary form after owners edited it.
    void adoptEditedSeries();
    void timeGeometryChanged();

    // What the last full conversion left, so that a pushed quote can add
    // its point alone; invalid after anything else changes the model.
    struct TimeTail {
        bool valid { false };
        float step { 0 };
        float scale { 0 };
        float high { 0 };      // of the rows themselves, not the kept range
        float low { 0 };
        long long maxVolume { 0 };
        double sumPV { 0 };    // the average line's running sums
        double sumV { 0 };
        double sumPVBeforeLast { 0 };
        double sumVBeforeLast { 0 };
        bool lastHasAverage { false };
    };
    AFTimePoints m_timePoints;
    bool m_hasTimeSeries { false };
    TimeTail m_timeTail;

    std::vector<TimePricePoint> m_pricePoints;
    bool m_pricePointsFlat { false };
    std::vector<TimeAveragePoint> m_averagePoints;
    std::vector<TimeVolumeBar> m_volumeBars;
    float m_timeHigh { 0 };
    float m_timeLow { 0 };
    float m_timeMaxVolume { 0 };
    long m_draw { 0 };

    // Dictionary forms, made when asked for.
    mutable ns::Value m_serverTimeList;
    mutable bool m_serverTimeListMade { false };
    bool m_serverTimeListEdited { false };
    mutable ns::Value m_drawTimeList;
    mutable ns::Value m_drawTimeAverageList;
    mutable ns::Value m_drawTimeVolumeList;
    mutable bool m_drawListsMade { false };

    AFSeries m_ma5;
    AFSeries m_ma10;
    AFSeries m_ma20;
    float m_lastKLineHigh { 0 };
    float m_lastKLineLow { 0 };
    float m_lastKLineMinH { 0 };
};
