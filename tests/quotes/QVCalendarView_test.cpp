// The financial calendar against the fake mobile site, on a virtual clock
// in a fixed zone: the strip, the month label, a day's load, the date
// picker, the switch, the rows, reminders through the event store and
// editor stand-ins, and a PNG of the screen.
#include "quotes/QVCalendarView.h"

#include "AFLib/AFDbManager.h"
#include "platform/desktop/EventTranslator.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/services/EventStore.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/DatePicker.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "quotes/QVCalendarCell.h"
#include "quotes/QVCalendarCollectionCell.h"
#include "shell/SVWaitingView.h"
#include "tests/fakes/FakeMobileSite.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/DesktopKeys.h"

namespace {

using screentest::waitFor;
using Strings = std::vector<std::string>;

// The result of dateFromString is dereferenced unchecked, so the text must match "yyyy-MM-dd
// HH:mm" exactly. Naming the zone gives the same seconds on a machine set to another zone.
double shanghai(const char* text)
{
    return ns::DateFormatter("yyyy-MM-dd HH:mm", "Asia/Shanghai").dateFromString(text)->timeIntervalSince1970();
}

// Builds one record with the keys of the calendar reply. LastValue and Prediction are the same for
// each row, as no test looks at them. An actual of "待公布" makes the row pending, while a figure
// makes it published.
ns::Value row(
    const std::string& time, const char* country, const char* item, const char* importance, const char* actual)
{
    return { { "Time", time }, { "Country", country }, { "Item", item }, { "Importance", importance },
        { "LastValue", "0.3%" }, { "Prediction", "0.2%" }, { "Actual", actual } };
}

// Two published and two pending events of a day ("MM-dd").
ns::Value dayRows(const std::string& monthDay)
{
    // The published rows come first and the pending ones last, so a test expects either the first
    // two items or the last two. The times carry month and day but no year, as in "12-12 20:30",
    // which the reminder test depends on.
    return ns::Value::array({ row(monthDay + " 08:30", "日本", "工业产出月率", "中", "0.5%"),
        row(monthDay + " 15:00", "德国", "消费者物价指数年率", "低", "1.1%"),
        row(monthDay + " 20:30", "美国", "非农就业人数", "高", "待公布"),
        row(monthDay + " 23:00", "欧元区", "消费者信心指数", "中", "待公布") });
}

// Holds the screen, its server and the clock for each test. The screen object exists before SetUp
// runs but is not shown until the test asks for it, so a test can still change the date or the
// server's data first.
class QVCalendarViewTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Today is a Saturday in mid-month, which leaves days on both sides of it in the strip:
        // index 10 is yesterday, 11 today and 12 tomorrow.
        clock.clock().setNow(shanghai("2026-12-12 10:00"));
        ns::Configuration::shared().set("mobileSite.baseUrl", mobile.url(""));
        // substr(5) drops the year, so "2026-12-11" gives rows dated "12-11". The October day
        // serves the picker tests and the last of December the reminder test.
        for (const char* day : { "2026-12-11", "2026-12-12", "2026-12-13", "2026-10-12", "2026-12-31" })
            mobile.setCalendar(day, dayRows(std::string(day).substr(5)));
        // The event store and the list of shown dialogs are static and outlive a test, so what an
        // earlier test left there would upset the counts made here.
        svc::EventStore::resetDevice();
        ui::Dialog::clearShownDialogs();
    }

    void TearDown() override
    {
        // Members are destroyed only after TearDown has returned, so without this the fixture
        // would still hold the screen while the base class takes down its surroundings.
        screen.reset();
        ScreenTest::TearDown();
    }

    // Shows the screen and waits for its first load. Tests set the clock, the access status and
    // the server's rows before calling this. A failed ASSERT in here ends this helper only, not
    // the test that called it.
    void showScreen()
    {
        show(screen);
        ns::RunLoop::main().advance(1);
        ASSERT_TRUE(waitFor([&] { return loadsDone(1); }));
    }

    // The count is the total of requests since the test began, not the new ones, so a second load
    // waits for 2. A request in the log only proves that the server was asked; the hidden overlay
    // shows that the screen has dealt with the reply.
    bool loadsDone(std::size_t count)
    {
        return mobile.requests("/Calendar.aspx").size() >= count && screen->appWaiting()->isHidden();
    }

    // The "Item" of every row the table shows.
    Strings shownItems()
    {
        // Reads the rows left after the split into published and pending, not the whole reply, so
        // the result changes with the switch.
        Strings items;
        for (const ns::Value& r : screen->showArray())
            items.push_back(ns::stringForKey(r, "Item"));
        return items;
    }

    // Needs at least one request to have been made, since back() on an empty list is undefined.
    // The query comes without its question mark, as in "date=2026-12-12".
    std::string lastRequestedDate() { return mobile.requests("/Calendar.aspx").back().query; }

    // The day cells drawn as chosen.
    Strings chosenDays()
    {
        // A bold day number is what marks the chosen cell. Returning a list rather than one day
        // lets a test notice two chosen cells, or none when the chosen day lies outside the month
        // in the strip.
        Strings days;
        for (const auto& cell : screen->dayCells())
            if (cell->day()->font().isBold())
                days.push_back(cell->day()->text());
        return days;
    }

    // The index counts from zero, so index 10 is the 11th. The loads argument is the total
    // expected, earlier loads included.
    void selectDay(std::size_t index, std::size_t loads)
    {
        screen->didSelectDay(index);
        ASSERT_TRUE(waitFor([&] { return loadsDone(loads); }));
    }

    // The order of these members matters: the clock is built first and destroyed last, and the
    // screen goes before the server it talks to.
    ns::ScopedVirtualClock clock;
    fakes::FakeMobileSite mobile;
    std::shared_ptr<QVCalendarView> screen = std::make_shared<QVCalendarView>();
};

}  // namespace

