#pragma once
// A self-drawn month calendar, 320 points wide: a header with the month's
// name and two arrows, a Monday-first row of weekday names, and a grid of
// 46-point day cells (with the neighbouring months' days in light grey).
// Today is filled dark, the selection blue; marked days carry a small bar.
// Tapping a day selects it (a neighbouring month's day slides there), an
// arrow slides a month, the title returns to today's month. The height
// follows the month's rows (245, 291 or 337 points); the delegate hears of
// each month change with the new height, and of selections.
//
//   auto calendar = MonthCalendarView::make();   // shows today's month 0.1 s later
//   calendar->setDelegate(screen);
//   parent->addSubview(calendar);
//   calendar->markDates({ 3, 15 }, { red, blue });

#include "platform/foundation/Date.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ui {

class ImageView;
class Label;
class MonthCalendarView;

class MonthCalendarViewDelegate {
public:
    virtual ~MonthCalendarViewDelegate() = default;
    // The month (1-12) now shown and the height the view takes.
    virtual void calendarViewSwitchedToMonth(MonthCalendarView&, int month, double targetHeight, bool animated) {}
    virtual void calendarViewDateSelected(MonthCalendarView&, const ns::Date& date) {}
};

class MonthCalendarView : public View {
public:
    // A day number of the shown month, or a date whose day counts.
    using MarkedDate = std::variant<int, ns::Date>;

    static std::shared_ptr<MonthCalendarView> make();
    ~MonthCalendarView() override;

    std::shared_ptr<MonthCalendarViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MonthCalendarViewDelegate> delegate) { m_delegate = std::move(delegate); }

    const ns::Date& currentMonth() const { return m_currentMonth; }
    void setCurrentMonth(const ns::Date& month) { m_currentMonth = month; }
    const std::shared_ptr<Label>& labelCurrentMonth() const { return m_labelCurrentMonth; }
    const std::optional<ns::Date>& selectedDate() const { return m_selectedDate; }
    bool isAnimating() const { return m_isAnimating; }
    const std::vector<MarkedDate>& markedDates() const { return m_markedDates; }
    const std::vector<Color>& markedColors() const { return m_markedColors; }

    // Today's month, today highlighted.
    void reset();
    int numRows() const;
    double calendarHeight() const { return numRows() * kCellSize + 61; }
    void updateSize();
    // A day of the shown month; 0, negative or past the month's end select
    // the neighbouring month's day and slide there.
    void selectDate(int day);
    // Marks in the default colour, or one colour per date (a date without
    // a colour takes the default).
    void markDates(std::vector<MarkedDate> dates);
    void markDates(std::vector<MarkedDate> dates, std::vector<Color> colors);
    void showNextMonth();
    void showPreviousMonth();
    // A picture of the grid (below the header) as drawn now.
    Image drawCurrentState();

    void drawRect(cg::Context& context, const Rect& rect) override;
    void touchesBegan(const std::vector<Touch>& touches) override;

    static constexpr double kWidth = 320;
    static constexpr double kHeaderHeight = 60;
    static constexpr double kCellSize = 46;
    static constexpr double kSlideDuration = 0.35;

private:
    MonthCalendarView();
    void tellMonthSwitched(bool animated);
    void finishSlide(const std::shared_ptr<View>& container);
    void drawGrid(cg::Context& context, int rows) const;

    std::weak_ptr<MonthCalendarViewDelegate> m_delegate;
    ns::Date m_currentMonth;
    std::shared_ptr<Label> m_labelCurrentMonth;
    bool m_isAnimating { false };
    bool m_prepAnimationPreviousMonth { false };
    bool m_prepAnimationNextMonth { false };
    std::shared_ptr<ImageView> m_animationViewA;
    std::shared_ptr<ImageView> m_animationViewB;
    std::vector<MarkedDate> m_markedDates;
    std::vector<Color> m_markedColors;
    std::optional<ns::Date> m_selectedDate;
};

}  // namespace ui
