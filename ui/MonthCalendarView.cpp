/*
 * Draws a month grid with Monday first, and slides between months using snapshots. m_currentMonth
 * decides what is shown: drawRect() derives every cell from it, and numRows() the number of rows.
 * A tap on the grid becomes a day number for selectDate(), which may slide to the neighbouring
 * month before it tells the delegate. A slide takes a picture of the old month, changes
 * m_currentMonth, tells the delegate, takes a picture of the new month and moves both;
 * m_isAnimating keeps a second slide from starting meanwhile. Cells are numbered from 0 at the top
 * left, and day d of the shown month sits in cell first - 2 + d, where first is 1 for Monday.
 */
#include "ui/MonthCalendarView.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "ui/ArrayConvenience.h"
#include "ui/DateConvenience.h"
#include "ui/ExpandedColor.h"
#include "ui/ViewConvenience.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

namespace {

// Text that cannot be parsed as a colour gives black.
Color hexColor(const char* text)
{
    auto color = ExpandedColor::withHexString(text);
    return color ? color->color() : Color::black();
}

// Months compared by (year, month): negative, zero or positive.
int compareMonths(const ns::Date& a, const ns::Date& b)
{
    // Counting in months makes neighbours differ by one across a year's end: December 2023 is 2023
    // * 12 + 12 = 24288 and January 2024 is 24289.
    int ka = DateConvenience::year(a) * 12 + DateConvenience::month(a);
    int kb = DateConvenience::year(b) * 12 + DateConvenience::month(b);
    return (ka > kb) - (ka < kb);
}

// The locale's short weekday names, Monday first (kept per locale: the
// calendar draws on the main thread only).
const std::vector<std::string>& weekdayNames()
{
    // The list is rebuilt only when the locale identifier changes. Callers get a reference to the
    // static list, so a later call under another locale changes what they hold.
    static std::string locale;
    static std::vector<std::string> names;
    std::string current = Device::current().localeIdentifier();
    if (!names.empty() && locale == current)
        return names;
    locale = current;
    names.clear();
    ns::DateFormatter formatter("EEE", {}, current);
    ns::Date sunday(1672574400);  // Sunday 2023-01-01 12:00 UTC, a Sunday in every zone
    for (int i = 0; i < 7; ++i)
        names.push_back(formatter.stringFromDate(sunday.addingTimeInterval(i * 86400.0)));
    // The list was built from a Sunday on; moving entry 0 to the end puts Monday first, as the
    // columns need.
    moveObjectFromIndex(names, 0, 6);
    return names;
}

void strokeLine(cg::Context& context, Point from, Point to)
{
    context.moveTo(from);
    context.lineTo(to);
    context.strokePath();
}

}  // namespace

// The height starts at 0 and the view clips, so nothing shows until reset() gives it a height.
MonthCalendarView::MonthCalendarView()
    : View({ 0, 0, kWidth, 0 })
{
    setClipsToBounds(true);
}

MonthCalendarView::~MonthCalendarView() = default;

std::shared_ptr<MonthCalendarView> MonthCalendarView::make()
{
    auto calendar = std::shared_ptr<MonthCalendarView>(new MonthCalendarView);
    auto label = std::make_shared<Label>(Rect { 34, 0, 252, 40 });
    label->setBackgroundColor(Color::white());
    label->setFont(Font::named("HelveticaNeue-Bold", 17));
    label->setTextColor(hexColor("0x383838"));
    label->setTextAlignment(TextAlignment::Center);
    calendar->addSubview(label);
    calendar->m_labelCurrentMonth = label;

    std::weak_ptr<MonthCalendarView> weak = calendar;
    // The first reset() comes 0.1 seconds later, so a caller can set the delegate in time to hear
    // of the first month. The weak pointer lets a calendar dropped before then go away.
    ns::performAfterDelay(0.1, [weak] {
        if (auto self = weak.lock())
            self->reset();
    });
    return calendar;
}

// Month and height are both read from the current state, so m_currentMonth must already be the new
// month when this is called.
void MonthCalendarView::tellMonthSwitched(bool animated)
{
    if (auto d = delegate())
        d->calendarViewSwitchedToMonth(*this, DateConvenience::month(m_currentMonth), calendarHeight(), animated);
}

void MonthCalendarView::reset()
{
    // Goes to today's month without sliding; the selection and the marks are left as they are.
    m_currentMonth = DateConvenience::dateStartOfDay(ns::Date::now());
    updateSize();
    setNeedsDisplay();
    tellMonthSwitched(false);
}