// Walks through the days around today in one run, so the load counts build up: 1 for today, 2 for
// the 13th, 3 for the 11th and 4 for the day that fails.
TEST_F(QVCalendarViewTest, TodayLoadsWithTheMonthStripAndTheSwitchSplitsPublishedFromPending)
{
    showScreen();
    EXPECT_EQ(lastRequestedDate(), "date=2026-12-12");
    EXPECT_EQ(screen->dateLab()->text(), "12月");
    ASSERT_EQ(screen->dateArray().size(), 31u);
    // Index 11 is the 12th. Each entry holds the bare day number for the cell, the weekday, and
    // the full date.
    EXPECT_EQ(
        screen->dateArray()[11], (ns::Value { { "day", "12" }, { "week", "周六" }, { "yyyy-mm-dd", "2026-12-12" } }));
    // Each day takes 48 points, so 31 days give a width of 1488.
    EXPECT_EQ(screen->dateScrollView()->contentSize().width, 48.0 * 31);
    EXPECT_EQ(chosenDays(), Strings { "12" });
    // The chosen cell is white and its neighbour grey, so the choice shows in the background as
    // well as in the bold number.
    EXPECT_EQ(screen->dayCells()[11]->imageView()->backgroundColor(), ui::Color::white());
    EXPECT_EQ(screen->dayCells()[10]->imageView()->backgroundColor(), ui::Color::fromRGB255(239, 239, 239));
    // The strip has scrolled away from the 1st by itself, to bring today into view.
    EXPECT_GT(screen->dateScrollView()->contentOffset().x, 0);

    // Today opens on the published rows; the switch shows the pending ones.
    EXPECT_EQ(screen->changeBut()->currentTitle(), "已公布");
    // The title's colour changes with the state too: blue for published and black for pending.
    EXPECT_EQ(screen->changeBut()->titleColorForState(ui::Control::Normal), ui::Color::fromRGB255(28, 81, 125));
    EXPECT_EQ(shownItems(), (Strings { "工业产出月率", "消费者物价指数年率" }));
    // Calling the action again would return to the published rows; it only chooses which part of
    // the loaded day is shown.
    screen->changeAction();
    EXPECT_EQ(screen->changeBut()->currentTitle(), "待公布");
    EXPECT_EQ(screen->changeBut()->titleColorForState(ui::Control::Normal), ui::Color::black());
    EXPECT_EQ(shownItems(), (Strings { "非农就业人数", "消费者信心指数" }));

    // A later day (tapped in the strip) opens on the pending rows, an
    // earlier one on the published.
    ASSERT_TRUE(ui::testing::tap(*screen->dayCells()[12]));
    ASSERT_TRUE(waitFor([&] { return loadsDone(2); }));
    EXPECT_EQ(lastRequestedDate(), "date=2026-12-13");
    EXPECT_EQ(screen->changeBut()->currentTitle(), "待公布");
    EXPECT_EQ(shownItems(), (Strings { "非农就业人数", "消费者信心指数" }));
    EXPECT_EQ(chosenDays(), Strings { "13" });
    // The 11th lies before today, so the switch goes back to published although the day before it
    // was showing pending rows.
    selectDay(10, 3);
    EXPECT_EQ(screen->changeBut()->currentTitle(), "已公布");
    EXPECT_EQ(chosenDays(), Strings { "11" });

    // A day the server cannot give is an empty day with the network
    // message, and the overlay goes.
    mobile.setFault(fakes::FakePeer::Fault::Fail);
    // Index 0 is the 1st. The failed request is still logged by the server, which is why the count
    // rises to 4.
    selectDay(0, 4);
    EXPECT_TRUE(screen->showArray().empty());
    auto alert = ui::testing::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), AppViewController::kNetworkFailure);
    alert->clickButtonAtIndex(0);
    // Both halves must be empty. If the failure had cleared only the visible rows, the switch
    // would bring back those of the 11th.
    screen->changeAction();
    EXPECT_TRUE(screen->showArray().empty());
}

