// Calendar arithmetic, colours from text and names, colour arithmetic, frame
// accessors and moving list elements.
#include "platform/foundation/Clock.h"
#include "platform/uikit/Label.h"
#include "tests/support/ScopedTimeZone.h"
#include "ui/ArrayConvenience.h"
#include "ui/DateConvenience.h"
#include "ui/ExpandedColor.h"
#include "ui/ViewConvenience.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace ui;

namespace {

// Checks the calendar, colour, view-frame and list helpers, mostly through tables of inputs and
// expected results. The calendar tests set a time zone for their scope, build dates from wall time
// and compare them as text, so expectations read as local times. Where a helper asks for the
// current date, a virtual clock supplies it. Colour parsing returns an optional, so those loops
// first assert that a value is present exactly when expected and only then dereference it.
ns::Date local(int y, int mo, int d, int h = 0, int mi = 0)
{
    ns::DateComponents c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    return *ns::Date::fromComponents(c);
}

// The reverse of local() as long as the same time zone is in force for both, since the fields are
// read in the current zone. Seconds are dropped. Sixteen characters and the terminator fit the
// buffer for four-digit years.
std::string text(const ns::Date& date)
{
    auto c = date.components();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour, c.minute);
    return buffer;
}

}  // namespace

TEST(DateConvenience, CalendarArithmeticAcrossMonthEndsLeapYearsAndZones)
{
    // This zone changes to summer time on 2024-03-10, which the 23-hour day and the skipped hour
    // below depend on.
    testsupport::ScopedTimeZone zone("America/New_York");
    // Days in month.
    struct { int year, month, days; } lengths[] = {
        { 2024, 2, 29 }, { 2023, 2, 28 }, { 2000, 2, 29 }, { 1900, 2, 28 }, { 2024, 4, 30 }, { 2024, 12, 31 },
    };
    // The century years separate the leap rules: 2000 divides by 400 and has 29 days in February,
    // 1900 does not and has 28.
    for (auto& l : lengths)
        EXPECT_EQ(DateConvenience::numDaysInMonth(local(l.year, l.month, 15)), l.days) << l.year << "-" << l.month;

    // First weekday, Monday = 1: February 2021 starts on a Monday, August
    // 2021 on a Sunday, December 2026 on a Tuesday.
    EXPECT_EQ(DateConvenience::firstWeekDayInMonth(local(2021, 2, 20)), 1);
    // The date passed is the 31st, a Tuesday, yet the answer is 7 for Sunday the 1st: only the
    // month of the argument counts, and Sunday is 7 rather than 0.
    EXPECT_EQ(DateConvenience::firstWeekDayInMonth(local(2021, 8, 31)), 7);
    EXPECT_EQ(DateConvenience::firstWeekDayInMonth(local(2026, 12, 12)), 2);

    // Month additions clamp the day; day additions keep the wall time
    // across the change to summer time (2024-03-10 here).
    struct { ns::Date from; int months, days, hours; const char* expected; } offsets[] = {
        { local(2024, 1, 31, 9, 30), 1, 0, 0, "2024-02-29 09:30" },
        { local(2023, 1, 31), 1, 0, 0, "2023-02-28 00:00" },
        { local(2024, 1, 15), -1, 0, 0, "2023-12-15 00:00" },
        { local(2024, 3, 31), -13, 0, 0, "2023-02-28 00:00" },
        { local(2024, 3, 9, 12), 0, 1, 0, "2024-03-10 12:00" },
        { local(2024, 12, 31, 23), 0, 1, 0, "2025-01-01 23:00" },
        { local(2024, 3, 10, 1), 0, 0, 1, "2024-03-10 03:00" },
    };
    for (auto& o : offsets) {
        // Months are applied first, then days, then hours. Hours are elapsed time, unlike days:
        // one hour after 01:00 on 2024-03-10 is 03:00, because 02:00 does not exist that day.
        ns::Date d = DateConvenience::offsetHours(
            DateConvenience::offsetDay(DateConvenience::offsetMonth(o.from, o.months), o.days), o.hours);
        EXPECT_EQ(text(d), o.expected) << text(o.from);
    }
    // The two noons are only 23 hours apart, so adding 24 * 3600 seconds for a day would have
    // given 13:00 in the table above.
    EXPECT_EQ(local(2024, 3, 10, 12).timeIntervalSince(local(2024, 3, 9, 12)), 23 * 3600);
    EXPECT_EQ(text(DateConvenience::dateStartOfDay(local(2024, 5, 6, 17, 45))), "2024-05-06 00:00");

    // The same instant is another day in another zone.
    ns::Date instant(1709236800);  // 2024-02-29 20:00 UTC
    EXPECT_EQ(DateConvenience::day(instant), 29);
    // Replaces the zone while the first one is still in scope. 20:00 UTC is 15:00 on 29 February
    // in New York but 04:00 on 1 March in Shanghai.
    testsupport::ScopedTimeZone shanghai("Asia/Shanghai");
    EXPECT_EQ(DateConvenience::month(instant), 3);
    EXPECT_EQ(DateConvenience::day(instant), 1);
}

