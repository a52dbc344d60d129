/*
 * Checks how server rows become drawing coordinates: the time-share price, average and volume
 * lists, candles at each zoom, and moving averages. Time-share tests set the session length first,
 * since handing over a series converts it at once; changing the stored series in place needs an
 * explicit conversion call. The price range survives such calls and starts anew only with a new
 * initial series. A pushed row has to give the same lists as converting everything again. The bar
 * window that limits what is shown is tested on its own.
 */
#include "AFLib/AFKLineWindow.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"

#include "tests/AFLib/KLineBars.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Coordinates are stored as text, so they are turned back into a float before being compared.
float num(const ns::Value& dict, const char* key) { return ns::floatValue(ns::stringForKey(dict, key)); }

// Fields are taken as generic values so that a test can mix numbers, text and unusable input.
// There is no Open, which the time-share conversion does without.
ns::Value row(ns::Value close, ns::Value high, ns::Value low, ns::Value volume)
{
    return { { "Close", close }, { "High", high }, { "Low", low }, { "Volume", volume } };
}

class AFMarketDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the model and the zoom are shared between tests. The model is fetched after the
        // reset so that each test holds a new one.
        AFMarketData::resetData();
        AFSetting::AF_SET_KLINE_DEFAULT();
        model = AFMarketData::data();
    }

    std::shared_ptr<AFMarketData> model;
};

// Every coordinate of the three time-share lists reads as a finite number.
void expectFiniteTimeShare(const AFMarketData& m)
{
    for (const ns::Value* list : { &m.drawTimeListArray(), &m.drawTimeAverageListArray(), &m.drawTimeVolumeListArray() }) {
        for (const auto& point : *list) {
            for (const auto& [key, value] : point.items()) {
                // "status" holds "up" or "down" and is the one entry that is not a number.
                if (key != "status") {
                    EXPECT_TRUE(std::isfinite(ns::floatValue(value.get<std::string>()))) << key << " " << value;
                }
            }
        }
    }
}

}  // namespace

TEST_F(AFMarketDataTest, SharedInstanceIsMadeOnceUntilReset)
{
    EXPECT_EQ(AFMarketData::data(), model);
    AFMarketData::resetData();
    // model still owns the first instance, so the new one cannot turn up at the same address and
    // pass for the old.
    EXPECT_NE(AFMarketData::data(), model);
}

TEST_F(AFMarketDataTest, TimeShareScalesToTheRangeAndAveragesByVolume)
{
    model->setDraw(2);  // 135 units per row
    // Numbers arrive as text or as numbers.
    model->initServerTimeListArray(ns::Value::array({ row("8", 10, "8", "10"), row(12, "12", 9, 30.7) }));

    EXPECT_EQ(model->timeHigh(), 12.0f);
    EXPECT_EQ(model->timeLow(), 8.0f);
    EXPECT_EQ(model->timeMaxVolume(), 30.0f);  // volume truncates to whole units

    const ns::Value& price = model->drawTimeListArray();
    ASSERT_EQ(price.size(), 2u);
    // The range 8..12 is spread over 224 units, 56 per price unit, with y growing downwards: the
    // low 8 lies at 224 and the high 12 at 0. The average of 11 below lies at 224 - 3 x 56 = 56.
    EXPECT_EQ(price[0], (ns::Value { { "x", "0.000000" }, { "y", "224.000000" } }));
    EXPECT_EQ(price[1], (ns::Value { { "x", "135.000000" }, { "y", "0.000000" } }));

    // 8 x 10 then (80 + 12 x 30) / 40 = 11.
    const ns::Value& average = model->drawTimeAverageListArray();
    ASSERT_EQ(average.size(), 2u);
    EXPECT_EQ(average[1], (ns::Value { { "Average", "11.000000" }, { "x", "135.000000" }, { "y", "56.000000" } }));

    // The first bar compares with itself.
    const ns::Value& volume = model->drawTimeVolumeListArray();
    ASSERT_EQ(volume.size(), 2u);
    // Volume has its own height of 60 units: 10 of at most 30 takes up 20, so the line runs from
    // 60 up to 40. The largest volume reaches 0.
    EXPECT_EQ(volume[0], (ns::Value { { "x1", "0.000000" }, { "y1", "60.000000" }, { "x2", "0.000000" },
                                      { "y2", "40.000000" }, { "status", "down" } }));
    EXPECT_EQ(ns::stringForKey(volume[1], "status"), "up");
    EXPECT_EQ(num(volume[1], "y2"), 0.0f);
}