// Today opens on the published rows, so the test first switches to pending. A reload that chose
// the half afresh would show up as a changed title and other rows.
TEST_F(QVCalendarViewTest, APullReloadsTheChosenDayOnceAndKeepsTheSwitch)
{
    showScreen();
    screen->changeAction();
    ASSERT_TRUE(screentest::pullAndWaitForTheLoad(*screen->dataTableView()));
    // Exactly two requests, the first load and the pull. This rules out a pull that loads twice,
    // and it also shows that using the switch asks the server for nothing.
    EXPECT_EQ(mobile.requests("/Calendar.aspx").size(), 2u);
    EXPECT_EQ(lastRequestedDate(), "date=2026-12-12");
    EXPECT_EQ(screen->changeBut()->currentTitle(), "待公布");
    EXPECT_EQ(shownItems(), (Strings { "非农就业人数", "消费者信心指数" }));
}

TEST_F(QVCalendarViewTest, StripsHaveTheDaysOfTheirMonth)
{
    showScreen();
    // A leap February, a common one and a month of 30 days. The dates lie in the middle, at the
    // start and at the end of their months, as the strip must begin on the 1st whichever day it is
    // given.
    struct Case {
        const char* date;
        std::size_t days;
        const char* firstWeek;
    } cases[] = { { "2028-02-10", 29, "周二" }, { "2027-02-01", 28, "周一" }, { "2026-04-30", 30, "周三" } };
    for (const auto& c : cases) {
        // Called repeatedly on one screen, so each call has to replace the days of the last. Added
        // to the 31 of December, the 29 of February would make 60.
        screen->initDateScrollViewWithDate(c.date);
        EXPECT_EQ(screen->dateArray().size(), c.days) << c.date;
        // For the leap February this is 48 × 29, or 1392 points.
        EXPECT_EQ(screen->dateScrollView()->contentSize().width, 48.0 * double(c.days)) << c.date;
        EXPECT_EQ(ns::stringForKey(screen->dateArray()[0], "week"), c.firstWeek) << c.date;
    }
    EXPECT_EQ(QVCalendarView::weekWithDay("2026-12-13"), "周日");
    // There is no month 13, and a date that cannot be read gives an empty weekday, not a wrong
    // one.
    EXPECT_EQ(QVCalendarView::weekWithDay("2026-13-01"), "");
}

