// The date picker's wheels: each goes round on its own, the day stays
// inside its month, and a tap above or below the middle row turns the
// wheel under the finger; a drag turns the wheel it began on, against the
// finger.
#include "platform/uikit/DatePicker.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

namespace {

std::string shown(const ui::DatePicker& picker)
{
    return ns::DateFormatter::format(picker.date(), "yyyy-MM-dd HH:mm", "UTC");
}

ns::Date utc(const char* text) { return *ns::DateFormatter("yyyy-MM-dd HH:mm", "UTC").dateFromString(text); }

// A picker shown in a window, 100 points from its top.
std::pair<std::shared_ptr<ui::Window>, std::shared_ptr<ui::DatePicker>> shownPicker()
{
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    auto picker = std::make_shared<ui::DatePicker>(ui::Rect(0, 100, 320, 216));
    window->addSubview(picker);
    window->makeKeyAndVisible();
    return { window, picker };
}

}  // namespace

TEST(DatePickerTest, WheelsGoRoundOnTheirOwnAndTheDayStaysInItsMonth)
{
    testsupport::ScopedTimeZone zone("UTC");
    struct Case {
        const char* from;
        ui::DatePicker::Wheel wheel;
        int steps;
        const char* to;
    } cases[] = {
        { "2027-01-01 09:30", ui::DatePicker::Month, -1, "2027-12-01 09:30" },
        { "2027-01-01 09:30", ui::DatePicker::Day, -1, "2027-01-31 09:30" },
        { "2027-03-31 09:30", ui::DatePicker::Month, -1, "2027-02-28 09:30" },
        { "2028-03-31 09:30", ui::DatePicker::Month, -1, "2028-02-29 09:30" },
        { "2028-02-29 09:30", ui::DatePicker::Year, 1, "2029-02-28 09:30" },
        { "2026-12-31 23:59", ui::DatePicker::Day, 1, "2026-12-01 23:59" },
        { "2026-10-12 00:00", ui::DatePicker::Month, 14, "2026-12-12 00:00" },
    };
    auto picker = std::make_shared<ui::DatePicker>(ui::Rect(0, 0, 320, 216));
    int changes = 0;
    picker->addAction([&] { ++changes; }, ui::Control::ValueChanged);
    for (const auto& c : cases) {
        picker->setDate(utc(c.from));
        picker->turn(c.wheel, c.steps);
        EXPECT_EQ(shown(*picker), c.to) << c.from << " wheel " << c.wheel << " by " << c.steps;
    }
    EXPECT_EQ(changes, 7);
}

TEST(DatePickerTest, ATapAboveOrBelowTheMiddleTurnsTheWheelUnderTheFinger)
{
    testsupport::ScopedTimeZone zone("UTC");
    ns::ScopedVirtualClock clock;
    auto [window, picker] = shownPicker();
    picker->setDate(utc("2026-12-12 10:00"));
    ui::testing::tap(*window, { 53, 110 });   // the year above
    ui::testing::tap(*window, { 160, 300 });  // the month below
    ui::testing::tap(*window, { 266, 208 });  // the day in the middle: nothing
    EXPECT_EQ(shown(*picker), "2025-01-12 10:00");
}

// A finger drawn along a wheel turns it the way the finger goes, as the
// desktop's mouse wheel does (a short drag): down brings the earlier
// values into the middle, whatever row the finger is lifted in.
TEST(DatePickerTest, ADragTurnsTheWheelItBeganOnTheWayTheFingerGoes)
{
    testsupport::ScopedTimeZone zone("UTC");
    ns::ScopedVirtualClock clock;
    auto [window, picker] = shownPicker();
    struct Case {
        ui::Point from, to;
        const char* shown;
    } cases[] = {
        { { 266, 208 }, { 266, 248 }, "2026-12-11 10:00" },  // down from the middle into the row below
        { { 266, 300 }, { 266, 312 }, "2026-12-11 10:00" },  // down inside the row below
        { { 266, 208 }, { 266, 168 }, "2026-12-13 10:00" },  // up into the row above
        { { 160, 110 }, { 160, 300 }, "2026-09-12 10:00" },  // down across the picker: back one step a row
        { { 53, 208 }, { 266, 168 }, "2027-12-12 10:00" },   // the wheel it began on, not where it ends
        { { 266, 300 }, { 266, 304 }, "2026-12-13 10:00" },  // a finger that barely moved taps
    };
    for (const auto& c : cases) {
        picker->setDate(utc("2026-12-12 10:00"));
        ui::testing::drag(*window, c.from, c.to, 4);
        EXPECT_EQ(shown(*picker), c.shown) << "from " << c.from.x << "," << c.from.y << " to " << c.to.x << ","
                                           << c.to.y;
    }
}
