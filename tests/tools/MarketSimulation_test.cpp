// The simulated market is one world: for every instrument the day's high,
// low and last of its quote row are those of its time-share and of its
// K-line rows of that day, in every period, before and after the market
// moves and across the start of a new trading day.
#include "platform/foundation/AddressSanitizer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "tests/fakes/FakeMarketSimulation.h"
#include "tools/simulator/SimulatorStories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

const char* const kPeriods[] = { "min1", "min5", "min15", "min30", "min60", "hr2", "hr4", "day", "week" };

double number(const ns::Value& row, const char* key) { return ns::doubleValue(ns::stringForKey(row, key)); }

int minutesOf(const std::string& clock)
{
    return ns::intValue(clock.substr(0, 2)) * 60 + ns::intValue(clock.substr(3));
}

// The exchanges are checked in groups, every fourth in one, each group its
// own test (and CTest entry): all of them in one test took minutes on a
// loaded machine.
constexpr int kExchangeGroups = 4;

// Under the sanitizers the first instrument of each market: the others run
// the same code on other prices, and took minutes there; the plain build
// checks them all.
#if BRENMOOR_ADDRESS_SANITIZER
constexpr std::size_t kInstrumentsChecked = 1;
#else
constexpr std::size_t kInstrumentsChecked = SIZE_MAX;
#endif

// Checks the instruments of the group's markets at the clock's present time.
void expectConsistent(fakes::FakeMarketSimulation& market, int group, const std::string& when)
{
    const auto& excodes = fakes::FakeMarketSimulation::excodes();
    for (std::size_t index = group; index < excodes.size(); index += kExchangeGroups) {
        const std::string& excode = excodes[index];
        const ns::Value rows = market.quotes(excode);
        ASSERT_FALSE(rows.empty()) << excode;
        std::size_t checked = 0;
        for (const ns::Value& row : rows) {
            if (checked++ == kInstrumentsChecked)
                break;
            std::string code = ns::stringForKey(row, "Code");
            SCOPED_TRACE(when + " " + excode + " " + code);
            double high = number(row, "High"), low = number(row, "Low"), last = number(row, "Last");
            ASSERT_LE(low, last);
            ASSERT_GE(high, last);

            // The session's clock texts span Draw minutes.
            int draw = ns::intValue(ns::stringForKey(row, "Draw"));
            int span =
                (minutesOf(ns::stringForKey(row, "End")) - minutesOf(ns::stringForKey(row, "Start")) + 1440) % 1440;
            EXPECT_EQ(span == 0 ? 1440 : span, draw);
            int middle =
                (minutesOf(ns::stringForKey(row, "Middle")) - minutesOf(ns::stringForKey(row, "Start")) + 1440) % 1440;
            EXPECT_EQ(middle, draw / 2);

            ns::Value points = market.timeShare(excode, code);
            ASSERT_FALSE(points.empty());
            EXPECT_LE(points.size(), std::size_t(draw));
            double pointsHigh = low, pointsLow = high;
            for (const ns::Value& point : points) {
                pointsHigh = std::max(pointsHigh, number(point, "High"));
                pointsLow = std::min(pointsLow, number(point, "Low"));
            }
            EXPECT_LE(pointsHigh, high);
            EXPECT_GE(pointsLow, low);
            EXPECT_EQ(ns::stringForKey(points.back(), "Close"), ns::stringForKey(row, "Last"));

            ns::Value days = market.kline(excode, code, "day");
            ASSERT_FALSE(days.empty());
            const ns::Value& today = days.back();
            EXPECT_EQ(ns::stringForKey(today, "High"), ns::stringForKey(row, "High"));
            EXPECT_EQ(ns::stringForKey(today, "Low"), ns::stringForKey(row, "Low"));
            EXPECT_EQ(ns::stringForKey(today, "Open"), ns::stringForKey(row, "Open"));
            long long dayStart = ns::longLongValue(ns::stringForKey(today, "UpdateTime"));
            for (const char* period : kPeriods) {
                SCOPED_TRACE(period);
                ns::Value bars = market.kline(excode, code, period);
                ASSERT_EQ(bars.size(), 200u);
                EXPECT_EQ(ns::stringForKey(bars.back(), "Close"), ns::stringForKey(row, "Last"));
                double barsHigh = 0, barsLow = 1e300;
                long long previous = 0;
                for (const ns::Value& bar : bars) {
                    long long time = ns::longLongValue(ns::stringForKey(bar, "UpdateTime"));
                    EXPECT_GT(time, previous);
                    previous = time;
                    EXPECT_LE(number(bar, "Low"), std::min(number(bar, "Open"), number(bar, "Close")));
                    EXPECT_GE(number(bar, "High"), std::max(number(bar, "Open"), number(bar, "Close")));
                    if (time >= dayStart && std::string(period) != "week") {
                        barsHigh = std::max(barsHigh, number(bar, "High"));
                        barsLow = std::min(barsLow, number(bar, "Low"));
                    }
                }
                if (std::string(period) == "week") {
                    EXPECT_GE(number(bars.back(), "High"), high);
                    EXPECT_LE(number(bars.back(), "Low"), low);
                } else {
                    EXPECT_LE(barsHigh, high);
                    EXPECT_GE(barsLow, low);
                    // Bars that hold the whole day reach exactly its range.
                    if (ns::longLongValue(ns::stringForKey(bars[0], "UpdateTime")) <= dayStart) {
                        EXPECT_EQ(barsHigh, high);
                        EXPECT_EQ(barsLow, low);
                    }
                }
            }
        }
    }
}