// Opens the picker twice, since cancelling must leave the chosen day alone while confirming loads
// the new one even when the strip does not contain it.
TEST_F(QVCalendarViewTest, ThePickerLoadsADayOfAnotherMonthAndCancelKeepsTheDay)
{
    showScreen();
    screen->dataButAction();
    ASSERT_FALSE(screen->datePickerUIView()->isHidden());
    auto cancel = std::dynamic_pointer_cast<ui::Button>(ui::testing::findByText(screen->view(), "取消"));
    // The pointer is tested first, because tap takes a reference and the search or the cast may
    // have given null.
    ASSERT_TRUE(cancel && ui::testing::tap(*cancel));
    EXPECT_TRUE(screen->datePickerUIView()->isHidden());
    EXPECT_EQ(screen->dateSelect(), "2026-12-12");

    screen->dataButAction();
    // Two months back from 2026-12-12 is 2026-10-12. The day wheel is not touched, so the 12th
    // stays.
    screen->datePicker()->turn(ui::DatePicker::Month, -2);
    // Taken before the choice is confirmed, to compare with the position afterwards. The strip
    // must not jump when the chosen day belongs to another month.
    double offset = screen->dateScrollView()->contentOffset().x;
    auto ok = std::dynamic_pointer_cast<ui::Button>(ui::testing::findByText(screen->view(), "确定"));
    ASSERT_TRUE(ok && ui::testing::tap(*ok));
    ASSERT_TRUE(waitFor([&] { return loadsDone(2); }));
    EXPECT_EQ(screen->dateSelect(), "2026-10-12");
    EXPECT_EQ(lastRequestedDate(), "date=2026-10-12");
    EXPECT_EQ(screen->dateLab()->text(), "10月");
    // The label already says October while the strip still holds December, so no cell may be drawn
    // as chosen, not even December's own 12th.
    EXPECT_TRUE(chosenDays().empty());  // the strip stays on this month
    EXPECT_EQ(screen->dateScrollView()->contentOffset().x, offset);
    EXPECT_EQ(screen->dateArray().size(), 31u);
    EXPECT_TRUE(screen->datePickerUIView()->isHidden());
}

// The picker's grey cover takes the window's keys: Escape cancels the
// picker, not the calendar beneath it, and Return chooses its day as 确定
// does. With the picker gone Escape goes back from the calendar.
TEST_F(QVCalendarViewTest, EscapeCancelsThePickerAndReturnChoosesItsDay)
{
    // A plain controller goes in first and the calendar is pushed on top, so that Escape has a
    // screen to go back to. This is why showScreen is not used here.
    show(std::make_shared<ui::ViewController>());
    navigation->pushViewController(screen, false);
    ns::RunLoop::main().advance(1);
    ASSERT_TRUE(waitFor([&] { return loadsDone(1); }));
    desktop::EventTranslator input(window, desktop::ContentFit::atScale(window->bounds().size, 1));
    // Sends a whole key stroke and reports whether the key going down was taken. The release is
    // sent as well, so that no key stays held for the next press.
    auto press = [&](SDL_Keycode key) {
        const bool taken = input.handle(testsupport::keyDown(key));
        input.handle(testsupport::keyUp(key));
        return taken;
    };

    screen->dataButAction();
    EXPECT_TRUE(press(SDLK_ESCAPE));
    EXPECT_TRUE(screen->datePickerUIView()->isHidden());
    // Escape may act once only: closing the picker and also popping the calendar would leave the
    // root controller on top.
    EXPECT_EQ(navigation->topViewController().get(), screen.get()) << "went back under the picker";
    EXPECT_EQ(screen->dateSelect(), "2026-12-12");

    screen->dataButAction();
    screen->datePicker()->turn(ui::DatePicker::Month, -2);
    // Return must do the same as the confirm button: load the day on the wheels, close the picker
    // and leave the calendar on top.
    EXPECT_TRUE(press(SDLK_RETURN));
    ASSERT_TRUE(waitFor([&] { return loadsDone(2); }));
    EXPECT_EQ(screen->dateSelect(), "2026-10-12");
    EXPECT_TRUE(screen->datePickerUIView()->isHidden());
    EXPECT_EQ(navigation->topViewController().get(), screen.get());

    EXPECT_TRUE(press(SDLK_ESCAPE));
    // Going back is animated, so the virtual clock is moved on by the length of the transition
    // before the top controller is read.
    ns::RunLoop::main().advance(ui::ViewController::kTransitionDuration);
    EXPECT_NE(navigation->topViewController().get(), screen.get()) << "the calendar stayed with no cover over it";
}

