#pragma once
// The calendar screen, told when a calendar load has ended.

#include "platform/foundation/Error.h"

#include <optional>

class AFCalendarDataDelegate {
public:
    virtual ~AFCalendarDataDelegate() = default;

    // After every load, on the main thread; the screen then reads
    // AFNewsData calendarArray. `error` is set when the load failed: the
    // rows are those of the last day that loaded.
    virtual void calendarDataLoadEnd(const std::optional<ns::Error>& error) {}
};