TEST_F(AFMarketDataTest, TimeShareRangeOnlyWidensUntilTheNextSeries)
{
    model->setDraw(240);
    model->initServerTimeListArray(ns::Value::array({ row(10, 12, 8, 1), row(11, 11, 10, 1) }));

    // The row is added behind the model's back, so nothing changes until the conversion is called.
    // Its Low of 6 then widens the range from 8..12 to 6..12.
    model->serverTimeListArray().push_back(row(7, 9, 6, 1));
    model->serverTimeDataToLocalTimeData();
    EXPECT_EQ(model->timeLow(), 6.0f);
    EXPECT_EQ(model->timeHigh(), 12.0f);

    // A narrower series keeps the wider range: 11 sits at 224 - 224/6 x 5.
    model->setServerTimeListArray(ns::Value::array({ row(11, 11, 10, 1), row(10, 11, 10, 1) }));
    model->serverTimeDataToLocalTimeData();
    EXPECT_EQ(model->timeLow(), 6.0f);
    EXPECT_EQ(model->timeHigh(), 12.0f);
    EXPECT_NEAR(num(model->drawTimeListArray()[0], "y"), 224.0 - 224.0 / 6 * 5, 1e-4);

    // The same rows handed over as an initial series drop the stored range, which narrows to their
    // own 10..11.
    model->initServerTimeListArray(ns::Value::array({ row(11, 11, 10, 1), row(10, 11, 10, 1) }));
    EXPECT_EQ(model->timeLow(), 10.0f);
    EXPECT_EQ(model->timeHigh(), 11.0f);
}

TEST_F(AFMarketDataTest, FlatTimeShareLiesAtMidHeightWithoutAverage)
{
    model->setDraw(4);
    // All prices are equal, so the range is empty and cannot be divided by. Each point goes to
    // half of 224, and x advances by 270 / 4 = 67.5.
    model->initServerTimeListArray(ns::Value::array({ row(10, 10, 10, 5), row(10, 10, 10, 0), row(10, 10, 10, 5) }));

    const ns::Value& price = model->drawTimeListArray();
    ASSERT_EQ(price.size(), 3u);
    for (std::size_t i = 0; i < price.size(); ++i) {
        EXPECT_EQ(ns::stringForKey(price[i], "average"), "0");
        EXPECT_EQ(ns::stringForKey(price[i], "y"), "112.000000");
        EXPECT_EQ(num(price[i], "x"), 67.5f * static_cast<float>(i));
    }
    EXPECT_TRUE(model->drawTimeAverageListArray().empty());
    // Equal closes are "down".
    EXPECT_EQ(ns::stringForKey(model->drawTimeVolumeListArray()[2], "status"), "down");
}

TEST_F(AFMarketDataTest, TimeShareRowWithoutVolumeAddsNoAveragePoint)
{
    model->setDraw(4);
    model->initServerTimeListArray(ns::Value::array({ row(10, 11, 9, 5), row(10.5, 11, 9, 0), row(9.5, 11, 9, 5) }));
    EXPECT_EQ(model->drawTimeListArray().size(), 3u);
    ASSERT_EQ(model->drawTimeAverageListArray().size(), 2u);
    // Average points are not matched to rows by index: the second one belongs to the third row, so
    // its x is 2 x 67.5 = 135.
    EXPECT_EQ(ns::stringForKey(model->drawTimeAverageListArray()[1], "x"), "135.000000");
}

