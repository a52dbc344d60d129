/*
 * Loads the events of one day, splits them into published and pending ones and shows one of the
 * two lists under a strip of days. The strip and the date picker both store their day in
 * m_dateSelect, start calendarDataLoad and let dateLabUpdate tell the day cells. The answer comes
 * back through calendarDataLoadEnd, which rebuilds the lists and reloads the table. m_type picks
 * the list copied to m_showArray, 1 for published and 2 for pending; the table methods and the
 * reminders read only that copy. A tap on a pending row's button leads by its tag through addEvent
 * to the calendar editor.
 */
#include "quotes/QVCalendarView.h"

#include "AFLib/AFNewsData.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/DatePicker.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "quotes/QVCalendarCell.h"
#include "quotes/QVCalendarCollectionCell.h"
#include "shell/AppAdvert.h"
#include "shell/AppCorvane.h"
#include "ui/CoverView.h"
#include "ui/PullToRefreshView.h"

namespace {

const ui::Color kPublishedBlue = ui::Color::fromRGB255(28, 81, 125);
constexpr double kShortScreenOffset = 88;

std::string today() { return ns::DateFormatter::format(ns::Date::now(), "yyyy-MM-dd"); }

// The number of days of the month of "yyyy-MM-dd", from day 0 of the month
// after (which is the last day of this one).
int daysInMonthOf(const std::string& date)
{
    auto parsed = ns::DateFormatter("yyyy-MM-dd").dateFromString(date);
    // An unreadable date gives 0, and with it a strip without days.
    if (!parsed)
        return 0;
    ns::DateComponents c = parsed->components();
    // For a day in December the month becomes 13, which fromComponents has to carry into the next
    // January so that day 0 is 31 December.
    c.month += 1;
    c.day = 0;
    c.hour = 12;
    auto last = ns::Date::fromComponents(c);
    return last ? last->components().day : 0;
}

}  // namespace

QVCalendarView::QVCalendarView()
    : AppViewController(kLayoutName)
{
    bindOutlet("dateScrollView", m_dateScrollView);
    bindOutlet("dateUICollectionView", m_dateUICollectionView);
    bindOutlet("dateLab", m_dateLab);
    bindOutlet("dataButton", m_dataButton);
    bindOutlet("dataTableView", m_dataTableView);
    bindOutlet("changeBut", m_changeBut);
    bindOutlet("statusView", m_statusView);
    bindOutlet("datePickerUIView", m_datePickerUIView);
    bindOutlet("datePicker", m_datePicker);
    bindOutlet("datePickerOKBut", m_datePickerOKBut);
    bindOutlet("datePickerCancelBut", m_datePickerCancelBut);
    bindOutlet("advertBut", m_advertBut);
    bindAction("back:", [this] { back(); });
    bindAction("dataButAction:", [this] { dataButAction(); });
    bindAction("datePickerButAction:", [this](ui::Control& sender) { datePickerButAction(sender); });
    bindAction("changeAction:", [this] { changeAction(); });
    bindAction("advertButAction:", [this] { advertButAction(); });
}

QVCalendarView::~QVCalendarView() = default;

std::string QVCalendarView::eventLocation() { return ns::Configuration::shared().string("app.latinName") + "-财经日历"; }

std::shared_ptr<QVCalendarView> QVCalendarView::self()
{
    return std::static_pointer_cast<QVCalendarView>(shared_from_this());
}

void QVCalendarView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    // This one store serves the access request, the default calendar and the editor.
    m_eventStore = std::make_shared<svc::EventStore>();
    initView();
}

void QVCalendarView::initView()
{
    ns::requireMainThread();
    if (!m_dataTableView)
        return;  // the layout did not load (logged)
    // Every resolution code but 3 moves the picker up by 88 points.
    if (AFUtils::currentResolution() != 3) {
        ui::Rect frame = m_datePickerUIView->frame();
        frame.origin.y -= kShortScreenOffset;
        m_datePickerUIView->setFrame(frame);
    }
    // The delegate, the data source and both dates must be set before calendarDataLoad below: it
    // compares the dates and reloads the table at once, and its result comes back through the
    // delegate.
    AFNewsData::manager()->setCalendarDelegate(self());
    m_dataTableView->setDataSource(self());
    m_dataTableView->setDelegate(self());
    m_dataTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_dateTody = today();
    m_dateSelect = m_dateTody;
    m_type = 1;
    calendarDataLoad(false);
    // A pull also works while the rows do not fill the list.
    m_dataTableView->setAlwaysBounceVertical(true);
    // The table keeps this handler and the screen keeps the table, so a strong pointer here would
    // hold the screen in a cycle.
    std::weak_ptr<QVCalendarView> weak = self();
    ui::PullToRefreshView::addPullToRefreshWithActionHandler(*m_dataTableView, [weak] {
        if (auto screen = weak.lock())
            screen->calendarDataLoad(true);
    });
    m_dateScrollView->setShowsHorizontalScrollIndicator(false);
    initDateScrollView();
    m_datePickerUIView->setHidden(true);
}

