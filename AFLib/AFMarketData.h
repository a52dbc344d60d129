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
#include <string>
#include <vector>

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
    // A pushed quote: appends `row` as a new point (or replaces the newest
    // one) and updates the three lists with that point alone. Everything is
    // converted again only when the point widens the price range, raises
    // the largest volume or replaces the row that held an extreme. Nothing
    // happens before the first series has arrived.
    void pushTimeRow(ns::Value row, bool appendNew);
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

    // Owners that append or change rows in place convert again.
    ns::Value& serverTimeListArray() { return m_serverTimeList; }
    const ns::Value& serverTimeListArray() const { return m_serverTimeList; }
    void setServerTimeListArray(ns::Value rows) { m_serverTimeList = std::move(rows); m_timeTail.valid = false; }

    const ns::Value& drawTimeListArray() const { return m_drawTimeList; }
    void setDrawTimeListArray(ns::Value list) { m_drawTimeList = std::move(list); m_timeTail.valid = false; }
    const ns::Value& drawTimeAverageListArray() const { return m_drawTimeAverageList; }
    void setDrawTimeAverageListArray(ns::Value list) { m_drawTimeAverageList = std::move(list); m_timeTail.valid = false; }
    const ns::Value& drawTimeVolumeListArray() const { return m_drawTimeVolumeList; }
    void setDrawTimeVolumeListArray(ns::Value list) { m_drawTimeVolumeList = std::move(list); m_timeTail.valid = false; }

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

    const AFSeries& drawMA5ListArray() const { return m_ma5; }
    const AFSeries& drawMA10ListArray() const { return m_ma10; }
    const AFSeries& drawMA20ListArray() const { return m_ma20; }

private:
    struct TimeRow {
        float close { 0 };
        float high { 0 };
        float low { 0 };
        long long volume { 0 };
    };
    static TimeRow readTimeRow(const ns::Value& row);
    // Appends the geometry of m_timeRows[i] to the three lists.
    void appendTimeGeometry(std::size_t i);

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
        std::string middleY;      // of a flat series' points
        std::string volumeBase;   // where the volume bars stand
    };
    std::vector<TimeRow> m_timeRows;
    TimeTail m_timeTail;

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
