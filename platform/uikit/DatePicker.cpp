/*
 * Shows a date as three columns, year, month and day, each with its current value between its two
 * neighbours. When a touch ends, endTracking turns it into a wheel and a number of steps, and
 * turn() computes the new date, stores it and sends ValueChanged. Drawing uses the same stepping
 * function, so the neighbours shown are the values one step would select.
 */
#include "platform/uikit/DatePicker.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Touch.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

namespace {

// Expects a month from 1 to 12, which indexes the table directly. Century years are leap only when
// divisible by 400: 2000 is, 1900 is not.
int daysInMonth(int year, int month)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The components one wheel step away, the day kept inside its month.
ns::DateComponents stepped(ns::DateComponents c, DatePicker::Wheel wheel, int steps)
{
    if (wheel == DatePicker::Year) {
        c.year += steps;
    } else if (wheel == DatePicker::Month) {
        // Wraps within the year without changing it. The added 12 handles a negative remainder:
        // January stepped by -1 gives -1, then 11, then month 12.
        c.month = ((c.month - 1 + steps) % 12 + 12) % 12 + 1;
    } else {
        int count = daysInMonth(c.year, c.month);
        c.day = ((c.day - 1 + steps) % count + count) % count + 1;
    }
    // A shorter month pulls the day back: 31 January stepped one month becomes 28 or 29 February,
    // and 29 February stepped one year becomes the 28th.
    c.day = std::min(c.day, daysInMonth(c.year, c.month));
    return c;
}

std::string wheelText(const ns::DateComponents& c, DatePicker::Wheel wheel)
{
    switch (wheel) {
    case DatePicker::Year:
        return std::to_string(c.year) + "年";
    case DatePicker::Month:
        return std::to_string(c.month) + "月";
    default:
        return std::to_string(c.day) + "日";
    }
}

}  // namespace

DatePicker::DatePicker(Rect frame)
    : Control(frame)
    , m_date(ns::Date::now())
{
    setBackgroundColor(Color::white());
}

void DatePicker::setDate(const ns::Date& date, bool)
{
    m_date = date;
    setNeedsDisplay();
}

// If the components make no date, nothing changes and no event is sent. setDate() itself sends
// none, so setting the date from code does not trigger ValueChanged actions.
void DatePicker::turn(Wheel wheel, int steps)
{
    if (auto date = ns::Date::fromComponents(stepped(m_date.components(), wheel, steps))) {
        setDate(*date);
        sendActionsForControlEvents(ValueChanged);
    }
}

Rect DatePicker::wheelRect(Wheel wheel) const
{
    double width = bounds().width() / 3;
    // The wheel's numeric value serves as its column index, counted from the left.
    return { width * static_cast<int>(wheel), 0, width, bounds().height() };
}

void DatePicker::endTracking(const Touch& touch, bool inside)
{
    Point p = touch.locationInView(this);
    Point start = convertPointFromWindow(touch.startLocation);
    double row = bounds().height() / 3;
    double moved = p.y - start.y;
    int steps = 0;
    Point on = p;
    if (std::abs(moved) > kTapMovement) {
        // A drag (the desktop's wheel is one) turns the wheel it began on
        // as a wheel turns under a finger: down brings the earlier values
        // into the middle, a step a row, where it is lifted not counting.
        steps = -static_cast<int>(std::lround(moved / row));
        // A drag under half a row rounds to zero but has passed the tap threshold, so it still
        // turns one step. With rows of 72, dragging down 150 rounds to 2 and gives -2.
        if (steps == 0)
            steps = moved > 0 ? -1 : 1;
        on = start;
    } else if (inside) {
        // A tap picks by row: the top one steps back, the bottom one steps forward and the middle
        // one leaves the date alone.
        steps = p.y < row ? -1 : p.y >= 2 * row ? 1 : 0;
    }
    if (steps == 0)
        return;
    for (Wheel wheel : { Year, Month, Day })
        if (wheelRect(wheel).contains(on))
            turn(wheel, steps);
}

void DatePicker::drawRect(cg::Context& context, const Rect&)
{
    double row = bounds().height() / 3;
    context.setFillColor(Color::fromRGB(0xF2F2F2));
    context.fillRect({ 0, row, bounds().width(), row });
    ns::DateComponents now = m_date.components();
    for (Wheel wheel : { Year, Month, Day }) {
        Rect column = wheelRect(wheel);
        for (int step : { -1, 0, 1 }) {
            Font font = step == 0 ? Font::boldSystemFont(20) : Font::systemFont(17);
            context.setFillColor(step == 0 ? Color::black() : Color::fromRGB(0xA0A0A0));
            // Steps -1, 0 and 1 map to rows 0, 1 and 2, with the text centred by its line height:
            // a 24 high line in the middle row of 72 starts at 96.
            double lineTop = row * (step + 1) + (row - font.lineHeight()) / 2;
            context.drawText(wheelText(stepped(now, wheel, step), wheel),
                { column.minX(), lineTop, column.width(), row }, font, LineBreakMode::TruncateTail,
                TextAlignment::Center);
        }
    }
}

}  // namespace ui