void QVCalendarView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    AppCorvane::event(kEventId);
    // Paired with endLogPageView in viewWillDisappear under the same page name.
    AppCorvane::beginLogPageView(kPageName);
    appAdvertCheck();
}

void QVCalendarView::viewDidAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewDidAppear(animated);
    // The day cells made in initView have no chosen look until this posts the day. It runs on
    // every appearance, so the strip also scrolls back to the chosen day on return.
    dateLabUpdate(m_dateSelect);
}

void QVCalendarView::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillDisappear(animated);
    AppCorvane::endLogPageView(kPageName);
}

void QVCalendarView::back()
{
    ns::requireMainThread();
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

void QVCalendarView::appAdvertCheck()
{
    ns::requireMainThread();
    // Checked anew on each appearance; the result is kept for advertButAction.
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(kAdvertKey, m_advertBut.get());
}

void QVCalendarView::advertButAction()
{
    ns::requireMainThread();
    showAdvert(m_advertDict);
}

// ---- The strip of days

void QVCalendarView::initDateScrollView() { initDateScrollViewWithDate(today()); }

// Rebuilds the strip for the whole month of the given date: first the entries and the date lookup,
// then the sizes, then one cell per entry. It does not mark a day; that takes a dateLabUpdate
// afterwards.
void QVCalendarView::initDateScrollViewWithDate(const std::string& date)
{
    ns::requireMainThread();
    m_dateArray = ns::Value::array();
    m_dateDict.clear();
    std::string prefix = date.substr(0, 8);  // "yyyy-MM-"
    int days = daysInMonthOf(date);
    for (int d = 1; d <= days; ++d) {
        // The two-digit day makes "2024-05-07", the form the formatter gives for m_dateSelect.
        // Dates are compared as text, so "2024-05-7" would never match.
        std::string day = prefix + ns::format("%02d", d);
        m_dateArray.push_back({ { "day", std::to_string(d) }, { "week", weekWithDay(day) }, { "yyyy-mm-dd", day } });
        m_dateDict[day] = std::to_string(d);
    }
    ui::Rect frame = m_dateUICollectionView->frame();
    frame.size.width = kDayWidth * days;
    m_dateUICollectionView->setFrame(frame);
    m_dateScrollView->setContentSize({ kDayWidth * days, QVCalendarCollectionCell::kHeight });

    // Clearing the vector alone would leave the old cells in the view, which holds them as
    // subviews.
    for (auto& cell : m_dayCells)
        cell->removeFromSuperview();
    m_dayCells.clear();
    std::weak_ptr<QVCalendarView> weak = self();
    for (std::size_t i = 0; i < m_dateArray.size(); ++i) {
        auto cell = QVCalendarCollectionCell::loadFromLayout();
        // The entries and sizes are already complete here; a failed layout only ends the making of
        // cells.
        if (!cell)
            return;
        cell->setFrame({ kDayWidth * double(i), 0, kDayWidth, QVCalendarCollectionCell::kHeight });
        cell->initData(m_dateArray[i]);
        // The action carries the index, not the date, so it is good only for the m_dateArray it
        // was built with; both are replaced together.
        cell->addAction(
            [weak, i] {
                if (auto screen = weak.lock())
                    screen->didSelectDay(i);
            },
            ui::Control::TouchUpInside);
        m_dateUICollectionView->addSubview(cell);
        m_dayCells.push_back(cell);
    }
}

std::string QVCalendarView::weekWithDay(const std::string& date)
{
    static const char* const names[] = { "周日", "周一", "周二", "周三", "周四", "周五", "周六" };
    auto parsed = ns::DateFormatter("yyyy-MM-dd").dateFromString(date);
    if (!parsed)
        return {};
    // The weekday counts from 1 for Sunday: 2024-05-07, a Tuesday, gives 3 and so names[2], "周二".
    // A date that cannot be read gives an empty text.
    int weekday = parsed->components().weekday;
    return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "";
}

void QVCalendarView::didSelectDay(std::size_t index)
{
    ns::requireMainThread();
    ns::logf(" indexPath.row = %i", static_cast<int>(index));
    if (index >= m_dateArray.size())
        return;
    // Stored first, because calendarDataLoad takes its day from m_dateSelect and not from an
    // argument.
    m_dateSelect = ns::stringForKey(m_dateArray[index], "yyyy-mm-dd");
    calendarDataLoad(false);
    dateLabUpdate(m_dateSelect);
}

void QVCalendarView::dateLabUpdate(const std::string& date)
{
    ns::requireMainThread();
    // "2024-05-07" gives "05月"; a text too short to hold a month leaves only "月".
    if (m_dateLab)
        m_dateLab->setText((date.size() >= 7 ? date.substr(5, 2) : std::string()) + "月");
    ns::NotificationCenter::defaultCenter().post(
        QVCalendarCollectionCell::kNotification, this, { { "selectDay", date } });
    // m_dateDict holds only the month of the strip. For a day of another month the label changes
    // and the notification goes out, but no cell matches and the strip does not scroll.
    auto day = m_dateDict.find(date);
    if (day != m_dateDict.end() && m_dateScrollView)
        m_dateScrollView->scrollRectToVisible({ std::stoi(day->second) * 46.0 - 112.0, 0, 270, 49 }, true);
}

// ---- The date picker

void QVCalendarView::dataButAction() { showDataPicker(); }

void QVCalendarView::showDataPicker()
{
    ns::requireMainThread();
    // The picker opens at the present day, whatever day is chosen in the strip.
    m_datePicker->setDate(ns::Date::now(), false);
    // markView brings the cover to the front, so the picker has to be raised after it or it would
    // lie beneath the cover.
    markView(true);
    m_datePickerUIView->setHidden(false);
    view()->bringSubviewToFront(*m_datePickerUIView);
}

void QVCalendarView::datePickerButAction(ui::Control& sender)
{
    ns::requireMainThread();
    // Both picker buttons arrive here and are told apart by identity; any sender other than OK
    // just closes the picker.
    if (&sender == m_datePickerOKBut.get()) {
        m_dateSelect = ns::DateFormatter::format(m_datePicker->date(), "yyyy-MM-dd");
        dateLabUpdate(m_dateSelect);
        ns::logf("dataArray%@", m_dateArray.dump());
        calendarDataLoad(false);
    }
    hiddenDataPicker();
}

void QVCalendarView::hiddenDataPicker()
{
    ns::requireMainThread();
    markView(false);
    m_datePickerUIView->setHidden(true);
}

void QVCalendarView::markView(bool show)
{
    ns::requireMainThread();
    // Made at the first showing and kept; later calls only show, hide and raise it.
    if (!m_markView) {
        // It takes the window's keys while the picker shows: Escape is its
        // cancel, Return its 确定, and neither reaches the screen beneath.
        auto cover = std::make_shared<ui::CoverView>(ui::Screen::main().bounds());
        // The screen owns the cover and the cover its actions, so these hold the screen weakly.
        std::weak_ptr<QVCalendarView> weak = self();
        cover->setCancelAction([weak] {
            if (auto screen = weak.lock())
                screen->hiddenDataPicker();
        });
        cover->setDefaultAction([weak] {
            // Return takes the same path as a tap on OK by passing that button as the sender.
            if (auto screen = weak.lock(); screen && screen->m_datePickerOKBut)
                screen->datePickerButAction(*screen->m_datePickerOKBut);
        });
        m_markView = cover;
        m_markView->setBackgroundColor(ui::Color::fromRGB255(51, 51, 51).withAlpha(0.5));
        view()->addSubview(m_markView);
    }
    m_markView->setHidden(!show);
    if (show)
        view()->bringSubviewToFront(*m_markView);
}

void QVCalendarView::refreshStatusView()
{
    ns::requireMainThread();
    auto status = m_statusView;
    double x = m_type == 1 ? 78.0 : 170.0;
    // The animation holds its own pointer to the bar and needs nothing of the screen while it
    // runs.
    ui::View::animate(0.3, [status, x] {
        if (status)
            status->setFrame({ x, 36, 72, 4 });
    });
}

// ---- Loading and the switch

void QVCalendarView::calendarDataLoad(bool refresh)
{
    ns::requireMainThread();
    // A refresh keeps the side the user is on; a newly chosen day resets it. The dates compare as
    // text because year, month and day have fixed widths: with today 2024-05-07, the 8th sets 1
    // and the turn makes it 2, while the 7th or earlier sets 2 and ends on 1.
    if (!refresh) {
        ns::logf(" dateSelect = %@, dateTody = %@ ", m_dateSelect, m_dateTody);
        // The switch turns once below, so a later day ends on "待公布".
        m_type = m_dateSelect > m_dateTody ? 1 : 2;
        // This also reloads the table from the lists of the last load; the rows of the new day
        // follow in calendarDataLoadEnd.
        changeButHandle();
    }
    // The matching appStopAnim is in calendarDataLoadEnd, for success and failure alike.
    appStartAnim();
    AFNewsData::manager()->calendarDataLoadWithData(m_dateSelect);
}

void QVCalendarView::calendarDataLoadEnd(const std::optional<ns::Error>& error)
{
    ns::requireMainThread();
    // Runs after every load, whether a pull, the strip or the picker started it, so the strip
    // above the list is stopped in each case.
    if (m_dataTableView)
        if (auto strip = ui::PullToRefreshView::pullToRefreshView(*m_dataTableView))
            strip->stopAnimating();
    appStopAnim();
    // After a failure the stored rows are another day's: show none.
    m_calendarArray = error ? ns::Value::array() : AFNewsData::manager()->calendarArray();
    if (error) {
        ns::logf("calendar load failed: %@", error->localizedDescription());
        // An empty day says why; a pull or another day loads again.
        if (isVisible())
            AFUtils::alertMessage(kNetworkFailure);
    }
    // Both lists are rebuilt from the whole answer, so changeButHandle can switch sides without
    // loading. Entries that are not objects are dropped; an empty Actual counts as published,
    // since only the exact "待公布" is pending.
    m_publishArray = ns::Value::array();
    m_waitArray = ns::Value::array();
    for (const ns::Value& row : m_calendarArray)
        if (row.is_object())
            (ns::stringForKey(row, "Actual") == QVCalendarCell::kPending ? m_waitArray : m_publishArray).push_back(row);
    // m_type is read when the answer arrives, so a switch turned during the load is respected.
    m_showArray = m_type == 1 ? m_publishArray : m_waitArray;
    if (m_dataTableView)
        m_dataTableView->reloadData();
}

void QVCalendarView::changeAction() { changeButHandle(); }

// A pure turn to the other side: a caller that wants a certain side must set m_type to the
// opposite one first, as calendarDataLoad does. The button's title names the side now shown.
void QVCalendarView::changeButHandle()
{
    ns::requireMainThread();
    if (m_type != 1) {
        m_type = 1;
        m_changeBut->setTitle("已公布");
        m_changeBut->setTitleColor(kPublishedBlue);
    } else {
        m_type = 2;
        m_changeBut->setTitle(QVCalendarCell::kPending);
        m_changeBut->setTitleColor(ui::Color::black());
    }
    m_showArray = m_type == 1 ? m_publishArray : m_waitArray;
    m_dataTableView->reloadData();
}

// ---- Table

int QVCalendarView::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_showArray.size()); }