TEST(DateConvenience, WeeksRunFromMondayToSunday)
{
    testsupport::ScopedTimeZone zone("Asia/Shanghai");
    struct { ns::Date today; const char* start; const char* end; } cases[] = {
        { local(2026, 12, 12, 15), "2026-12-07 00:00", "2026-12-13 00:00" },  // a Saturday
        { local(2026, 12, 13, 23), "2026-12-07 00:00", "2026-12-13 00:00" },  // Sunday
        { local(2026, 12, 14, 0, 5), "2026-12-14 00:00", "2026-12-20 00:00" },  // Monday
    };
    for (auto& c : cases) {
        // The week functions take no date and work from the current time, so each case sets its
        // own clock. The end of the week is Sunday at 00:00, not its last moment: at 23:00 on
        // Sunday the 13th the answer is still the 13th at 00:00.
        ns::ScopedVirtualClock clock(c.today.timeIntervalSince1970());
        EXPECT_EQ(text(DateConvenience::dateStartOfWeek()), c.start);
        EXPECT_EQ(text(DateConvenience::dateEndOfWeek()), c.end);
    }
}

TEST(ExpandedColor, HexTextForms)
{
    struct { const char* text; std::optional<std::uint32_t> hex; } cases[] = {
        { "0x383838", 0x383838 }, { "383838", 0x383838 }, { "0X006DBC", 0x006dbc }, { "aaaaaa", 0xaaaaaa },
        { "0xfff", 0x000fff },  // a short value is not expanded
        { "12zz", 0x12 }, { "ff0000 trailing", 0xff0000 },
        { "0x", 0 },  // the 0 is read, the x stops it
        { "123456789abc", 0xffffff },  // too long: saturates, no overflow
        { "", std::nullopt }, { "zz", std::nullopt }, { "#ff0000", std::nullopt }, { " 0x12", std::nullopt },
    };
    // Digits are read up to the first character that is not one, so 12zz gives 0x12. Text that
    // does not start with a digit, including a leading space or #, gives no colour.
    for (auto& c : cases) {
        auto color = ExpandedColor::withHexString(c.text);
        ASSERT_EQ(color.has_value(), c.hex.has_value()) << c.text;
        if (c.hex) {
            EXPECT_EQ(color->rgbHex(), *c.hex) << c.text;
        }
    }
    // The value is 0x000fff, not a doubled ffffff: red is 0x00, green 0x0f or 15 of 255, and blue
    // 0xff.
    auto fff = *ExpandedColor::withHexString("0xfff");
    EXPECT_DOUBLE_EQ(fff.red(), 0);
    EXPECT_DOUBLE_EQ(fff.green(), 15 / 255.0);
    EXPECT_DOUBLE_EQ(fff.blue(), 1);
    EXPECT_DOUBLE_EQ(fff.alpha(), 1);
    EXPECT_EQ(ExpandedColor::withRGBHex(0x006dbc).hexStringFromColor(), "006DBC");
}

TEST(ExpandedColor, NamesComeFromTheLowerCaseTableAndAreRemembered)
{
    std::string_view table = ExpandedColor::kColorNameTable;
    EXPECT_TRUE(table.starts_with(",aliceblue#f0f8ff"));
    EXPECT_TRUE(table.ends_with(",yellowgreen#9acd32"));
    // Each entry has one #, between its name and its value, so counting them counts the names.
    EXPECT_EQ(std::count(table.begin(), table.end(), '#'), 147);
    struct { const char* name; std::optional<std::uint32_t> hex; } cases[] = {
        { "red", 0xff0000 }, { "black", 0x000000 }, { "white", 0xffffff }, { "gray", 0x808080 },
        { "grey", 0x808080 }, { "aqua", 0x00ffff }, { "cyan", 0x00ffff }, { "fuchsia", 0xff00ff },
        { "magenta", 0xff00ff }, { "yellowgreen", 0x9acd32 },
        { "Red", std::nullopt }, { "re", std::nullopt }, { "", std::nullopt }, { "red#ff0000,", std::nullopt },
    };
    // A name must match a whole entry: a prefix such as "re" and a piece of table text such as
    // "red#ff0000," both miss.
    for (auto& c : cases) {
        auto color = ExpandedColor::withName(c.name);
        ASSERT_EQ(color.has_value(), c.hex.has_value()) << c.name;
        if (c.hex) {
            EXPECT_EQ(color->rgbHex(), *c.hex) << c.name;
        }
        // Cached answers, hit or miss, are the same.
        EXPECT_EQ(ExpandedColor::withName(c.name), color) << c.name;
    }
    // Concurrent first look-ups agree.
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<std::optional<ExpandedColor>> found(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&found, i] { found[i] = ExpandedColor::withName("teal"); });
    // Joining before the results are read makes every thread's write visible here.
    for (auto& t : threads)
        t.join();
    for (auto& f : found)
        EXPECT_EQ(f->rgbHex(), 0x008080u);
}