int MonthCalendarView::numRows() const
{
    // Adds the first - 1 leading cells to the days and rounds up to whole weeks. Thirty days from
    // a Wednesday (3) give (30 + 2 + 6) / 7 = 5 rows, 31 days from a Saturday (6) give 6, and 28
    // days from a Monday give 4.
    int days = DateConvenience::numDaysInMonth(m_currentMonth);
    int first = DateConvenience::firstWeekDayInMonth(m_currentMonth);
    return (days + first - 1 + 6) / 7;
}

void MonthCalendarView::updateSize()
{
    ViewConvenience::setFrameHeight(*this, calendarHeight());
    setNeedsDisplay();
}

// The day may be below 1 or past the month's end when a neighbouring month's cell was tapped. The
// comparison below relies on fromComponents() carrying such a day into that month; if no date can
// be made, m_currentMonth is taken instead.
void MonthCalendarView::selectDate(int day)
{
    auto c = m_currentMonth.components();
    c.day = day;
    c.hour = c.minute = c.second = 0;
    m_selectedDate = ns::Date::fromComponents(c).value_or(m_currentMonth);
    int order = compareMonths(*m_selectedDate, m_currentMonth);
    if (order < 0)
        showPreviousMonth();
    else if (order > 0)
        showNextMonth();
    else
        setNeedsDisplay();
    // Comes last, so when the selection causes a slide the delegate hears of the new month before
    // it hears of the date.
    if (auto d = delegate(); d && m_selectedDate)
        d->calendarViewDateSelected(*this, *m_selectedDate);
}

void MonthCalendarView::markDates(std::vector<MarkedDate> dates)
{
    // The colours are counted before the dates are moved from, one default colour for each date.
    std::vector<Color> colors(dates.size(), hexColor("0x383838"));
    markDates(std::move(dates), std::move(colors));
}

// Replaces the earlier marks. The two lists are matched by index, and the colours may be fewer
// than the dates.
void MonthCalendarView::markDates(std::vector<MarkedDate> dates, std::vector<Color> colors)
{
    m_markedDates = std::move(dates);
    m_markedColors = std::move(colors);
    setNeedsDisplay();
}

Image MonthCalendarView::drawCurrentState()
{
    // The grid as tall as the shown month needs, whatever the view's height.
    double height = frame().height();
    ViewConvenience::setFrameHeight(*this, calendarHeight());
    // The picture starts below the header and is one point taller than the rows, to take in the
    // closing line at the bottom.
    Image image = ViewConvenience::snapshot(*this, { 0, kHeaderHeight, kWidth, numRows() * kCellSize + 1 });
    ViewConvenience::setFrameHeight(*this, height);
    return image;
}

// ---- Sliding --------------------------------------------------------------------

void MonthCalendarView::showNextMonth()
{
    // Slides the next month in from below. Everything about the old month, its picture included,
    // has to be taken before m_currentMonth changes.
    if (m_isAnimating)
        return;
    // The marks belong to the month being left. Clearing them before the delegate is told lets it
    // set the new month's marks in that call, in time for the second picture.
    m_markedDates.clear();
    m_isAnimating = true;
    // With no date selected, this makes drawRect() show the next month's days dark and this
    // month's light in the old picture, so a week shared by both months looks the same in both
    // pictures.
    m_prepAnimationNextMonth = true;
    setNeedsDisplay();
    int first = DateConvenience::firstWeekDayInMonth(m_currentMonth);
    int days = DateConvenience::numDaysInMonth(m_currentMonth);
    int oldRows = numRows();
    double oldHeight = calendarHeight();
    Image imageA = drawCurrentState();

    m_currentMonth = DateConvenience::offsetMonth(m_currentMonth, 1);
    // True when the month ends on a Sunday, so that no week is shared. Thirty days from a
    // Saturday: 6 + 30 = 36 > 35, full; from a Wednesday: 3 + 30 = 33, so the next month begins in
    // the same row.
    bool lastRowFull = first + days > oldRows * 7;
    tellMonthSwitched(true);
    m_prepAnimationNextMonth = false;
    setNeedsDisplay();
    Image imageB = drawCurrentState();

    // As tall as the taller of the two grids, so neither is cut short by it. It clips, which keeps
    // the moving pictures from passing over the header.
    auto container = std::make_shared<View>(
        Rect { 0, kHeaderHeight, kWidth, std::max(oldHeight, calendarHeight()) - kHeaderHeight });
    container->setClipsToBounds(true);
    addSubview(container);
    m_animationViewA = std::make_shared<ImageView>(Rect { { 0, 0 }, imageA.size() });
    m_animationViewA->setImage(imageA);
    m_animationViewB = std::make_shared<ImageView>(Rect { { 0, 0 }, imageB.size() });
    m_animationViewB->setImage(imageB);
    container->addSubview(m_animationViewA);
    container->addSubview(m_animationViewB);
    double heightA = m_animationViewA->frame().height();
    // A shared week must lie exactly on itself. With 46-point cells, five rows make a 231-point
    // picture, and 231 - 47 = 184 is the top of the fifth row. Without a shared week the pictures
    // overlap by 3 points only.
    ViewConvenience::setFrameY(*m_animationViewB, heightA - (lastRowFull ? 3 : 47));

    auto a = m_animationViewA;
    auto b = m_animationViewB;
    std::weak_ptr<MonthCalendarView> weak = std::static_pointer_cast<MonthCalendarView>(shared_from_this());
    animate(
        kSlideDuration,
        [this, a, b, heightA, lastRowFull] {
            updateSize();
            // Both pictures travel the same distance, so they move as one sheet: in the five-row
            // example the old one goes from 0 to -184 and the new one from 184 to 0.
            ViewConvenience::setFrameY(*a, (lastRowFull ? 3 : 47) - heightA);
            ViewConvenience::setFrameY(*b, 0);
        },
        [weak, container](bool) {
            if (auto self = weak.lock())
                self->finishSlide(container);
        });
}