std::optional<double> QVCalendarView::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    // A row beyond the list gets no height instead of reading past the end.
    if (std::size_t(indexPath.row) >= m_showArray.size())
        return 0.0;
    return QVCalendarCell::cellHeight(m_showArray[std::size_t(indexPath.row)]);
}

std::shared_ptr<ui::TableViewCell> QVCalendarView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    // Takes a cell to reuse, or else a new one from the layout. If that fails too, the table still
    // gets a plain empty cell.
    auto cell = std::dynamic_pointer_cast<QVCalendarCell>(table.dequeueReusableCell(QVCalendarCell::kReuseIdentifier));
    if (!cell)
        cell = QVCalendarCell::loadFromLayout();
    if (!cell)
        return std::make_shared<ui::TableViewCell>();
    if (std::size_t(indexPath.row) >= m_showArray.size())
        return cell;
    const ns::Value& row = m_showArray[std::size_t(indexPath.row)];
    cell->setData(row);
    cell->contentView()->setBackgroundColor(ui::Color::clear());
    auto& button = *cell->stateButton();
    // A reused button still has the action of its former row; without this a tap would call
    // addEvent more than once. Tag 0 also keeps viewWithTag from finding it under the old row's
    // number.
    button.removeActions();
    button.setTag(0);
    if (ns::stringForKey(row, "Actual") == QVCalendarCell::kPending) {
        // The tag carries the row number: row 3 becomes kButtonTagBase + 3, and presentEditor
        // takes the base off again.
        button.setTag(indexPath.row + kButtonTagBase);
        std::weak_ptr<QVCalendarView> weak = self();
        button.addAction(ui::Control::Action([weak](ui::Control& sender) {
            if (auto screen = weak.lock())
                screen->addEvent(sender);
        }),
            ui::Control::TouchUpInside);
    }
    return cell;
}

