/*
 * Checks dates written and read by pattern, zone and locale, and the calendar arithmetic beneath.
 * Most cases start from one fixed instant, kLeapDay, with the zone named, so the results do not
 * depend on the machine's own zone or on when the tests run. Where the default zone or the present
 * time is the subject, a scoped zone or a virtual clock pins it instead.
 */
#include "platform/foundation/DateFormatter.h"

#include "platform/foundation/Clock.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// 2024-02-29 15:30:05 UTC, a Thursday; 23:30:05 in Shanghai.
const ns::Date kLeapDay(1709220605.0);

}  // namespace

TEST(DateFormatter, PatternsInPinnedZones)
{
    struct Case {
        const char* pattern;
        const char* zone;
        const char* want;
    };
    // One instant throughout, so only pattern and zone change the text. Shanghai is eight hours
    // ahead, turning 15:30 into 23:30 on the same day; New York is five behind at 10:30, still
    // Thursday.
    const Case cases[] = {
        { "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", "2024-02-29 23:30:05" },
        { "yyyy-MM-dd HH:mm:ss", "UTC", "2024-02-29 15:30:05" },
        { "hh:mm:ss", "UTC", "03:30:05" },  // 12-hour clock, no marker
        { "HH:mm", "Asia/Shanghai", "23:30" },
        { "yyyy-MM-dd", "Asia/Shanghai", "2024-02-29" },
        { "yyyy-MM-dd HH:mm", "UTC", "2024-02-29 15:30" },
        { "ddHHmm", "Asia/Shanghai", "292330" },
        { "MM-dd HH:mm", "GMT+0", "02-29 15:30" },
        { "d LL yyyy HH:mm:ss Z", "Asia/Shanghai", "29 02 2024 23:30:05 +0800" },
        { "EEE, d MMM yyyy", "America/New_York", "Thu, 29 Feb 2024" },
    };
    for (const Case& c : cases) {
        ns::DateFormatter f(c.pattern, c.zone);
        EXPECT_EQ(f.stringFromDate(kLeapDay), c.want) << c.pattern << " in " << c.zone;
    }
    EXPECT_EQ(ns::DateFormatter::format(ns::Date(0), "yyyy-MM-dd HH:mm", "UTC"), "1970-01-01 00:00");
}

TEST(DateFormatter, LocaleAndZoneSettings)
{
    ns::DateFormatter f("EEEE", "Asia/Shanghai");
    EXPECT_EQ(f.locale(), "en_US_POSIX");
    EXPECT_EQ(f.stringFromDate(kLeapDay), "Thursday");
    f.setLocale("zh_CN");
    EXPECT_EQ(f.stringFromDate(kLeapDay), "星期四");

    // A zone that is not known is refused and the earlier one stays in force.
    EXPECT_FALSE(f.setTimeZone("Nowhere/Special"));
    EXPECT_EQ(f.timeZone(), "Asia/Shanghai");
    f.setDateFormat("HH:mm");
    // The offset is -19800 seconds, five and a half hours behind, so 15:30 UTC becomes 10:00.
    f.setTimeZoneSecondsFromGMT(-(5 * 3600 + 30 * 60));
    EXPECT_EQ(f.stringFromDate(kLeapDay), "10:00");
}

TEST(DateFormatter, DefaultZoneFollowsTZ)
{
    // Made before either zone is set and used under both: the default zone has to be looked up at
    // each use, as one fixed at construction could not give both results.
    ns::DateFormatter f("yyyy-MM-dd HH:mm");
    {
        testsupport::ScopedTimeZone tz("Asia/Shanghai");
        EXPECT_EQ(f.stringFromDate(kLeapDay), "2024-02-29 23:30");
        EXPECT_EQ(ns::localTimeZoneIdentifier(), "Asia/Shanghai");
    }
    {
        testsupport::ScopedTimeZone tz("UTC");
        EXPECT_EQ(f.stringFromDate(kLeapDay), "2024-02-29 15:30");
    }
}