// The mirror image of showNextMonth(): the earlier month comes in from above, with the same order
// of snapshot, change of month, delegate call and second snapshot.
void MonthCalendarView::showPreviousMonth()
{
    if (m_isAnimating)
        return;
    m_markedDates.clear();
    m_isAnimating = true;
    m_prepAnimationPreviousMonth = true;
    setNeedsDisplay();
    int first = DateConvenience::firstWeekDayInMonth(m_currentMonth);
    double oldHeight = calendarHeight();
    Image imageA = drawCurrentState();

    m_currentMonth = DateConvenience::offsetMonth(m_currentMonth, -1);
    // Unless the month starts on a Monday, its first row also holds the last days of the month
    // before.
    bool firstRowShared = first > 1;
    tellMonthSwitched(true);
    m_prepAnimationPreviousMonth = false;
    setNeedsDisplay();
    Image imageB = drawCurrentState();

    auto container = std::make_shared<View>(
        Rect { 0, kHeaderHeight, kWidth, std::max(oldHeight, calendarHeight()) - kHeaderHeight });
    container->setClipsToBounds(true);
    addSubview(container);
    m_animationViewA = std::make_shared<ImageView>(Rect { { 0, 0 }, imageA.size() });
    m_animationViewA->setImage(imageA);
    m_animationViewB = std::make_shared<ImageView>(Rect { { 0, 0 }, imageB.size() });
    m_animationViewB->setImage(imageB);
    container->addSubview(m_animationViewA);
    container->addSubview(m_animationViewB);
    double heightB = m_animationViewB->frame().height();
    // Equals 47 - heightB for a shared week and 3 - heightB otherwise. For a 231-point picture
    // with a shared week the new month starts at -184, and the old one ends at 184.
    ViewConvenience::setFrameY(*m_animationViewB, -(first >= 2 ? heightB - 44 : heightB) + 3);

    auto a = m_animationViewA;
    auto b = m_animationViewB;
    std::weak_ptr<MonthCalendarView> weak = std::static_pointer_cast<MonthCalendarView>(shared_from_this());
    animate(
        kSlideDuration,
        [this, a, b, heightB, firstRowShared] {
            updateSize();
            ViewConvenience::setFrameY(*a, firstRowShared ? heightB - 47 : heightB - 3);
            ViewConvenience::setFrameY(*b, 0);
        },
        [weak, container](bool) {
            if (auto self = weak.lock())
                self->finishSlide(container);
        });
}

// Removes the pictures so that the view's own drawing shows again, and allows the next slide.
void MonthCalendarView::finishSlide(const std::shared_ptr<View>& container)
{
    if (m_animationViewA)
        m_animationViewA->removeFromSuperview();
    if (m_animationViewB)
        m_animationViewB->removeFromSuperview();
    m_animationViewA.reset();
    m_animationViewB.reset();
    m_isAnimating = false;
    container->removeFromSuperview();
}

// ---- Taps -----------------------------------------------------------------------

