#pragma once
// The process-wide chart model. It keeps the time-share (intraday) series and
// turns it into the point lists of the price line, the average-price line and
// the volume bars; it turns a window of K-line bars into candle geometry and
// a whole bar series into its MA5, MA10 and MA20 lines.
//
// Geometry is in the charts' own units (origin top left, y downwards) and is
// handed on as "%f" text inside dictionaries, which the views read back as
// floats. Main thread only, apart from the creation of the shared instance.

#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/Value.h"

#include <memory>

class AFMarketData {
public:
    // The shared instance, made on first use. Tests reset it between cases.
    static std::shared_ptr<AFMarketData> data();
    static void resetData();

    // Time-share. Rows are dictionaries with "Close", "High", "Low" and
    // "Volume", as text or numbers.

    // Replaces the series, resets the price range and converts it.
    void initServerTimeListArray(const ns::Value& rows);
    // Recomputes the three point lists from the series; the price range only
    // widens until the next initServerTimeListArray.
    void serverTimeDataToLocalTimeData();
    void timeRemoveDrawListArray();

    // K-line. Bars are dictionaries with "Open", "High", "Low", "Close",
    // "Volume" and "UpdateTime".

    // Candle dictionaries of a window of bars laid out at the current zoom:
    // an empty array for no bars, null for a flat window (every High equal to
    // every Low), which keeps the last window's high, low and scale.
    ns::Value serverKLineDataToLocalKLineDataWithArray(const ns::Value& bars);
    // MA5, MA10 and MA20 of the whole series, one value per bar.
    void serverKLineDataToMALocal(const ns::Value& bars);

    float lastKLineHigh() const { return m_lastKLineHigh; }
    float lastKLineLow() const { return m_lastKLineLow; }
    // Units per price unit of the last window.
    float lastKLineMinH() const { return m_lastKLineMinH; }

    // Owners append or change rows in place and then convert again.
    ns::Value& serverTimeListArray() { return m_serverTimeList; }
    const ns::Value& serverTimeListArray() const { return m_serverTimeList; }
    void setServerTimeListArray(ns::Value rows) { m_serverTimeList = std::move(rows); }

    const ns::Value& drawTimeListArray() const { return m_drawTimeList; }
    void setDrawTimeListArray(ns::Value list) { m_drawTimeList = std::move(list); }
    const ns::Value& drawTimeAverageListArray() const { return m_drawTimeAverageList; }
    void setDrawTimeAverageListArray(ns::Value list) { m_drawTimeAverageList = std::move(list); }
    const ns::Value& drawTimeVolumeListArray() const { return m_drawTimeVolumeList; }
    void setDrawTimeVolumeListArray(ns::Value list) { m_drawTimeVolumeList = std::move(list); }

    float timeHigh() const { return m_timeHigh; }
    void setTimeHigh(float v) { m_timeHigh = v; }
    float timeLow() const { return m_timeLow; }
    void setTimeLow(float v) { m_timeLow = v; }
    float timeMaxVolume() const { return m_timeMaxVolume; }
    void setTimeMaxVolume(float v) { m_timeMaxVolume = v; }

    // Time-share points per trading session (the quote's "Draw"). Until it
    // is positive the point lists stay empty.
    long draw() const { return m_draw; }
    void setDraw(long v) { m_draw = v; }

    const AFSeries& drawMA5ListArray() const { return m_ma5; }
    const AFSeries& drawMA10ListArray() const { return m_ma10; }
    const AFSeries& drawMA20ListArray() const { return m_ma20; }

private:
    ns::Value m_serverTimeList;  // null until the first series arrives
    ns::Value m_drawTimeList = ns::Value::array();
    ns::Value m_drawTimeAverageList = ns::Value::array();
    ns::Value m_drawTimeVolumeList = ns::Value::array();
    float m_timeHigh { 0 };
    float m_timeLow { 0 };
    float m_timeMaxVolume { 0 };
    long m_draw { 0 };

    AFSeries m_ma5;
    AFSeries m_ma10;
    AFSeries m_ma20;
    float m_lastKLineHigh { 0 };
    float m_lastKLineLow { 0 };
    float m_lastKLineMinH { 0 };
};
