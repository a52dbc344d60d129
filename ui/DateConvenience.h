#pragma once
// Calendar arithmetic on dates in the device's (the process's local) time
// zone and the Gregorian calendar. Weekdays for the month calendar count
// from Monday: 1 = Monday ... 7 = Sunday.

#include "platform/foundation/Date.h"

namespace ui {

class DateConvenience {
public:
    static int year(const ns::Date& date);
    static int month(const ns::Date& date);
    static int day(const ns::Date& date);
    // The weekday of the first day of the date's month, 1 = Monday.
    static int firstWeekDayInMonth(const ns::Date& date);
    static int numDaysInMonth(const ns::Date& date);
    static int numDaysInMonth(int year, int month);
    // Calendar additions: a month later than January 31 is the last day of
    // February; days keep the wall-clock time across offset changes.
    static ns::Date offsetMonth(const ns::Date& date, int months);
    static ns::Date offsetDay(const ns::Date& date, int days);
    static ns::Date offsetHours(const ns::Date& date, int hours);
    // 00:00 of the date's day.
    static ns::Date dateStartOfDay(const ns::Date& date);
    // 00:00 of this week's Monday, and of its Sunday (weeks run Monday to
    // Sunday, as in the month calendar).
    static ns::Date dateStartOfWeek();
    static ns::Date dateEndOfWeek();
};

}  // namespace ui