void MonthCalendarView::touchesBegan(const std::vector<Touch>& touches)
{
    if (touches.empty())
        return;
    Point p = touches.front().locationInView(this);
    // Every tap drops the old selection first, so a slide started from an arrow is coloured by the
    // preparation flags and not by a date picked earlier.
    m_selectedDate.reset();
    if (p.y > kHeaderHeight) {
        int row = static_cast<int>(std::floor((p.y - kHeaderHeight) / kCellSize));
        int column = static_cast<int>(std::floor(p.x / kCellSize));
        // The inverse of the cell formula, day = cell + 2 - first. In a month that starts on a
        // Wednesday (3), row 1, column 0 is cell 7 and gives day 6; cell 0 gives -1, a day of the
        // month before.
        selectDate(row * 7 + column + 2 - DateConvenience::firstWeekDayInMonth(m_currentMonth));
        return;
    }
    m_markedDates.clear();
    m_markedColors.clear();
    double width = frame().width();
    if (Rect(0, 0, 50, 40).contains(p)) {
        showPreviousMonth();
    } else if (Rect(width - 50, 0, 50, 40).contains(p)) {
        showNextMonth();
    } else if (m_labelCurrentMonth->frame().contains(p)) {
        // Read before reset() overwrites m_currentMonth.
        int shownMonth = DateConvenience::month(m_currentMonth);
        reset();
        if (DateConvenience::month(ns::Date::now()) != shownMonth)
            tellMonthSwitched(false);
    }
}

// ---- Drawing --------------------------------------------------------------------

void MonthCalendarView::drawGrid(cg::Context& context, int rows) const
{
    // Each inner grid line is a grey line with a white one beside it, one point to the left or
    // below. The grey ones are stroked second, so they stay unbroken where lines cross. The
    // literal offsets assume a 60-point header and 46-point cells and have to change together with
    // those constants.
    double width = frame().width();
    double bottom = rows * kCellSize + 61;
    context.setFillColor(hexColor("0xf3f3f3"));
    context.fillRect({ 0, kHeaderHeight, width, rows * kCellSize + 1 });
    context.setLineWidth(1);
    context.setStrokeColor(Color::white());
    strokeLine(context, { 0, 61 }, { kWidth, 61 });
    for (int k = 0; k < 6; ++k)
        strokeLine(context, { 45.0 + 46 * k, kHeaderHeight }, { 45.0 + 46 * k, bottom });
    for (int k = 0; k <= rows - 2; ++k)
        strokeLine(context, { 0, 107.0 + 46 * k }, { kWidth, 107.0 + 46 * k });
    context.setStrokeColor(hexColor("0xcfd4d8"));
    strokeLine(context, { 0, kHeaderHeight }, { kWidth, kHeaderHeight });
    for (int k = 0; k < 6; ++k)
        strokeLine(context, { 46.0 + 46 * k, kHeaderHeight }, { 46.0 + 46 * k, bottom });
    for (int k = 0; k <= rows - 2; ++k)
        strokeLine(context, { 0, 106.0 + 46 * k }, { kWidth, 106.0 + 46 * k });
    strokeLine(context, { 0, bottom }, { kWidth, bottom });
}