// ---- Reminders

std::optional<svc::CalendarEvent> QVCalendarView::reminderForRow(const ns::Value& row, const std::string& year)
{
    // The row's time has no year, so the caller supplies it: "2024" and "05-07 20:30" make
    // "2024-05-07 20:30". Any other form fails to parse and gives no event.
    std::string text = year + "-" + ns::stringForKey(row, "Time");
    ns::logf("dateStr=%@", text);
    auto start = ns::DateFormatter("yyyy-MM-dd HH:mm").dateFromString(text);
    if (!start)
        return std::nullopt;
    svc::CalendarEvent event;
    event.title = ns::stringForKey(row, "Country") + ns::stringForKey(row, "Item");
    event.location = eventLocation();
    event.startDate = *start;
    event.endDate = start->addingTimeInterval(kEventDuration);
    event.alarmOffsets = { kAlarmOffset };
    ns::logf("startDate=%@", ns::DateFormatter::format(event.startDate, "yyyy-MM-dd HH:mm"));
    ns::logf("endDate=%@", ns::DateFormatter::format(event.endDate, "yyyy-MM-dd HH:mm"));
    return event;
}

void QVCalendarView::addEvent(ui::Control& sender)
{
    ns::requireMainThread();
    // Kept in a member because the answer to the access request may come later; presentEditor and
    // the completion handler read it from there.
    m_senderTag = sender.tag();
    // Granted access goes straight to the editor and an undecided one asks first; every other
    // status ends in the warning.
    switch (svc::EventStore::authorizationStatus()) {
    case svc::EventStore::AuthorizationStatus::Authorized:
        accessGrantedForCalendar();
        presentEditor();
        break;
    case svc::EventStore::AuthorizationStatus::NotDetermined: {
        std::weak_ptr<QVCalendarView> weak = self();
        m_eventStore->requestAccess([weak](bool granted) {
            auto screen = weak.lock();
            if (!screen)
                return;
            if (!granted) {
                screen->showPrivacyWarning();
                return;
            }
            screen->accessGrantedForCalendar();
            screen->presentEditor();
        });
        break;
    }
    default:
        showPrivacyWarning();
    }
}