// Uses the cell alone, without server or screen. One cell takes all the cases in turn, so whatever
// a case sets must be undone by the next, such as the red text of an important event.
TEST(QVCalendarCellTest, StarsColoursStateButtonHeightAndFlag)
{
    auto cell = QVCalendarCell::loadFromLayout();
    ASSERT_TRUE(cell);
    const ui::Color red = ui::Color::fromRGB255(214, 48, 48);
    // High, medium and low importance give five, three and one stars, and an empty importance
    // counts as low. A pending event gets the alarm clock whatever its importance. A country
    // without a flag, such as "火星", leaves the image empty.
    struct Case {
        const char* importance;
        const char* actual;
        const char* country;
        const char* stars;
        const char* background;
        const char* title;
        const char* flag;
    } cases[] = {
        { "高", "1.4%", "美国", "news_star_5.png", "lv_red", "已公布", "usa.png" },
        { "中", "1.4%", "OECD", "news_star_3.png", "lv_orange", "已公布", "oecd.png" },
        { "低", "1.4%", "火星", "news_star_1.png", "lv_green", "已公布", "" },
        { "", "待公布", "英国", "news_star_1.png", "alarmClock.png", "     点击提醒", "uk.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.importance) + " " + c.actual);
        cell->setData(row("12-12 20:30", c.country, "非农", c.importance, c.actual));
        EXPECT_EQ(cell->itemImportanceImageView()->image().name(), c.stars);
        EXPECT_EQ(cell->stateButton()->backgroundImageForState(ui::Control::Normal).name(), c.background);
        EXPECT_EQ(cell->stateButton()->currentTitle(), c.title);
        // The reminder prompt of a pending event is blue, while a published one has white text on
        // its coloured background.
        EXPECT_EQ(cell->stateButton()->titleColorForState(ui::Control::Normal),
            std::string(c.actual) == "待公布" ? ui::Color::fromRGB255(97, 144, 192) : ui::Color::white());
        bool important = std::string(c.importance) == "高";
        // The name of an important event is plain red, but its figures use the darker red defined
        // above, so the two are compared separately.
        EXPECT_EQ(cell->itemItem()->textColor(), important ? ui::Color::red() : ui::Color::black());
        EXPECT_EQ(cell->itemActual()->textColor(), important ? red : ui::Color::black());
        EXPECT_EQ(cell->itemLab1()->textColor(), important ? red : ui::Color::black());
        EXPECT_EQ(cell->itemItem()->text(), std::string(c.country) + " 非农");
        // The row shows only the time of day, so "12-12 20:30" becomes "20:30".
        EXPECT_EQ(cell->itemTime()->text(), "20:30");
        EXPECT_EQ(cell->itemCountry()->image().name(), c.flag);
    }
    // One line, and a long name cut to two lines: the row stops growing.
    double one = QVCalendarCell::cellHeight(row("12-12 20:30", "美国", "非农", "高", ""));
    double longName = QVCalendarCell::cellHeight(
        row("20:30", "美国", "密歇根大学消费者信心指数初值与一年期通胀预期以及五年期通胀预期终值", "高", ""));
    double longer = QVCalendarCell::cellHeight(row("20:30", "美国",
        "密歇根大学消费者信心指数初值与一年期通胀预期以及五年期通胀预期终值，另附十年期预期", "高", ""));
    // The row takes 70 points besides the name. A name on one line must make it more than 10
    // points lower than a name on two lines.
    EXPECT_LT(one, QVCalendarCell::twoLinesHeight() + 70 - 10);
    EXPECT_NEAR(longName, QVCalendarCell::twoLinesHeight() + 70, 1);
    // The longer text adds a clause to a name that already fills two lines. Equal heights show
    // that the surplus is cut off and does not make a third line.
    EXPECT_EQ(longer, longName);
    // A time that has no date in front is shown whole, so the part before the space is optional.
    cell->setData(row("20:30", "美国", "x", "", ""));
    EXPECT_EQ(cell->itemTime()->text(), "20:30");
}

// The server's rows name no year, so the reminder has to take it from the chosen day. Around New
// Year that differs from the clock's year, which is the case tried here.
TEST_F(QVCalendarViewTest, AReminderIsSavedWithAnAlarmInTheYearOfTheChosenDay)
{
    // New Year's day; the user picks 31 December of the year before.
    clock.clock().setNow(shanghai("2027-01-01 09:00"));
    // Access is granted beforehand, so tapping the button leads straight to the editor without a
    // question to the user.
    svc::EventStore::setAuthorizationStatus(svc::EventStore::AuthorizationStatus::Authorized);
    showScreen();
    screen->dataButAction();
    // Each wheel turns within its own range without carrying over: 2027-01-01 becomes 2026-01-01,
    // then 2026-12-01, then 2026-12-31.
    for (auto wheel : { ui::DatePicker::Year, ui::DatePicker::Month, ui::DatePicker::Day })
        screen->datePicker()->turn(wheel, -1);
    screen->datePickerButAction(
        *std::dynamic_pointer_cast<ui::Control>(ui::testing::findByText(screen->view(), "确定")));
    ASSERT_TRUE(waitFor([&] { return loadsDone(2); }));
    ASSERT_EQ(screen->dateSelect(), "2026-12-31");
    screen->changeAction();  // an earlier day opens on the published rows
    ASSERT_EQ(shownItems(), (Strings { "非农就业人数", "消费者信心指数" }));
    auto table = screen->dataTableView();
    // The table makes its cells during layout, so without this cellForRow might have no cell to
    // give.
    table->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<QVCalendarCell>(table->cellForRow({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->stateButton()->tag(), 100);
    ASSERT_TRUE(ui::testing::tap(*cell->stateButton()));
    // The editor is presented through the run loop, so it is looked up only after the loop has
    // run.
    ns::RunLoop::main().advance(1);
    auto editor = std::dynamic_pointer_cast<svc::EventEditViewController>(screen->presentedViewController());
    ASSERT_TRUE(editor);
    const svc::CalendarEvent& event = editor->event();
    // Country and item are joined without a space here, unlike in the row, where a space stands
    // between them.
    EXPECT_EQ(event.title, "美国非农就业人数");
    EXPECT_EQ(event.location, "Brenmoor-财经日历");
    // The row says "12-31 20:30". With the clock's year the event would start on 2027-12-31, a
    // year late.
    EXPECT_EQ(event.startDate.timeIntervalSince1970(), shanghai("2026-12-31 20:30"));
    EXPECT_EQ(event.endDate.timeIntervalSince(event.startDate), 3600);
    // The offset is in seconds from the start, so -900 sounds the alarm 15 minutes before, at
    // 20:15.
    EXPECT_EQ(event.alarmOffsets, std::vector<double> { -900 });

    // Cancelling leaves the row as it was; saving marks it.
    editor->cancel();
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(cell->stateButton()->currentTitle(), "     点击提醒");
    ASSERT_TRUE(ui::testing::tap(*cell->stateButton()));
    ns::RunLoop::main().advance(1);
    editor = std::dynamic_pointer_cast<svc::EventEditViewController>(screen->presentedViewController());
    // The editor is fetched anew because the cancelled one is gone; the second tap presents
    // another.
    ASSERT_TRUE(editor && editor->save());
    ns::RunLoop::main().advance(1);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(cell->stateButton()->currentTitle(), "     已加提醒");
    // One event after two editors: the cancelled one must have saved nothing.
    ASSERT_EQ(svc::EventStore::savedEvents().size(), 1u);
    EXPECT_EQ(svc::EventStore::savedEvents()[0].calendar, svc::EventStore::kDefaultCalendar);
}

// Access that is not yet decided depends on the user's answer. Once it is denied or restricted,
// the answer no longer counts.
TEST_F(QVCalendarViewTest, CalendarAccessIsAskedOnceAndADenialOffersNoEditor)
{
    // The last two cases have a user who would agree, yet expect no editor. That shows the user is
    // not asked again after a refusal.
    struct Case {
        svc::EventStore::AuthorizationStatus status;
        bool userGrants;
        bool editor;
    } cases[] = {
        { svc::EventStore::AuthorizationStatus::NotDetermined, true, true },
        { svc::EventStore::AuthorizationStatus::NotDetermined, false, false },
        { svc::EventStore::AuthorizationStatus::Denied, true, false },
        { svc::EventStore::AuthorizationStatus::Restricted, true, false },
    };
    showScreen();
    screen->changeAction();  // the pending rows
    auto table = screen->dataTableView();
    table->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<QVCalendarCell>(table->cellForRow({ 0, 0 }));
    ASSERT_TRUE(cell);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status) * 10 + c.userGrants);
        // The reset comes before the two settings below, which it would otherwise wipe out. One
        // screen and one cell serve all four cases.
        svc::EventStore::resetDevice();
        svc::EventStore::setAuthorizationStatus(c.status);
        svc::EventStore::setUserGrantsAccess(c.userGrants);
        ui::Dialog::clearShownDialogs();
        // Called directly with the row's button, so each case runs the same path without depending
        // on where a tap lands.
        screen->addEvent(*cell->stateButton());
        ns::RunLoop::main().advance(1);
        auto editor = std::dynamic_pointer_cast<svc::EventEditViewController>(screen->presentedViewController());
        EXPECT_EQ(editor != nullptr, c.editor);
        // Exactly one of the two may appear, the editor or the privacy warning.
        EXPECT_EQ(ui::Dialog::shownDialogs().size(), c.editor ? 0u : 1u);
        if (!c.editor) {
            EXPECT_EQ(ui::Dialog::shownDialogs()[0]->title(), "Privacy Warning");
        }
        // The editor must be gone before the next case, or that case would find it still presented
        // and take it for its own.
        if (editor) {
            editor->cancel();
            ns::RunLoop::main().advance(1);
        }
        for (const auto& dialog : ui::Dialog::shownDialogs())
            dialog->dismissWithClickedButtonIndex(0, false);
    }
}