TEST(ExpandedColor, TextRoundTripComponentsAndArithmetic)
{
    struct { const char* text; std::optional<std::string> back; } strings[] = {
        { "{0.5, 1}", "{0.500, 1.000}" },
        { "{0.1,0.2, 0.3 ,1}", "{0.100, 0.200, 0.300, 1.000}" },
        { "{0.5, 0.5, 0.5}", std::nullopt }, { "{1}", std::nullopt }, { "{0.5, 1", std::nullopt },
        { "{0.5, 1} x", std::nullopt }, { "{0.5; 1}", std::nullopt }, { "{a, 1}", std::nullopt },
        { "{1, 2, 3, 4, 5}", std::nullopt }, { "", std::nullopt },
    };
    // Two numbers are grey and alpha, four are red, green, blue and alpha; one, three or five are
    // refused. Spaces around a number are accepted, but a missing brace or anything after the
    // closing one is not.
    for (auto& s : strings) {
        auto color = ExpandedColor::withString(s.text);
        ASSERT_EQ(color.has_value(), s.back.has_value()) << s.text;
        if (color) {
            EXPECT_EQ(color->stringFromColor(), s.back) << s.text;
        }
    }
    auto grey = *ExpandedColor::withString("{0.5, 1}");
    EXPECT_EQ(grey.colorSpaceModel(), ExpandedColor::Model::Monochrome);
    EXPECT_EQ(grey.colorSpaceString(), "kCGColorSpaceModelMonochrome");
    EXPECT_EQ(ExpandedColor::colorSpaceString(42), "Not a valid color space");
    // Starting values outside the component range show whether getRed really wrote them. Null
    // pointers skip the components that are not wanted.
    double r = -1, a = -1;
    EXPECT_TRUE(grey.getRed(&r, nullptr, nullptr, &a));
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(grey.blue(), 0.5);

    // Components above 1 pack as 255; rounding to the nearest step.
    EXPECT_EQ(ExpandedColor::withRed(1.7, 0.5, -0.2).rgbHex(), 0xff8000u);

    auto base = ExpandedColor::withRed(0.2, 0.4, 0.6, 0.5);
    // An ASSERT inside the lambda leaves only the lambda, so the later colour checks still run.
    // The tolerance is there because decimals such as 0.1 have no exact binary form.
    auto near = [](const std::optional<ExpandedColor>& c, std::vector<double> expected) {
        ASSERT_TRUE(c.has_value());
        auto got = *c->arrayFromRGBAComponents();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
    };
    // Results are held to 0 through 1: green 0.4 * 3 = 1.2 becomes 1, and alpha 0.5 * 4 = 2
    // becomes 1.
    near(base.colorByMultiplyingBy(2, 3, 0.5, 4), { 0.4, 1, 0.3, 1 });
    near(base.colorByAdding(0.9, -0.5, 0.1, 0.1), { 1, 0, 0.7, 0.6 });
    // Lightening takes the larger of each pair of components and darkening the smaller, so neither
    // blends the two colours.
    near(base.colorByLighteningTo(0.3, 0.3, 0.3, 0.3), { 0.3, 0.4, 0.6, 0.5 });
    near(base.colorByDarkeningTo(0.3, 0.3, 0.3, 0.3), { 0.2, 0.3, 0.3, 0.3 });
    // The forms with a single number leave alpha at 0.5, while the four-number forms change it
    // too.
    near(base.colorByMultiplyingBy(2), { 0.4, 0.8, 1, 0.5 });
    near(base.colorByAdding(0.1), { 0.3, 0.5, 0.7, 0.5 });
    near(base.colorByLighteningTo(0.5), { 0.5, 0.5, 0.6, 0.5 });
    near(base.colorByDarkeningTo(0.3), { 0.2, 0.3, 0.3, 0.5 });
    near(base.colorByMultiplyingByColor(grey), { 0.1, 0.2, 0.3, 0.5 });
    // The weights add up to 1, so the level stays in range: 0.04252 + 0.28608 + 0.04332 = 0.37192
    // in all three components, with alpha kept.
    near(base.colorByLuminanceMapping(), { 0.2 * 0.2126 + 0.4 * 0.7152 + 0.6 * 0.0722,
                                           0.2 * 0.2126 + 0.4 * 0.7152 + 0.6 * 0.0722,
                                           0.2 * 0.2126 + 0.4 * 0.7152 + 0.6 * 0.0722, 0.5 });

    // A colour without RGB components gives nothing.
    ExpandedColor cmyk(ExpandedColor::Model::CMYK, { 0, 1, 1, 0, 1 });
    EXPECT_FALSE(cmyk.canProvideRGBComponents());
    EXPECT_FALSE(cmyk.getRed(&r, nullptr, nullptr, nullptr));
    // The 0 is the same value as black, so a caller has to ask canProvideRGBComponents() to tell
    // the two apart.
    EXPECT_EQ(cmyk.rgbHex(), 0u);
    EXPECT_FALSE(cmyk.stringFromColor());
    EXPECT_FALSE(cmyk.colorByAdding(0.1));
    EXPECT_FALSE(base.colorByAddingColor(cmyk));
    EXPECT_FALSE(cmyk.arrayFromRGBAComponents());

    auto random = ExpandedColor::randomColor().arrayFromRGBAComponents();
    ASSERT_TRUE(random);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE((*random)[i] >= 0 && (*random)[i] < 1) << i;
    EXPECT_EQ((*random)[3], 1);
}

