// The month calendar: rows and heights, the drawn colours of today, the
// selection and the marks, taps on days, arrows and the title, and the
// slide between months, on a virtual clock in a fixed time zone.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScopedTimeZone.h"
#include "ui/DateConvenience.h"
#include "ui/MonthCalendarView.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ui;

namespace {

class Listener : public MonthCalendarViewDelegate {
public:
    std::vector<std::string> heard;
    void calendarViewSwitchedToMonth(MonthCalendarView&, int month, double height, bool animated) override
    {
        heard.push_back("month " + std::to_string(month) + " " + std::to_string(static_cast<int>(height))
            + (animated ? " animated" : ""));
    }
    void calendarViewDateSelected(MonthCalendarView&, const ns::Date& date) override
    {
        auto c = date.components();
        heard.push_back("selected " + std::to_string(c.year) + "-" + std::to_string(c.month) + "-"
            + std::to_string(c.day));
    }
};

ns::Date local(int y, int m, int d)
{
    ns::DateComponents c;
    c.year = y;
    c.month = m;
    c.day = d;
    return *ns::Date::fromComponents(c);
}

class MonthCalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calendar = MonthCalendarView::make();
        calendar->setDelegate(listener);
        window->addSubview(calendar);
        ns::RunLoop::main().advance(0.1);  // the first month appears
    }

    // The colour inside a cell, away from its number and mark.
    Color cellColour(int column, int row)
    {
        auto picture = ui::testing::render(*window);
        return picture->colorAt({ column * 46.0 + 5, 60 + row * 46.0 + 5 });
    }
    Color markColour(int column, int row)
    {
        auto picture = ui::testing::render(*window);
        return picture->colorAt({ column * 46.0 + 23, row * 46.0 + 98.5 });
    }
    void tapAt(double x, double y) { ui::testing::tap(*window, { x, y }); }

    testsupport::ScopedTimeZone zone { "Asia/Shanghai" };
    ns::ScopedVirtualClock clock { 1797048000.0 };  // Saturday 2026-12-12 12:00 in Shanghai
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<MonthCalendarView> calendar;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

const Color kDark = Color::fromRGB(0x383838);
const Color kBlue = Color::fromRGB(0x006dbc);
const Color kGrid = Color::fromRGB(0xf3f3f3);

}  // namespace

TEST_F(MonthCalendarTest, RowsAndHeightsFollowTheMonth)
{
    EXPECT_EQ(listener->heard, (std::vector<std::string> { "month 12 291" }));
    EXPECT_EQ(calendar->frame(), Rect(0, 0, 320, 291));
    EXPECT_EQ(calendar->labelCurrentMonth()->text(), "");  // set when drawn
    struct { int year, month, rows; double height; } months[] = {
        { 2021, 2, 4, 245 },  // 28 days from a Monday
        { 2026, 12, 5, 291 },
        { 2026, 8, 6, 337 },  // 31 days from a Saturday
        { 2026, 3, 6, 337 },  // 31 days from a Sunday
        { 2026, 11, 6, 337 }, // 30 days from a Sunday
    };
    for (auto& m : months) {
        calendar->setCurrentMonth(local(m.year, m.month, 15));
        EXPECT_EQ(calendar->numRows(), m.rows) << m.year << "-" << m.month;
        EXPECT_EQ(calendar->calendarHeight(), m.height) << m.year << "-" << m.month;
    }
}