void MonthCalendarView::drawRect(cg::Context& context, const Rect&)
{
    double width = frame().width();
    const Color dark = hexColor("0x383838");
    const Color light = hexColor("0xaaaaaa");

    // Title.
    m_labelCurrentMonth->setText(
        ns::DateFormatter::format(m_currentMonth, "MMMM yyyy", {}, Device::current().localeIdentifier()));
    // The label is fitted to its new text before its width is used for centring. The resulting
    // frame is also the area that touchesBegan() tests for a tap on the title.
    m_labelCurrentMonth->sizeToFit();
    ViewConvenience::setFrameOrigin(
        *m_labelCurrentMonth, { std::round(width / 2 - m_labelCurrentMonth->frame().width() / 2), 10 });

    // Header and arrows.
    context.setFillColor(Color::white());
    context.fillRect({ 0, 0, width, kHeaderHeight });
    context.setFillColor(Color::black());
    context.moveTo({ 28, 18 });
    context.lineTo({ 28, 30 });
    context.lineTo({ 20, 24 });
    context.closePath();
    context.fillPath();
    context.moveTo({ width - 28, 18 });
    context.lineTo({ width - 20, 24 });
    context.lineTo({ width - 28, 30 });
    context.closePath();
    context.fillPath();

    // Weekday names, Monday first.
    const auto& names = weekdayNames();
    Font nameFont = Font::named("HelveticaNeue", 12);
    context.setFillColor(dark);
    for (int i = 0; i < 7; ++i)
        context.drawText(names[i], { i * kCellSize, 40, kCellSize, 20 }, nameFont, LineBreakMode::WordWrap,
            TextAlignment::Center);

    int rows = numRows();
    drawGrid(context, rows);

    // Cells.
    int first = DateConvenience::firstWeekDayInMonth(m_currentMonth);
    int days = DateConvenience::numDaysInMonth(m_currentMonth);
    int previousDays = DateConvenience::numDaysInMonth(DateConvenience::offsetMonth(m_currentMonth, -1));
    // At most one of these is true. It names the neighbouring month whose days are drawn dark
    // while the shown month's turn light; a selected date decides it, and the preparation flags
    // count only without one.
    bool earlier = false;
    bool later = false;
    if (m_selectedDate) {
        int order = compareMonths(*m_selectedDate, m_currentMonth);
        earlier = order < 0;
        later = order > 0;
    } else {
        earlier = m_prepAnimationPreviousMonth;
        later = !earlier && m_prepAnimationNextMonth;
    }
    // A value of -1 matches no cell. With first = 3, the 31st of a 31-day month before is cell 3 -
    // 2 - 31 + 31 = 1, and the 1st of the month after a 30-day month is cell 3 - 2 + 30 + 1 = 32.
    int selectedCell = -1;
    if (m_selectedDate) {
        int day = DateConvenience::day(*m_selectedDate);
        selectedCell = earlier ? first - 2 - DateConvenience::numDaysInMonth(*m_selectedDate) + day
            : later            ? first - 2 + days + day
                               : first - 2 + day;
    }
    int todayCell = -1;
    ns::Date today = ns::Date::now();
    if (compareMonths(today, m_currentMonth) == 0)
        todayCell = first - 2 + DateConvenience::day(today);

    Font numberFont = Font::named("HelveticaNeue-Bold", 17);
    const Color selectedFill = hexColor("0x006dbc");
    for (int i = 0; i < rows * 7; ++i) {
        int column = i % 7;
        int row = i / 7;
        int number;
        Color color;
        // Three runs of cells: the end of the month before, the shown month, the start of the
        // next. With first = 3, 31 days before and 30 days now, cells 0 and 1 show 30 and 31,
        // cells 2 to 31 show 1 to 30, and cell 32 shows 1 again.
        if (i < first - 1) {
            number = previousDays + 2 - first + i;
            color = earlier ? dark : light;
        } else if (i <= first - 2 + days) {
            number = i + 2 - first;
            color = earlier || later ? light : dark;
        } else {
            number = i + 2 - first - days;
            color = later ? dark : light;
        }
        Rect cell { column * kCellSize, kHeaderHeight + row * kCellSize, kCellSize, kCellSize };
        // The selection is tested first, so today's cell takes the selection's colour when it is
        // the selected one.
        if (m_selectedDate && i == selectedCell) {
            context.setFillColor(selectedFill);
            context.fillRect(cell);
            color = Color::white();
        } else if (i == todayCell) {
            context.setFillColor(dark);
            context.fillRect(cell);
            color = Color::white();
        }
        context.setFillColor(color);
        context.drawText(std::to_string(number), { column * kCellSize + 2, row * kCellSize + 70, 44, 44 },
            numberFont, LineBreakMode::WordWrap, TextAlignment::Center);
    }

    // Marks, on this month's days only.
    if (m_markedDates.empty() || earlier || later)
        return;
    for (std::size_t k = 0; k < m_markedDates.size(); ++k) {
        // A mark is a day number or a date. Of a date only the day is used, so one from another
        // month marks the same day here.
        int day = std::holds_alternative<int>(m_markedDates[k]) ? std::get<int>(m_markedDates[k])
                                                                 : DateConvenience::day(std::get<ns::Date>(m_markedDates[k]));
        int cell = first - 2 + day;
        // Rounds down for negative cells too, where C++ division rounds towards zero: cell -1
        // gives column 6 and row -1.
        int column = ((cell % 7) + 7) % 7;
        int row = cell >= 0 ? cell / 7 : (cell - 6) / 7;
        bool onFilledCell = (m_selectedDate && cell == selectedCell) || cell == todayCell;
        // A date without its own colour takes the default one.
        Color mark = k < m_markedColors.size() ? m_markedColors[k] : dark;
        // White keeps the mark visible on the filled cells of today and of the selection.
        context.setFillColor(onFilledCell ? Color::white() : mark);
        context.fillRect({ column * kCellSize + 7, row * kCellSize + 98, 32, 2 });
    }
}

}  // namespace ui