TEST_F(AFMarketDataTest, TimeShareNeverHandsOnNonFiniteCoordinates)
{
    struct Case {
        const char* name;
        long draw;
        ns::Value rows;
        std::size_t points;
    };
    // Each case aims at a division by zero or a value that cannot be represented. Volumes of 5 and
    // -5 bring the running total back to 0, and 1e39 exceeds the float limit. Unusable rows still
    // count as points; only a session length of zero or less, or an empty series, gives none.
    const Case cases[] = {
        { "no session length", 0, ns::Value::array({ row(10, 11, 9, 5) }), 0 },
        { "negative session length", -3, ns::Value::array({ row(10, 11, 9, 5) }), 0 },
        { "no volume at all", 240, ns::Value::array({ row(10, 11, 9, 0), row(10, 11, 9, 0) }), 2 },
        { "volumes that cancel out", 240, ns::Value::array({ row(10, 11, 9, 5), row(10, 11, 9, -5) }), 2 },
        { "text that is no number", 240, ns::Value::array({ row("abc", "x", "", "?"), row(10, 11, 9, 1) }), 2 },
        { "too large for a float", 240, ns::Value::array({ row("1e39", "1e39", 9, 1), row(10, 11, 9, 1) }), 2 },
        { "missing keys", 240, ns::Value::array({ ns::Value::object(), ns::Value("row"), row(10, 11, 9, 1) }), 3 },
        { "empty series", 240, ns::Value::array(), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the rows are handed over, because the conversion that follows at once
        // divides the width by it.
        model->setDraw(c.draw);
        model->initServerTimeListArray(c.rows);
        EXPECT_EQ(model->drawTimeListArray().size(), c.points);
        expectFiniteTimeShare(*model);
    }
    // Without a session length the price range is still known for the captions.
    model->setDraw(0);
    model->initServerTimeListArray(ns::Value::array({ row(10, 11, 9, 5) }));
    EXPECT_EQ(model->timeHigh(), 11.0f);
    EXPECT_EQ(model->timeMaxVolume(), 5.0f);
}

TEST_F(AFMarketDataTest, InvertedRowAfterAFlatSeriesFallsBackToMidHeight)
{
    // Stored range 5..5 from a flat series; a row whose High lies below its
    // Low leaves the stored range empty while the scan's is not.
    model->setDraw(240);
    model->initServerTimeListArray(ns::Value::array({ row(5, 5, 5, 1) }));
    // High 4 and Low 6 widen nothing, as 4 is not above the stored 5 and 6 is not below it. The
    // range stays 5..5, and the point must fall back to half of 224.
    model->setServerTimeListArray(ns::Value::array({ row(5, 4, 6, 1) }));
    model->serverTimeDataToLocalTimeData();
    ASSERT_EQ(model->drawTimeListArray().size(), 1u);
    EXPECT_EQ(ns::stringForKey(model->drawTimeListArray()[0], "y"), "112.000000");
    expectFiniteTimeShare(*model);
}

TEST_F(AFMarketDataTest, NoSeriesMeansNothingToConvert)
{
    model->setDraw(240);
    // A marker that no conversion would produce. It has to survive, because a missing series
    // returns before the lists are touched; clearing them is a separate call.
    model->setDrawTimeListArray(ns::Value::array({ "kept" }));
    model->serverTimeDataToLocalTimeData();
    EXPECT_EQ(model->drawTimeListArray().size(), 1u);
    model->timeRemoveDrawListArray();
    EXPECT_TRUE(model->drawTimeListArray().empty());
}

TEST_F(AFMarketDataTest, CandlesAtEveryZoom)
{
    // Range 8..12 over 212 units: 53 units per price unit.
    const ns::Value bars = ns::Value::array({
        testbars::bar(10, 12, 9, 11),    // up, both shadows
        testbars::bar(11, 11, 10, 11),   // open = close: up, flat body, no upper shadow
        testbars::bar(11, 11.5, 8, 9),   // down
    });
    for (int zoom : { 22, 44, 66, 88 }) {
        SCOPED_TRACE(zoom);
        // The zoom can only be moved in steps, so one of the two loops walks to the target and the
        // other does nothing. The target must be a value the steps land on exactly, or the loops
        // would not end.
        while (AFSetting::AF_DRAW_COUNT() < zoom)
            AFSetting::AF_DRAW_COUNT_PLUS();
        while (AFSetting::AF_DRAW_COUNT() > zoom)
            AFSetting::AF_DRAW_COUNT_MINUS();
        const double step = 270.0 / zoom;

        ns::Value candles = model->serverKLineDataToLocalKLineDataWithArray(bars);
        ASSERT_EQ(candles.size(), 3u);
        EXPECT_EQ(model->lastKLineHigh(), 12.0f);
        EXPECT_EQ(model->lastKLineLow(), 8.0f);
        EXPECT_EQ(model->lastKLineMinH(), 53.0f);

        // Heights of one candle, measured downwards: y is the top of the body and yh its height,
        // hy2 the tip of the upper shadow, ly1 and ly2 the start and the tip of the lower one.
        struct Expected {
            const char* status;
            double y, yh;
            const char* upper;
            double hy2;
            const char* lower;
            double ly1, ly2;
        };
        // For the third bar, 11 / 11.5 / 8 / 9: the body starts at (12 - 11) x 53 = 53 and is 2 x
        // 53 = 106 high, the upper shadow reaches 0.5 x 53 = 26.5, and the lower one runs from 159
        // to 212. Zoom changes only the horizontal values.
        const Expected expected[] = {
            { "up", 53, 53, "yes", 0, "yes", 106, 159 },
            { "up", 53, 0, "no", 0, "yes", 53, 106 },
            { "down", 53, 106, "yes", 26.5, "yes", 159, 212 },
        };
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const ns::Value& c = candles[i];
            const Expected& e = expected[i];
            EXPECT_EQ(ns::stringForKey(c, "status"), e.status);
            // The body leaves one unit free on either side of its slot, while the shadows run
            // through the slot's middle.
            EXPECT_NEAR(num(c, "x"), step * i + 1.0, 1e-4);
            EXPECT_NEAR(num(c, "x_w"), step - 2.0, 1e-4);
            EXPECT_NEAR(num(c, "y"), e.y, 1e-4);
            EXPECT_NEAR(num(c, "y_h"), e.yh, 1e-4);
            EXPECT_EQ(ns::stringForKey(c, "has_hight"), e.upper);
            EXPECT_EQ(c.contains("h_x1"), std::string(e.upper) == "yes");
            // The upper shadow's coordinates exist only when High lies above the body, so they may
            // be read only then.
            if (c.contains("h_x1")) {
                EXPECT_NEAR(num(c, "h_x1"), step * i + step / 2, 1e-4);
                EXPECT_EQ(c["h_y1"], c["y"]);
                EXPECT_NEAR(num(c, "h_y2"), e.hy2, 1e-4);
            }
            EXPECT_EQ(ns::stringForKey(c, "has_low"), e.lower);
            EXPECT_NEAR(num(c, "l_x2"), step * i + step / 2, 1e-4);
            EXPECT_NEAR(num(c, "l_y1"), e.ly1, 1e-4);
            EXPECT_NEAR(num(c, "l_y2"), e.ly2, 1e-4);
            for (const char* key : { "Open", "Close", "High", "Low", "UpdateTime" })
                EXPECT_EQ(c[key], bars[i][key]) << key;
        }
    }
    AFSetting::AF_SET_KLINE_DEFAULT();
    EXPECT_EQ(ns::stringForKey(model->serverKLineDataToLocalKLineDataWithArray(bars)[0], "x_w"), "4.136364");
}