TEST_F(MonthCalendarTest, TodaySelectionAndMarksAreDrawnInTheirColours)
{
    // December 2026 begins on a Tuesday: the 12th is row 1, column 5.
    EXPECT_EQ(cellColour(5, 1), kDark);
    EXPECT_EQ(cellColour(4, 1), kGrid);
    EXPECT_EQ(calendar->labelCurrentMonth()->text(), "十二月 2026");

    // Selected: blue; today stays dark beside it; selecting today makes it blue.
    tapAt(6 * 46 + 20, 60 + 46 + 20);  // the 13th, in the partly shown last column
    ASSERT_TRUE(calendar->selectedDate());
    EXPECT_EQ(DateConvenience::day(*calendar->selectedDate()), 13);
    EXPECT_EQ(cellColour(6, 1), kBlue);
    EXPECT_EQ(cellColour(5, 1), kDark);
    tapAt(5 * 46 + 20, 60 + 46 + 20);
    EXPECT_EQ(cellColour(5, 1), kBlue);
    EXPECT_EQ(listener->heard.back(), "selected 2026-12-12");

    // Marks: one colour per date; a date without a colour takes the default,
    // and a mark on a filled cell is white. Dates of another month mark the
    // same day numbers here.
    calendar->markDates({ 1, local(2027, 3, 8), 12, 22 }, { Color::red(), Color::green() });
    EXPECT_EQ(markColour(1, 0), Color::red());     // the 1st: Tuesday, row 0
    EXPECT_EQ(markColour(1, 1), Color::green());   // the 8th
    EXPECT_EQ(markColour(5, 1), Color::white());   // the 12th, selected
    EXPECT_EQ(markColour(1, 3), kDark);            // the 22nd, no colour given
    EXPECT_EQ(markColour(2, 3), kGrid);
    calendar->markDates({ 23 });
    EXPECT_EQ(markColour(2, 3), kDark);
}

TEST_F(MonthCalendarTest, TappingANeighbouringMonthsDaySlidesThere)
{
    listener->heard.clear();
    // Row 4, column 6 of December shows January 3rd.
    tapAt(6 * 46 + 10, 60 + 4 * 46 + 10);
    EXPECT_TRUE(calendar->isAnimating());
    EXPECT_EQ(DateConvenience::month(calendar->currentMonth()), 1);
    EXPECT_EQ(listener->heard, (std::vector<std::string> { "month 1 291 animated", "selected 2027-1-3" }));
    // The two snapshots slide in a clipping strip below the header.
    EXPECT_EQ(calendar->subviews().size(), 2u);
    // Slides asked for during a slide are dropped.
    calendar->showNextMonth();
    EXPECT_EQ(DateConvenience::month(calendar->currentMonth()), 1);
    ns::RunLoop::main().advance(MonthCalendarView::kSlideDuration);
    EXPECT_FALSE(calendar->isAnimating());
    EXPECT_EQ(calendar->subviews().size(), 1u);  // the title only
    // January 2027 begins on a Friday: the 3rd is row 0, column 6.
    EXPECT_EQ(cellColour(6, 0), kBlue);

    // A day number before the month selects the last of the previous one.
    calendar->selectDate(0);
    EXPECT_EQ(listener->heard.back(), "selected 2026-12-31");
    EXPECT_EQ(DateConvenience::month(calendar->currentMonth()), 12);
    ns::RunLoop::main().advance(MonthCalendarView::kSlideDuration);
}

TEST_F(MonthCalendarTest, ArrowsSlideAndTheTitleReturnsToToday)
{
    calendar->markDates({ 5 });
    listener->heard.clear();
    tapAt(25, 20);  // the left arrow
    EXPECT_EQ(DateConvenience::month(calendar->currentMonth()), 11);
    EXPECT_EQ(calendar->frame().height(), 337);
    EXPECT_TRUE(calendar->markedDates().empty());
    ns::RunLoop::main().advance(MonthCalendarView::kSlideDuration);
    tapAt(300, 20);  // the right arrow
    ns::RunLoop::main().advance(MonthCalendarView::kSlideDuration);
    tapAt(300, 20);
    ns::RunLoop::main().advance(MonthCalendarView::kSlideDuration);
    EXPECT_EQ(DateConvenience::year(calendar->currentMonth()), 2027);
    EXPECT_EQ(listener->heard,
        (std::vector<std::string> { "month 11 337 animated", "month 12 291 animated", "month 1 291 animated" }));

    // The title on another month: back to today's, heard twice.
    listener->heard.clear();
    ui::testing::record(*window);  // lays the title out
    Point title = calendar->labelCurrentMonth()->frame().mid();
    tapAt(title.x, title.y);
    EXPECT_EQ(DateConvenience::month(calendar->currentMonth()), 12);
    EXPECT_EQ(listener->heard, (std::vector<std::string> { "month 12 291", "month 12 291" }));
    // On today's month: heard once, from the reset.
    listener->heard.clear();
    tapAt(title.x, title.y);
    EXPECT_EQ(listener->heard, (std::vector<std::string> { "month 12 291" }));
}