TEST(DateFormatter, ParsesRfc822StyleDate)
{
    // The stringToDate recipe: "Tue, 02 Jun 2015 08:30:00 +0800" with its
    // month replaced and the weekday dropped.
    ns::DateFormatter parser("d LL yyyy HH:mm:ss Z", "Asia/Shanghai");
    // 08:30 at +0800 is 00:30 UTC, which is 1433205000.
    auto date = parser.dateFromString("02 06 2015 08:30:00 +0800");
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->timeIntervalSince1970(), 1433205000.0);
    EXPECT_EQ(ns::DateFormatter::format(*date, "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai"), "2015-06-02 08:30:00");
    // The zone in the text wins over the formatter's zone.
    ns::DateFormatter utcParser("d LL yyyy HH:mm:ss Z", "UTC");
    // The same instant written in UTC; a single "d" takes the day with or without its leading
    // zero.
    EXPECT_EQ(utcParser.dateFromString("2 06 2015 00:30:00 +0000")->timeIntervalSince1970(), 1433205000.0);

    EXPECT_EQ(parser.dateFromString("garbage"), std::nullopt);
    EXPECT_EQ(parser.dateFromString(""), std::nullopt);
    // ICU (which the platform's formatter is built on too) reads a month name
    // where "LL" asks for a number.
    EXPECT_EQ(parser.dateFromString("02 Jun 2015 08:30:00 +0800"), date);
    // The text must match the pattern to its end: missing seconds fail, and so does anything left
    // over after the zone.
    EXPECT_EQ(parser.dateFromString("02 06 2015 08:30 +0800"), std::nullopt);
    EXPECT_EQ(parser.dateFromString("02 06 2015 08:30:00 +0800 trailing"), std::nullopt);
    EXPECT_EQ(parser.dateFromString("45 13 2015 08:30:00 +0800"), std::nullopt);  // strict
    parser.setLenient(true);
    // Lenient parsing accepts day 45 of month 13. The test asks only that some date comes back,
    // not which.
    EXPECT_NE(parser.dateFromString("45 13 2015 08:30:00 +0800"), std::nullopt);
}

TEST(Date, ComponentsInZones)
{
    // The quarter second shows that the fraction is kept apart from the whole seconds, which stay
    // at 5.
    const ns::DateComponents sh = kLeapDay.addingTimeInterval(0.25).components("Asia/Shanghai");
    EXPECT_EQ(sh.year, 2024);
    EXPECT_EQ(sh.month, 2);
    EXPECT_EQ(sh.day, 29);
    EXPECT_EQ(sh.hour, 23);
    EXPECT_EQ(sh.minute, 30);
    EXPECT_EQ(sh.second, 5);
    EXPECT_EQ(sh.weekday, 5);  // Thursday; Sunday is 1
    EXPECT_DOUBLE_EQ(sh.fraction, 0.25);

    const ns::DateComponents ny = kLeapDay.components("America/New_York");
    EXPECT_EQ(ny.hour, 10);
    EXPECT_EQ(ny.day, 29);

    auto back = ns::Date::fromComponents(sh, "Asia/Shanghai");
    ASSERT_TRUE(back.has_value());
    // The components were taken a quarter second after kLeapDay, yet the result equals it, so the
    // fraction makes no difference here.
    EXPECT_EQ(*back, kLeapDay);
    // Out-of-range fields roll over.
    auto rolled = ns::Date::fromComponents({ 2023, 13, 1, 0, 0, 0 }, "UTC");
    ASSERT_TRUE(rolled.has_value());
    // Month 13 of 2023 is January 2024.
    EXPECT_EQ(rolled->components("UTC").year, 2024);
    EXPECT_EQ(ns::Date::fromComponents(sh, "Nowhere/Special"), std::nullopt);

    EXPECT_EQ(ns::secondsFromGMT("Asia/Shanghai", kLeapDay), 8 * 3600);
    // The offset depends on the date asked about: this one is in July 2024, when New York is four
    // hours behind, not the five of kLeapDay.
    EXPECT_EQ(ns::secondsFromGMT("America/New_York", ns::Date(1720000000)), -4 * 3600);  // summer time
    // The reference date is the start of 2001 in UTC, 978307200 seconds after 1970.
    EXPECT_EQ(ns::Date::fromTimeIntervalSinceReferenceDate(0).timeIntervalSince1970(), 978307200.0);
}

TEST(Date, NowReadsTheInstalledClock)
{
    ns::ScopedVirtualClock clock(1433205000.0);
    EXPECT_EQ(ns::Date::now().timeIntervalSince1970(), 1433205000.0);
    clock.clock().advance(90);
    EXPECT_EQ(ns::Date::now().timeIntervalSince1970(), 1433205090.0);
    // The clock now stands at 1433205090, so a date ten seconds ahead gives a positive interval.
    EXPECT_EQ(ns::Date(1433205100.0).timeIntervalSinceNow(), 10.0);
}
