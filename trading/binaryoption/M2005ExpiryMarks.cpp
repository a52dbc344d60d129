/*
 * Walks back from the last full hour in quarter-hour steps, so a clock at 10:20 UTC yields 10:30
 * to 12:00, seven marks.
 */
#include "trading/binaryoption/M2005ExpiryMarks.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"

std::vector<M2005ExpiryMarks::Mark> M2005ExpiryMarks::marksAt(long long now)
{
    const long long last = now + 7200 - (now + 7200) % 3600;
    std::vector<Mark> marks;
    ns::DateFormatter format("HH:mm");
    for (long long mark = last; mark > now; mark -= kStep)
        marks.insert(marks.begin(), { mark, format.stringFromDate(ns::Date(double(mark))) });
    return marks;
}
