// The expiry marks at fixed local times in whole-hour and half-hour zones,
// around midnight, and how the submit check treats a mark's instant.
#include "trading/binaryoption/M2005ExpiryMarks.h"

#include "platform/foundation/DateFormatter.h"
#include "tests/support/ScopedTimeZone.h"
#include "trading/binaryoption/M2005MainView.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// The text is read as a wall-clock time in the zone in force at the call, so a ScopedTimeZone has
// to be set up first. Text that does not parse records a failure and gives 0, and the test goes on
// with that.
long long localEpoch(const char* text)
{
    auto date = ns::DateFormatter("yyyy-MM-dd HH:mm:ss").dateFromString(text);
    EXPECT_TRUE(date) << text;
    return date ? static_cast<long long>(date->timeIntervalSince1970()) : 0;
}

Strings texts(const std::vector<M2005ExpiryMarks::Mark>& marks)
{
    Strings out;
    for (const auto& mark : marks)
        out.push_back(mark.text);
    return out;
}

TEST(M2005ExpiryMarks, QuarterHoursUpToTheHourMoreThanOneHourAhead)
{
    // The list ends at the first whole UTC hour more than one hour ahead. In Kathmandu (UTC+5:45)
    // 10:07:30 is 04:22:30 UTC; an hour on is 05:22:30, so the end is 06:00 UTC, 11:45 local.
    // Exactly 10:00:00 in Shanghai ends at 12:00, as 11:00 is not more than an hour away.
    const struct {
        const char* zone;
        const char* now;
        Strings marks;
    } cases[] = {
        { "Asia/Shanghai", "2026-12-14 10:07:30",
            { "10:15", "10:30", "10:45", "11:00", "11:15", "11:30", "11:45", "12:00" } },
        { "Asia/Shanghai", "2026-12-14 10:59:59", { "11:00", "11:15", "11:30", "11:45", "12:00" } },
        { "Asia/Shanghai", "2026-12-14 10:00:00",
            { "10:15", "10:30", "10:45", "11:00", "11:15", "11:30", "11:45", "12:00" } },
        { "Asia/Shanghai", "2026-12-14 10:00:01",
            { "10:15", "10:30", "10:45", "11:00", "11:15", "11:30", "11:45", "12:00" } },
        // Whole UTC hours fall on local half hours here.
        { "Asia/Kolkata", "2026-12-14 10:07:30", { "10:15", "10:30", "10:45", "11:00", "11:15", "11:30" } },
        { "Asia/Kathmandu", "2026-12-14 10:07:30", { "10:15", "10:30", "10:45", "11:00", "11:15", "11:30", "11:45" } },
        { "Asia/Shanghai", "2026-12-14 23:50:00", { "00:00", "00:15", "00:30", "00:45", "01:00" } },
    };
    for (const auto& c : cases) {
        // Set before localEpoch and marksAt, since both depend on the zone, and gone at the end of
        // each case.
        testsupport::ScopedTimeZone zone(c.zone);
        long long now = localEpoch(c.now);
        auto marks = M2005ExpiryMarks::marksAt(now);
        EXPECT_EQ(texts(marks), c.marks) << c.zone << " " << c.now;
        // The texts alone would not show a wrong day, so the instants are checked too: later than
        // now, on a multiple of the step, and one step apart across midnight.
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_GT(marks[i].epoch, now);
            EXPECT_EQ(marks[i].epoch % M2005ExpiryMarks::kStep, 0);
            if (i > 0) {
                EXPECT_EQ(marks[i].epoch - marks[i - 1].epoch, M2005ExpiryMarks::kStep);
            }
        }
    }
}

TEST(M2005ExpiryMarks, TheSubmitCheckUsesTheMarksInstant)
{
    testsupport::ScopedTimeZone zone("Asia/Shanghai");
    // 11:00 is one second away at 10:59:59.
    long long now = localEpoch("2026-12-14 10:59:59");
    auto marks = M2005ExpiryMarks::marksAt(now);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(M2005MainView::submitRefusal("25", marks.front().epoch, now, 100), M2005MainView::kClosedPeriod);
    // 11:15 is 901 seconds away, past the five minutes the check asks for.
    EXPECT_EQ(M2005MainView::submitRefusal("25", marks[1].epoch, now, 100), std::nullopt) << "11:15";

    // Late in the evening a mark after midnight is the next day's.
    now = localEpoch("2026-12-14 23:50:00");
    marks = M2005ExpiryMarks::marksAt(now);
    ASSERT_EQ(marks[2].text, "00:30");
    // From 23:50 to 00:30 is 40 minutes. Had the mark kept the old date, it would lie in the past
    // and be refused.
    EXPECT_EQ(marks[2].epoch - now, 40 * 60);
    EXPECT_EQ(M2005MainView::submitRefusal("25", marks[2].epoch, now, 100), std::nullopt);

    // Exactly five minutes away is refused, one second more is taken.
    EXPECT_EQ(M2005MainView::submitRefusal("25", now + 300, now, 100), M2005MainView::kClosedPeriod);
    EXPECT_EQ(M2005MainView::submitRefusal("25", now + 301, now, 100), std::nullopt);
}

}  // namespace
