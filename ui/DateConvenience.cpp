/*
 * Does calendar arithmetic by splitting a date into local components, changing them and building a
 * date again through fromLocal. If the changed components form no date, the caller's original date
 * comes back. Only offsetHours skips this path and adds elapsed seconds, so its wall-clock result
 * can shift across an offset change. The week functions build on offsetDay and dateStartOfDay and
 * read the current time on each call.
 */
#include "ui/DateConvenience.h"

#include <algorithm>

namespace ui {

namespace {

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The components name a local wall time; a time that does not exist (a
// skipped hour) is resolved by the calendar as the platform's is.
ns::Date fromLocal(const ns::DateComponents& c, const ns::Date& fallback)
{
    auto date = ns::Date::fromComponents(c);
    return date ? date->addingTimeInterval(c.fraction) : fallback;
}

}  // namespace

int DateConvenience::year(const ns::Date& date)
{
    return date.components().year;
}

int DateConvenience::month(const ns::Date& date)
{
    return date.components().month;
}

int DateConvenience::day(const ns::Date& date)
{
    return date.components().day;
}

int DateConvenience::numDaysInMonth(int year, int month)
{
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Keeps the table index within 0..11: month 0 counts as January, 13 as December.
    month = std::clamp(month, 1, 12);
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

int DateConvenience::numDaysInMonth(const ns::Date& date)
{
    auto c = date.components();
    return numDaysInMonth(c.year, c.month);
}

int DateConvenience::firstWeekDayInMonth(const ns::Date& date)
{
    auto c = date.components();
    c.day = 1;
    c.hour = 12;  // midday: never in a skipped hour
    c.minute = c.second = 0;
    int sundayFirst = fromLocal(c, date).components().weekday;  // 1 = Sunday
    // Turns Sunday-first into Monday-first: Sunday 1 gives 6 % 7 + 1 = 7, Monday 2 gives 7 % 7 + 1
    // = 1.
    return (sundayFirst + 5) % 7 + 1;
}

ns::Date DateConvenience::offsetMonth(const ns::Date& date, int months)
{
    auto c = date.components();
    // Months counted from year 0, so years carry by division. January 2024 minus one is 24287,
    // which splits into year 2023 and remainder 11, December.
    int index = c.year * 12 + (c.month - 1) + months;
    // Division truncates towards zero, so a negative index with a remainder needs one year less.
    c.year = index / 12 - (index % 12 < 0 ? 1 : 0);
    c.month = (index % 12 + 12) % 12 + 1;
    // Must follow the new year and month, whose length limits the day.
    c.day = std::min(c.day, numDaysInMonth(c.year, c.month));
    return fromLocal(c, date);
}

ns::Date DateConvenience::offsetDay(const ns::Date& date, int days)
{
    auto c = date.components();
    // The day may leave the month here, such as 0 or 32; fromComponents has to carry it over.
    c.day += days;
    return fromLocal(c, date);
}

ns::Date DateConvenience::offsetHours(const ns::Date& date, int hours)
{
    return date.addingTimeInterval(hours * 3600.0);
}

ns::Date DateConvenience::dateStartOfDay(const ns::Date& date)
{
    auto c = date.components();
    c.hour = c.minute = c.second = 0;
    c.fraction = 0;
    return fromLocal(c, date);
}

ns::Date DateConvenience::dateStartOfWeek()
{
    ns::Date today = ns::Date::now();
    int weekday = today.components().weekday;  // 1 = Sunday
    // Days back to Monday: Monday 2 gives 0, Sunday 1 gives 6.
    return dateStartOfDay(offsetDay(today, -((weekday + 7 - 2) % 7)));
}

ns::Date DateConvenience::dateEndOfWeek()
{
    return dateStartOfDay(offsetDay(dateStartOfWeek(), 6));
}

}  // namespace ui
