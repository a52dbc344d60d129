#pragma once
// A date picker in date mode: three wheels (year, month, day) in the local
// time zone, each showing the chosen value between its neighbours. A tap on
// a neighbour turns that wheel one step and sends ValueChanged; a drag turns
// the wheel it began on a step for each row the finger went, against it (a
// finger going down brings the earlier values into the middle). Each wheel
// goes round on its own (December is before January of the same year, the
// 1st after the last day of the month), and the day is kept within the
// month (31 March, one month back, is 28 or 29 February).
// The time of day of the date set is kept.

#include "platform/foundation/Date.h"
#include "platform/uikit/Control.h"

namespace ui {

class DatePicker : public Control {
public:
    enum Wheel { Year, Month, Day };

    explicit DatePicker(Rect frame = {});

    const ns::Date& date() const { return m_date; }
    void setDate(const ns::Date& date, bool animated = false);
    // Turns a wheel by `steps` (negative: back), as the person's tap does.
    void turn(Wheel wheel, int steps);

    Size sizeThatFits(Size) const override { return { 320, 216 }; }
    void drawRect(cg::Context& context, const Rect& rect) override;

protected:
    void endTracking(const Touch& touch, bool inside) override;

private:
    // A finger that moved no further than this taps.
    static constexpr double kTapMovement = 10;

    Rect wheelRect(Wheel wheel) const;

    ns::Date m_date;
};

}  // namespace ui