TEST(ViewConvenience, FrameAccessorsKeepTheOtherFields)
{
    View view(Rect { 10, 20, 100, 50 });
    // Setting the right or bottom edge moves the view and keeps its size: x becomes 300 - 100 =
    // 200, and below, y becomes 100 - 50 = 50.
    ViewConvenience::setFrameRight(view, 300);
    EXPECT_EQ(view.frame(), Rect(200, 20, 100, 50));
    ViewConvenience::setFrameBottom(view, 100);
    EXPECT_EQ(view.frame(), Rect(200, 50, 100, 50));
    ViewConvenience::setFrameWidth(view, 40);
    ViewConvenience::setFrameY(view, 5);
    EXPECT_EQ(view.frame(), Rect(200, 5, 40, 50));
    EXPECT_EQ(ViewConvenience::frameRight(view), 240);
    EXPECT_EQ(ViewConvenience::frameBottom(view), 55);

    auto parent = std::make_shared<View>();
    auto label = std::make_shared<Label>();
    parent->addSubview(label);
    EXPECT_TRUE(ViewConvenience::containsSubView(*parent, *label));
    EXPECT_FALSE(ViewConvenience::containsSubView(*parent, view));
    EXPECT_TRUE(ViewConvenience::containsSubViewOfClassType(*parent, typeid(Label)));
    // The exact type is compared, and the parent, itself a View, is not counted among its
    // subviews.
    EXPECT_FALSE(ViewConvenience::containsSubViewOfClassType(*parent, typeid(View)));  // not a subclass
}

TEST(ArrayConvenience, MoveObjectFromIndex)
{
    struct { std::size_t from, to; std::vector<int> expected; } cases[] = {
        { 0, 6, { 1, 2, 3, 4, 5, 6, 0 } },  // Sunday behind Saturday
        { 6, 0, { 6, 0, 1, 2, 3, 4, 5 } },
        { 2, 2, { 0, 1, 2, 3, 4, 5, 6 } },
        { 1, 99, { 0, 2, 3, 4, 5, 6, 1 } },
        { 9, 0, { 0, 1, 2, 3, 4, 5, 6 } },  // out of range: nothing
    };
    for (auto& c : cases) {
        std::vector<int> list { 0, 1, 2, 3, 4, 5, 6 };
        // The element is taken out first, and the target index refers to the shortened list:
        // moving 0 to 6 appends to the remaining six. A target beyond the end, such as 99, also
        // appends, whereas a source beyond the end changes nothing.
        moveObjectFromIndex(list, c.from, c.to);
        EXPECT_EQ(list, c.expected) << c.from << " -> " << c.to;
    }
}