// Needs granted access and has to run before presentEditor, since the editor gets its default
// calendar from the value stored here.
void QVCalendarView::accessGrantedForCalendar() { m_defaultCalendar = m_eventStore->defaultCalendarForNewEvents(); }

void QVCalendarView::showPrivacyWarning()
{
    std::make_shared<ui::AlertView>(
        "Privacy Warning", "Permission was not granted for Calendar", std::weak_ptr<ui::AlertViewDelegate>(), "OK")
        ->show();
}

void QVCalendarView::presentEditor()
{
    // A tag below the base wraps round to a huge index, so it is tested on its own as well. The
    // upper bound matters too: the list may have become shorter while the user answered the access
    // question.
    std::size_t index = std::size_t(m_senderTag - kButtonTagBase);
    if (m_senderTag < kButtonTagBase || index >= m_showArray.size())
        return;
    // The year comes from the chosen day. A row whose time cannot be read opens no editor.
    auto event = reminderForRow(m_showArray[index], m_dateSelect.substr(0, 4));
    if (!event) {
        ns::log("calendar row without a readable time: no reminder");
        return;
    }
    auto editor = std::make_shared<svc::EventEditViewController>(m_eventStore, std::move(*event));
    editor->setEditViewDelegate(self());
    presentViewController(editor, true);
}

void QVCalendarView::eventEditViewControllerDidComplete(svc::EventEditViewController&, Action action)
{
    ns::requireMainThread();
    std::weak_ptr<QVCalendarView> weak = self();
    // Copied now, because m_senderTag may name another button by the time the dismissal ends.
    int tag = m_senderTag;
    dismissViewController(true, [weak, tag, action] {
        auto screen = weak.lock();
        // The editor closes after any outcome, but only a saved event marks the button.
        if (!screen || action != Action::Saved)
            return;
        // The button is looked up by tag instead of being held, since its cell may have been
        // reused for another row meanwhile; if no button has the tag, nothing changes.
        if (auto button = std::dynamic_pointer_cast<ui::Button>(screen->view()->viewWithTag(tag))) {
            button->setTitle(QVCalendarCell::kRemindedTitle);
            button->setTitleColor(QVCalendarCell::remindColor());
        }
    });
}

std::string QVCalendarView::eventEditViewControllerDefaultCalendarForNewEvents(svc::EventEditViewController&)
{
    ns::requireMainThread();
    return m_defaultCalendar;
}
