// The detail screen's K-line bars per period: a reply is filed under the
// period it answers, only when that period was asked for, and an empty
// reply marks the period for a later load.
#include "quotes/KLinePeriodStore.h"

#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

AFKLineBars barsOf(int count)
{
    AFKLineBars bars;
    for (int i = 0; i < count; ++i)
        bars.push_back(AFKLineBar::ofPrice(450 + i, 1'700'000'000 + 60LL * i));
    return bars;
}

TEST(KLinePeriodStoreTest, RepliesAreFiledUnderThePeriodTheyAnswer)
{
    // Steps: "ask P" starts a load, "reply P N" answers with N bars,
    // "clear" forgets everything. After the steps: the bars each period
    // holds (-1: none), and whether "day" is loading or wants a reload.
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        int day;
        int min5;
        bool dayLoading;
        bool dayReload;
    } cases[] = {
        { "one load", { "ask day", "reply day 3" }, 3, -1, false, false },
        { "not asked", { "reply day 3" }, -1, -1, false, false },
        { "asked, no reply yet", { "ask day" }, -1, -1, true, false },
        { "period switched meanwhile", { "ask day", "ask min5", "reply min5 2", "reply day 4" }, 4, 2, false, false },
        { "late reply of the other period", { "ask day", "ask min5", "reply day 4", "reply min5 2" }, 4, 2, false,
            false },
        { "empty reply", { "ask day", "reply day 0" }, 0, -1, false, true },
        { "empty, then asked again", { "ask day", "reply day 0", "ask day" }, 0, -1, true, false },
        { "empty, then bars", { "ask day", "reply day 0", "ask day", "reply day 5" }, 5, -1, false, false },
        { "a second reply of one load", { "ask day", "reply day 3", "reply day 7" }, 3, -1, false, false },
        { "another instrument", { "ask day", "reply day 3", "ask min5", "clear", "reply min5 2" }, -1, -1, false,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KLinePeriodStore store;
        for (const std::string& step : c.steps) {
            char period[16] = {};
            int count = 0;
            if (std::sscanf(step.c_str(), "ask %15s", period) == 1)
                store.requested(period);
            else if (std::sscanf(step.c_str(), "reply %15s %d", period, &count) == 2)
                store.file(period, barsOf(count));
            else
                store.clear();
        }
        auto size = [&](const char* period) {
            auto bars = store.bars(period);
            return bars ? int(bars->size()) : -1;
        };
        EXPECT_EQ(size("day"), c.day);
        EXPECT_EQ(size("min5"), c.min5);
        EXPECT_EQ(store.isLoading("day"), c.dayLoading);
        EXPECT_EQ(store.needsReload("day"), c.dayReload);
    }
}

}  // namespace