TEST_F(AFMarketDataTest, FlatOrEmptyWindowHasNoCandlesAndKeepsTheLastScale)
{
    // Leaves a known scale behind, 8..12 at 212 / 4 = 53 units per price unit, which the calls
    // below must not overwrite.
    model->serverKLineDataToLocalKLineDataWithArray(ns::Value::array({ testbars::bar(10, 12, 8, 11) }));

    ns::LogCapture log;
    // Two different answers: a window with bars but no price range gives null and logs its bar
    // count, while an empty or null window gives an empty array.
    EXPECT_TRUE(model->serverKLineDataToLocalKLineDataWithArray(testbars::fromCloses({ 10, 10 })).is_null());
    EXPECT_EQ(model->serverKLineDataToLocalKLineDataWithArray(ns::Value::array()), ns::Value::array());
    EXPECT_EQ(model->serverKLineDataToLocalKLineDataWithArray(ns::Value()), ns::Value::array());
    EXPECT_TRUE(log.contains("[kLineArray count] = 2"));

    EXPECT_EQ(model->lastKLineHigh(), 12.0f);
    EXPECT_EQ(model->lastKLineLow(), 8.0f);
    EXPECT_EQ(model->lastKLineMinH(), 53.0f);
}

TEST_F(AFMarketDataTest, MovingAveragesRampUpFromThePartialSum)
{
    std::vector<double> closes;
    for (int i = 1; i <= 25; ++i)
        closes.push_back(i);
    model->serverKLineDataToMALocal(testbars::fromCloses(closes));

    ASSERT_EQ(model->drawMA5ListArray().size(), 25u);
    ASSERT_EQ(model->drawMA10ListArray().size(), 25u);
    ASSERT_EQ(model->drawMA20ListArray().size(), 25u);
    // Refers to the model's series instead of copying them, so the model must not convert again
    // until the cases have been checked.
    struct Case {
        const AFSeries& ma;
        std::size_t bar;
        float value;
    };
    // Bar i closes at i + 1, and the sum is divided by the full period even while fewer bars are
    // there. At bar 24 the windows hold 21..25, 16..25 and 6..25, which gives 23 for MA5 and 15.5
    // for MA20.
    const Case cases[] = {
        { model->drawMA5ListArray(), 0, 0.2f },    // Close[0] / 5
        { model->drawMA5ListArray(), 3, 2.0f },    // (1 + 2 + 3 + 4) / 5
        { model->drawMA5ListArray(), 4, 3.0f },    // the plain mean of bars 0..4
        { model->drawMA5ListArray(), 24, 23.0f },
        { model->drawMA10ListArray(), 9, 5.5f },
        { model->drawMA10ListArray(), 10, 6.5f },
        { model->drawMA20ListArray(), 0, 0.05f },
        { model->drawMA20ListArray(), 19, 10.5f },  // the mean of bars 0..19
        { model->drawMA20ListArray(), 24, 15.5f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.ma[c.bar], c.value) << "bar " << c.bar;

    // Converting a null series empties the averages and does not keep the old ones.
    model->serverKLineDataToMALocal(ns::Value());
    EXPECT_TRUE(model->drawMA5ListArray().empty());
}

TEST_F(AFMarketDataTest, MovingAverageOfALongSeriesDoesNotDrift)
{
    const std::vector<double> closes = testbars::walk(10000, 1800);
    model->serverKLineDataToMALocal(testbars::fromCloses(closes));
    const AFSeries& ma5 = model->drawMA5ListArray();
    ASSERT_EQ(ma5.size(), closes.size());
    double worst = 0;
    // Starts at bar 4, the first with five closes. Each reference is summed afresh, so rounding
    // errors carried along in a running float sum would show up as a growing difference over the
    // 10000 bars.
    for (std::size_t i = 4; i < closes.size(); ++i) {
        double reference = 0;
        for (std::size_t k = i - 4; k <= i; ++k)
            reference += closes[k];
        worst = std::max(worst, std::fabs(ma5[i] - reference / 5));
    }
    EXPECT_LT(worst, 0.01);
}

TEST(AFKLineWindow, StaysInsideTheSeries)
{
    struct Case {
        long start, visible, total, expectedStart, expectedCount;
    };
    // Columns are start, visible, total, then the expected start and count. The count is cut to
    // the total first, and the start is then moved so that the window ends within the series: 56
    // with 88 of 100 becomes 100 - 88 = 12, and 20 with 44 of 30 becomes 0.
    const Case cases[] = {
        { 56, 44, 100, 56, 44 },  // newest bars
        { 56, 88, 100, 12, 88 },  // zoomed out before the owner reloaded
        { 0, 44, 30, 0, 30 },     // fewer bars than the zoom
        { 20, 44, 30, 0, 30 },
        { -5, 22, 50, 0, 22 },
        { 10, 44, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        AFKLineWindow w = AFKLineWindow::clamped(c.start, c.visible, c.total);
        EXPECT_EQ(w.start(), c.expectedStart) << c.start << "/" << c.visible << "/" << c.total;
        EXPECT_EQ(w.count(), c.expectedCount) << c.start << "/" << c.visible << "/" << c.total;
    }

    AFKLineWindow w = AFKLineWindow::clamped(90, 44, 100);
    // The slice only points into this list, so the list has to outlive it.
    const AFKLineBars bars = AFKLineBarList::fromValue(testbars::fromCloses(testbars::walk(100, 10)));
    std::span<const AFKLineBar> window = w.slice(bars);
    ASSERT_EQ(window.size(), 44u);
    EXPECT_EQ(window.data(), &bars[56]);  // in place, not a copy
    // Asking for 44 of 100 from bar 90 moves the start to 56. A list of 60 then has only bars 56
    // to 59 to give, and one of 10 ends before the window begins.
    EXPECT_TRUE(w.slice(AFKLineBars(60)).size() == 4u);
    // A series shorter than the window gives what it has.
    EXPECT_EQ(w.slice(AFSeries(60, 1.0f)).size(), 4u);
    EXPECT_TRUE(w.slice(AFSeries(10, 1.0f)).empty());
}

// A pushed quote updates the lists with its point alone where it can; every
// step must leave exactly what converting the whole series again gives.
TEST_F(AFMarketDataTest, PushedTimeRowMatchesAFullConversion)
{
    // appendNew adds the row at the end; false replaces the last row, as when a quote changes
    // within the same minute.
    struct Push {
        const char* what;
        ns::Value row;
        bool appendNew;
    };
    // The pushes build on one another, so their order matters. Some stay inside the range and can
    // be handled by one point; others move the scale or replace the row that set an extreme, which
    // affects the points already drawn.
    const Push pushes[] = {
        { "append inside the range", row(10.5, 10.6, 10.4, 3), true },
        { "replace inside the range", row(10.2, 10.3, 10.1, 2), false },
        { "replace without volume", row(10.3, 10.3, 10.3, 0), false },
        { "append without volume", row(10.1, 10.2, 10.0, 0), true },
        { "append with volume again", row(10.4, 10.5, 10.3, 4), true },
        { "append above the range", row(13, 13.5, 12.8, 2), true },
        { "replace the row holding the high", row(11, 11.2, 10.9, 2), false },
        { "append below the range", row(7, 7.2, 6.5, 1), true },
        { "append the largest volume", row(9, 9.1, 8.9, 500), true },
        { "replace the largest volume", row(9.2, 9.3, 9.1, 5), false },
    };
    model->setDraw(240);
    model->initServerTimeListArray(ns::Value::array({ row(10, 12, 8, 1), row(11, 11, 10, 9), row(10.8, 11, 10.5, 2) }));
    for (const Push& push : pushes) {
        SCOPED_TRACE(push.what);
        model->pushTimeRow(push.row, push.appendNew);
        // The full conversion runs on a copy, so it cannot repair the lists under test. The copy
        // also takes over the stored range, which it needs because the range only widens: after
        // the 13.5 is replaced, a model without that history would scale differently.
        AFMarketData full = *model;
        full.serverTimeDataToLocalTimeData();
        EXPECT_EQ(model->drawTimeListArray(), full.drawTimeListArray());
        EXPECT_EQ(model->drawTimeAverageListArray(), full.drawTimeAverageListArray());
        EXPECT_EQ(model->drawTimeVolumeListArray(), full.drawTimeVolumeListArray());
        EXPECT_EQ(model->timeHigh(), full.timeHigh());
        EXPECT_EQ(model->timeLow(), full.timeLow());
        EXPECT_EQ(model->timeMaxVolume(), full.timeMaxVolume());
        EXPECT_EQ(model->drawTimeListArray().size(), model->serverTimeListArray().size());
    }
}

TEST_F(AFMarketDataTest, PushedTimeRowWaitsForTheFirstSeries)
{
    model->setDraw(240);
    // Without a first series the row is dropped and the series stays null; an empty array, by
    // contrast, counts as a series.
    model->pushTimeRow(row(10, 10, 10, 1), true);
    EXPECT_TRUE(model->serverTimeListArray().is_null());
    EXPECT_TRUE(model->drawTimeListArray().empty());

    // An empty series takes the first push as its first row.
    model->initServerTimeListArray(ns::Value::array());
    // There is no last row to replace, so the push is added even though appendNew is false.
    model->pushTimeRow(row(10, 11, 9, 1), false);
    EXPECT_EQ(model->serverTimeListArray().size(), 1u);
    EXPECT_EQ(model->drawTimeListArray().size(), 1u);
}
