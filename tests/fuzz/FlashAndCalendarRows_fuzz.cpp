#include "platform/foundation/JsonSerialization.h"
#include "quotes/M1005Cell.h"
#include "quotes/QVCalendarCell.h"
#include "quotes/QVCalendarView.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

// A live-flash history reply or a calendar day: every object of the array
// is drawn as a live-flash row and as a calendar row, and read as a
// reminder, whatever its values are.
BRENMOOR_FUZZ_TARGET(FlashAndCalendarRows)
{
    static auto flash = M1005Cell::loadFromLayout();
    static auto calendar = QVCalendarCell::loadFromLayout();
    if (!flash || !calendar)
        std::abort();
    auto reply = ns::JsonSerialization::JSONObjectWithData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply || !reply->is_array())
        return 0;
    for (const ns::Value& item : *reply) {
        if (!item.is_object())
            continue;
        flash->setItem(item);
        if (flash->frame().height() != M1005Cell::cellHeight(item))
            std::abort();
        calendar->setData(item);
        QVCalendarView::reminderForRow(item, "2026");
    }
    return 0;
}