// Makes three pictures for the eye: today with its advert, a later day with pending rows, and the
// picker over that day. Only the place of the advert is checked by numbers.
TEST_F(QVCalendarViewTest, RendersTheDayWithItsRows)
{
    // Replaces the rows given in SetUp. It must come before the screen is shown, as showing it
    // loads this day.
    mobile.setCalendar("2026-12-12",
        ns::Value::array({
            row("12-12 08:30", "日本", "10月工业产出月率", "中", "0.5%"),
            row("12-12 15:00", "德国", "11月消费者物价指数年率终值", "低", "1.1%"),
            row("12-12 17:30", "英国", "10月工业产出月率", "高", "-0.2%"),
            row("12-12 18:00", "OECD", "综合领先指标", "低", "100.2"),
            row("12-12 21:30", "美国", "11月零售销售月率", "高", "0.6%"),
        }));
    // The advert goes into the database before the screen reads it and is deleted once the screen
    // is up, so that screens in later tests do not find it.
    AFDbManager::dbManager()->appAdvertInsertDataWithKindKind(
        "app_finance", "ADVERT_CALENDAR", "数据行情解读", "http://ads.test/calendar", ns::Value(), "");
    showScreen();
    AFDbManager::dbManager()->appAdvertDeleteAllData();
    // The advert's whole title shows, beside the screen's own.
    auto& advert = *screen->advertBut();
    ASSERT_FALSE(advert.isHidden());
    // Frames are only valid after layout, and the checks below compare them.
    window->layoutIfNeeded();
    EXPECT_EQ(advert.currentTitle(), "数据行情解读");
    // A label at least as wide as its text needs does not cut the title short.
    EXPECT_GE(advert.titleLabel()->frame().width(), advert.titleLabel()->sizeThatFits({}).width);
    auto title = ui::testing::findByText(screen->view(), "财经日历");
    ASSERT_TRUE(title);
    // Both frames are converted to window coordinates, since the frames themselves are relative to
    // each view's own parent. The title must end before the advert begins.
    EXPECT_LE(title->convertRect(title->bounds(), nullptr).maxX(), advert.convertRect(advert.bounds(), nullptr).minX());
    std::string path = screentest::pngPath("QVCalendarView.png");
    ASSERT_TRUE(ui::testing::writePNG(*window, path));
    std::cout << "PNG: " << path << "\n";
    // The new rows must be in place before the 13th is chosen. Being a later day, it opens on
    // pending, so both rows appear in the picture.
    mobile.setCalendar("2026-12-13",
        ns::Value::array({
            row("12-13 09:30", "中国", "11月社会消费品零售总额年率", "高", "待公布"),
            row("12-13 20:30", "美国", "密歇根大学消费者信心指数初值与通胀预期", "中", "待公布"),
        }));
    selectDay(12, 2);
    path = screentest::pngPath("QVCalendarView-pending.png");
    ASSERT_TRUE(ui::testing::writePNG(*window, path));
    screen->dataButAction();
    path = screentest::pngPath("QVCalendarView-picker.png");
    ASSERT_TRUE(ui::testing::writePNG(*window, path));
}
