// Where a pushed quote goes among the bars of a period: the bar it falls
// in by time, the newest bar's prices, and the server's volume.
#include "quotes/KLineTickMerger.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

constexpr long long kLast = 1'000'000;

// Merges into bars given as dictionaries, and writes them back as such.
KLineTickMerger::Result merge(ns::Value& values, std::string_view type, double last, long long time)
{
    AFKLineBars bars = AFKLineBarList::fromValue(values);
    KLineTickMerger::Result result = KLineTickMerger::merge(bars, type, last, time);
    values = AFKLineBarList::toValue(bars);
    return result;
}

// A bar's fields as numbers, however they are written.
ns::Value numbersOf(const ns::Value& bar)
{
    ns::Value numbers = ns::Value::object();
    for (const auto& [key, value] : bar.items())
        numbers[key] = ns::doubleValue(value);
    return numbers;
}

ns::Value bar(long long time, const char* volume = "5200")
{
    return { { "Open", "10.00" }, { "High", "10.50" }, { "Low", "9.50" }, { "Close", "10.20" },
             { "Volume", volume }, { "UpdateTime", ns::format("%lld", time) } };
}

TEST(KLineTickMergerTest, TickGoesIntoTheBarOfItsTime)
{
    struct Case {
        const char* type;
        long long s;
        long long barTime;  // relative to the newest bar
    } cases[] = {
        { "min1", 30, 60 },     { "min1", 60, 60 },      { "min1", 130, 180 },   { "min1", 200, 240 },
        { "min1", 0, 0 },       { "min1", -20, 0 },      { "min5", 120, 300 },   { "min15", 901, 1800 },
        { "min30", 1800, 1800 }, { "min60", 10800, 10800 }, { "hr2", 14401, 21600 }, { "hr4", 1, 14400 },
        { "day", 86400 * 3, 0 }, { "week", 7 * 86400, 0 }, { "year", 60, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ns::format("%@ s=%lld", std::string(c.type), c.s));
        EXPECT_EQ(KLineTickMerger::barTimeFor(c.type, kLast, kLast + c.s), kLast + c.barTime);

        ns::Value bars = ns::Value::array({ bar(kLast - 60), bar(kLast) });
        auto result = merge(bars, c.type, 10.30, kLast + c.s);
        if (c.barTime == 0) {
            EXPECT_EQ(result, KLineTickMerger::Result::Updated);
            ASSERT_EQ(bars.size(), 2u);
        } else {
            EXPECT_EQ(result, KLineTickMerger::Result::Opened);
            ASSERT_EQ(bars.size(), 3u);
            EXPECT_EQ(bars.back(),
                (ns::Value { { "Open", 10.30 }, { "High", 10.30 }, { "Low", 10.30 }, { "Close", 10.30 },
                    { "Volume", 0 }, { "UpdateTime", kLast + c.barTime } }));
        }
    }
}

TEST(KLineTickMergerTest, UpdateKeepsOpenAndVolumeAndWidensTheRange)
{
    struct Case {
        double last;
        double high;
        double low;
    } cases[] = {
        { 10.30, 10.50, 9.50 },  // inside: only the close moves
        { 10.80, 10.80, 9.50 },  // above the high
        { 9.10, 10.50, 9.10 },  // below the low
        { 10.50, 10.50, 9.50 },  // at the high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        ns::Value bars = ns::Value::array({ bar(kLast) });
        ASSERT_EQ(merge(bars, "day", c.last, kLast + 100), KLineTickMerger::Result::Updated);
        EXPECT_EQ(numbersOf(bars[0]),
            (ns::Value { { "Open", 10.00 }, { "High", c.high }, { "Low", c.low }, { "Close", c.last },
                { "Volume", 5200 }, { "UpdateTime", kLast } }));
    }
    // A following tick before the new bar's time updates that bar.
    ns::Value bars = ns::Value::array({ bar(kLast) });
    merge(bars, "min5", 10.30, kLast + 120);
    EXPECT_EQ(merge(bars, "min5", 10.40, kLast + 150), KLineTickMerger::Result::Updated);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[1]["Close"], 10.40);
    EXPECT_EQ(bars[1]["High"], 10.40);
    EXPECT_EQ(bars[1]["Open"], 10.30);
}

TEST(KLineTickMergerTest, NothingToMergeIntoOrNoPrice)
{
    ns::Value empty = ns::Value::array();
    EXPECT_EQ(merge(empty, "day", 10, kLast), KLineTickMerger::Result::None);
    EXPECT_TRUE(empty.empty());
    ns::Value notBars = ns::Value::array({ "junk" });
    EXPECT_EQ(merge(notBars, "day", 10, kLast), KLineTickMerger::Result::None);
    ns::Value bars = ns::Value::array({ bar(kLast) });
    for (double last : { 0.0, -3.0, std::nan(""), HUGE_VAL })
        EXPECT_EQ(merge(bars, "min1", last, kLast + 30), KLineTickMerger::Result::None) << last;
    EXPECT_EQ(bars, ns::Value::array({ bar(kLast) }));
    // Times at the ends of the range neither overflow nor open a bar past them.
    EXPECT_EQ(KLineTickMerger::barTimeFor("min1", -kLast, LLONG_MAX), -kLast);
    EXPECT_EQ(KLineTickMerger::barTimeFor("min1", LLONG_MAX - 10, LLONG_MAX), LLONG_MAX - 10);
    EXPECT_EQ(KLineTickMerger::barTimeFor("min1", LLONG_MAX, LLONG_MIN), LLONG_MAX);
    // A bar without a time counts as time 0: a tick opens the bar after it.
    ns::Value timeless = ns::Value::array({ ns::Value { { "Close", "1" } } });
    EXPECT_EQ(KLineTickMerger::barTimeFor("min1", 0, 90), 120);
    EXPECT_EQ(merge(timeless, "min1", 2, 90), KLineTickMerger::Result::Opened);
}

}  // namespace