class EveryInstrument : public testing::TestWithParam<int> { };

TEST_P(EveryInstrument, QuotesTimeShareAndKLinesAgree)
{
    ns::ScopedVirtualClock clock;
    fakes::FakeMarketSimulation market(3);
    expectConsistent(market, GetParam(), "at start");
    // Ticks for a while, then across the start of every market's next day.
    for (int i = 0; i < 200; ++i) {
        clock.clock().advance(7);
        market.tick();
    }
    expectConsistent(market, GetParam(), "after ticks");
    for (int i = 0; i < 30; ++i) {
        clock.clock().advance(3600);
        market.tick();
    }
    expectConsistent(market, GetParam(), "a day later");
}

INSTANTIATE_TEST_SUITE_P(MarketSimulation, EveryInstrument, testing::Range(0, kExchangeGroups));

// Coarser bars are merged from finer ones once those are kept: they must
// be the very bars the day's minutes make, whatever period is asked first.
TEST(MarketSimulation, KLinesAreTheSameWhicheverPeriodIsAskedFirst)
{
    ns::ScopedVirtualClock clock;
    fakes::FakeMarketSimulation finestFirst(5), coarsestFirst(5);
    const std::vector<std::string> periods(std::begin(kPeriods), std::end(kPeriods));
    for (const char* excode : { "SGE", "WH" }) {
        for (const ns::Value& row : finestFirst.quotes(excode)) {
            std::string code = ns::stringForKey(row, "Code");
            SCOPED_TRACE(std::string(excode) + " " + code);
            std::map<std::string, ns::Value> asked;
            for (const std::string& period : periods)
                asked[period] = finestFirst.kline(excode, code, period);
            for (auto period = periods.rbegin(); period != periods.rend(); ++period)
                EXPECT_EQ(coarsestFirst.kline(excode, code, *period), asked[*period]) << *period;
        }
    }
}

// A story is written from its instrument's quote when it is asked for, the
// row the quotes tab shows then, however long since anything asked: past a
// new trading day its high, low and last close are the new day's.
TEST(MarketSimulation, AStoryQuotesItsInstrumentAsItStandsNow)
{
    ns::ScopedVirtualClock clock;
    auto market = std::make_shared<fakes::FakeMarketSimulation>(11, true);
    fakes::FakeMarketSimulation twin(11, true);
    const SimulatorStories stories(market);
    clock.clock().advance(25 * 3600);
    std::map<std::string, std::string> quotedByName;
    for (const std::string& excode : fakes::FakeMarketSimulation::excodes()) {
        for (const ns::Value& row : twin.quotes(excode)) {
            quotedByName[ns::stringForKey(row, "Name")] = "最新报" + ns::stringForKey(row, "Last") + "，最高"
                + ns::stringForKey(row, "High") + "，最低" + ns::stringForKey(row, "Low") + "，昨收"
                + ns::stringForKey(row, "LastClose") + "。";
        }
    }
    for (int n = 0; n < 16; ++n) {
        const std::string body = stories.story(n).body;
        // "<p><name>今日…"
        const std::size_t nameEnd = body.find("今日");
        ASSERT_NE(nameEnd, std::string::npos) << body;
        const std::string name = body.substr(3, nameEnd - 3);
        ASSERT_TRUE(quotedByName.contains(name)) << body;
        EXPECT_TRUE(body.find(quotedByName[name]) != std::string::npos) << body << "\nnot " << quotedByName[name];
    }
}

TEST(MarketSimulation, ClosedMarketsPushNothingAndHoldTheirPrice)
{
    // 08:13 in Beijing: the Shanghai session (21:00 to 07:00) is over, the
    // Beijing day of foreign exchange runs.
    ns::ScopedVirtualClock clock(1'700'000'000.0 + 2 * 3600);
    fakes::FakeMarketSimulation market;
    std::string before = ns::stringForKey(market.quotes("SGE")[0], "Last");
    std::vector<ns::Value> moved;
    for (int i = 0; i < 5; ++i) {
        clock.clock().advance(1);
        moved = market.tick();
    }
    EXPECT_TRUE(std::none_of(
        moved.begin(), moved.end(), [](const ns::Value& q) { return ns::stringForKey(q, "Code") == "AUTD"; }));
    EXPECT_TRUE(std::any_of(
        moved.begin(), moved.end(), [](const ns::Value& q) { return ns::stringForKey(q, "Code") == "EURUSD"; }));
    EXPECT_EQ(ns::stringForKey(market.quotes("SGE")[0], "Last"), before);
    EXPECT_EQ(market.timeShare("SGE", "AUTD").size(), 600u);

    // A load run's market trades round the clock: the same hour pushes every
    // instrument.
    fakes::FakeMarketSimulation allDay(1, true);
    clock.clock().advance(1);
    std::size_t instruments = 0;
    for (const std::string& excode : fakes::FakeMarketSimulation::excodes())
        instruments += allDay.quotes(excode).size();
    EXPECT_EQ(allDay.tick().size(), instruments);
}

}  // namespace
