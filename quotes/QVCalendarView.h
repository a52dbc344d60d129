#pragma once
// The financial calendar: the economic events of one day with country,
// importance, previous, forecast and actual values. A strip of the days of
// the current month chooses the day, a date picker any other day, a pull
// reloads it. The switch shows the day's published rows ("已公布") or its
// pending ones ("待公布"); a day after today opens on the pending ones.
// While the picker shows, its grey cover takes the window's keys: Escape
// cancels the picker and Return chooses its day, as its buttons do.
//
// A pending row's button adds a reminder to the device calendar through
// the system's event editor: the event "<country><item>" at "<the product's
// latin name>-财经日历" (setting "app.latinName"), in the year of the chosen day, an hour long, with an alarm 15
// minutes before. Without calendar access the editor is not offered (an
// alert says why); the row says "     已加提醒" only once the event was
// saved. Main thread only.

#include "AFLib/AFCalendarDataDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/services/EventEditViewController.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Control;
class DatePicker;
class Label;
}
class QVCalendarCollectionCell;

class QVCalendarView : public AppViewController,
                       public AFCalendarDataDelegate,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate,
                       public svc::EventEditViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVCalendarView_iPhone";
    static constexpr const char* kPageName = "Calendar";
    static constexpr const char* kEventId = "M_CALENDAR";
    static constexpr const char* kAdvertKey = "ADVERT_CALENDAR";
    // Where a reminder is: the product's latin name followed by "-财经日历".
    static std::string eventLocation();
    static constexpr double kEventDuration = 3600;
    static constexpr double kAlarmOffset = -15 * 60;
    static constexpr int kButtonTagBase = 100;
    static constexpr double kDayWidth = 48;

    QVCalendarView();
    ~QVCalendarView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void back();

    void appAdvertCheck();
    void advertButAction();

    // ---- Days
    void initView();
    void initDateScrollView();
    // The strip of the month of `date` ("yyyy-MM-dd").
    void initDateScrollViewWithDate(const std::string& date);
    static std::string weekWithDay(const std::string& date);
    void didSelectDay(std::size_t index);
    void dateLabUpdate(const std::string& date);
    void dataButAction();
    void showDataPicker();
    void datePickerButAction(ui::Control& sender);
    void hiddenDataPicker();
    void markView(bool show);
    void refreshStatusView();

    // ---- Loading and the switch
    void calendarDataLoad(bool refresh);
    void calendarDataLoadEnd(const std::optional<ns::Error>& error) override;
    void changeAction();
    void changeButHandle();

    // ---- Reminders
    void addEvent(ui::Control& sender);
    void eventEditViewControllerDidComplete(svc::EventEditViewController& editor, Action action) override;
    std::string eventEditViewControllerDefaultCalendarForNewEvents(svc::EventEditViewController&) override;
    // The reminder of a row for a day in `year`: nullopt when its time
    // cannot be read.
    static std::optional<svc::CalendarEvent> reminderForRow(const ns::Value& row, const std::string& year);

    // ---- Table
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override;

    const std::string& dateSelect() const { return m_dateSelect; }
    const std::string& dateTody() const { return m_dateTody; }
    int type() const { return m_type; }
    const ns::Value& showArray() const { return m_showArray; }
    const ns::Value& dateArray() const { return m_dateArray; }
    const std::vector<std::shared_ptr<QVCalendarCollectionCell>>& dayCells() const { return m_dayCells; }
    const std::shared_ptr<ui::Label>& dateLab() const { return m_dateLab; }
    const std::shared_ptr<ui::Button>& changeBut() const { return m_changeBut; }
    const std::shared_ptr<ui::TableView>& dataTableView() const { return m_dataTableView; }
    const std::shared_ptr<ui::ScrollView>& dateScrollView() const { return m_dateScrollView; }
    const std::shared_ptr<ui::View>& datePickerUIView() const { return m_datePickerUIView; }
    const std::shared_ptr<ui::DatePicker>& datePicker() const { return m_datePicker; }
    const std::shared_ptr<ui::Button>& advertBut() const { return m_advertBut; }
    const std::shared_ptr<svc::EventStore>& eventStore() const { return m_eventStore; }

private:
    std::shared_ptr<QVCalendarView> self();
    void presentEditor();
    void accessGrantedForCalendar();
    void showPrivacyWarning();

    std::string m_dateTody;
    std::string m_dateSelect;
    int m_type { 1 };
    ns::Value m_calendarArray = ns::Value::array();
    ns::Value m_publishArray = ns::Value::array();
    ns::Value m_waitArray = ns::Value::array();
    ns::Value m_showArray = ns::Value::array();
    ns::Value m_dateArray = ns::Value::array();
    std::map<std::string, std::string> m_dateDict;
    ns::Value m_advertDict;
    std::shared_ptr<ui::View> m_markView;
    int m_senderTag { 0 };
    std::shared_ptr<svc::EventStore> m_eventStore;
    std::string m_defaultCalendar;
    std::vector<std::shared_ptr<QVCalendarCollectionCell>> m_dayCells;

    std::shared_ptr<ui::ScrollView> m_dateScrollView;
    std::shared_ptr<ui::View> m_dateUICollectionView;
    std::shared_ptr<ui::Label> m_dateLab;
    std::shared_ptr<ui::Button> m_dataButton;
    std::shared_ptr<ui::TableView> m_dataTableView;
    std::shared_ptr<ui::Button> m_changeBut;
    std::shared_ptr<ui::View> m_statusView;
    std::shared_ptr<ui::View> m_datePickerUIView;
    std::shared_ptr<ui::DatePicker> m_datePicker;
    std::shared_ptr<ui::Button> m_datePickerOKBut;
    std::shared_ptr<ui::Button> m_datePickerCancelBut;
    std::shared_ptr<ui::Button> m_advertBut;
};
