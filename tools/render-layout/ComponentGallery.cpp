/*
 * Fills a window with one of four demo scenes, picked by name, each already in the state worth
 * looking at: a dialog open, a side menu out, a calendar with a day selected and others marked, a
 * table header refreshing. showComponent compares the name and hands the window to one scene
 * function, which installs its own root controller, makes the window visible and only then brings
 * the component into that state. Three of the scenes use the quote screen as their backdrop.
 * Nothing is kept here between calls.
 */
#include "ComponentGallery.h"

#include "QuoteDemoScreen.h"

#include "platform/foundation/Date.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "ui/DateConvenience.h"
#include "ui/ExpandedColor.h"
#include "ui/ModalAlertView.h"
#include "ui/MonthCalendarView.h"
#include "ui/ScrollViewPullRefresh.h"
#include "ui/SideMenuController.h"

namespace {

std::shared_ptr<ui::ViewController> quoteScreen()
{
    return std::make_shared<ui::NavigationController>(std::make_shared<QuoteDemoScreen>());
}

std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text, double size, ui::Color color)
{
    auto l = std::make_shared<ui::Label>(frame);
    l->setText(text);
    l->setFont(cg::Font::systemFont(size));
    l->setTextColor(color);
    return l;
}

void showDialog(ui::Window& window)
{
    window.setRootViewController(quoteScreen());
    window.makeKeyAndVisible();
    // The texts are laid out by hand against this 270 point width: the title spans all of it so
    // that it centres, and the comment leaves 20 on each side (20 + 230 + 20).
    auto content = std::make_shared<ui::View>(ui::Rect { 0, 0, 270, 240 });
    content->setBackgroundColor(ui::Color::white());
    content->layer().cornerRadius = 7;
    auto title = label({ 0, 16, 270, 24 }, "美元指数投票", 18, ui::Color::black());
    title->setTextAlignment(ui::TextAlignment::Center);
    content->addSubview(title);
    auto comment = label({ 20, 56, 230, 100 }, "您看涨美元指数。请写下您的理由（可选，最多140字）：", 14,
        ui::Color::darkGray());
    comment->setNumberOfLines(0);
    content->addSubview(comment);
    auto alert = ui::ModalAlertView::make();
    alert->setContainerView(content);
    alert->show();
}

void showMenu(ui::Window& window)
{
    auto menuScreen = std::make_shared<ui::ViewController>();
    auto menuView = std::make_shared<ui::View>(ui::Rect { 0, 0, 320, 480 });
    menuView->setBackgroundColor(ui::Color::fromRGB(0x2b2f36));
    // The loop's bound of 5 must match this list. Row i starts at 60 + 50 * i, so the rows run
    // from 60 to 260 within the 480 high view.
    const char* items[] = { "行情", "资讯", "财经日历", "交易", "我的" };
    for (int i = 0; i < 5; ++i)
        menuView->addSubview(label({ 24, 60.0 + i * 50, 180, 30 }, items[i], 18, ui::Color::white()));
    menuScreen->setView(menuView);
    auto container = std::make_shared<ui::SideMenuController>(quoteScreen());
    container->setLeftViewController(menuScreen);
    window.setRootViewController(container);
    window.makeKeyAndVisible();
    container->showLeftController(false);
}

void showCalendar(ui::Window& window)
{
    auto screen = std::make_shared<ui::ViewController>();
    auto view = std::make_shared<ui::View>(ui::Rect { 0, 0, 320, 480 });
    view->setBackgroundColor(ui::Color::white());
    screen->setView(view);
    screen->setTitle("财经日历");
    window.setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window.makeKeyAndVisible();
    auto calendar = ui::MonthCalendarView::make();
    view->addSubview(calendar);
    calendar->reset();
    int today = ui::DateConvenience::day(ns::Date::now());
    int days = ui::DateConvenience::numDaysInMonth(ns::Date::now());
    // Selects a neighbour of today that stays within the month: the 15th gives 16, while the 31st
    // of a 31-day month gives 30.
    calendar->selectDate(today < days ? today + 1 : today - 1);
    // Four marks, three colours: the last takes the default colour.
    calendar->markDates({ 3, 8, today, 22 }, { ui::Color::fromRGB(0xd9362b), ui::Color::fromRGB(0x2e9e4f),
                                                 ui::Color::fromRGB(0x006dbc) });
}

void showPull(ui::Window& window)
{
    window.setRootViewController(quoteScreen());
    window.makeKeyAndVisible();
    auto tables = window.rootViewController()->view()->viewsMatching(
        [](const ui::View& view) { return dynamic_cast<const ui::TableView*>(&view) != nullptr; });
    // The cast needs no check of its own, as the filter above let through only table views; the
    // first match is used.
    auto table = tables.empty() ? nullptr : std::static_pointer_cast<ui::TableView>(tables.front());
    if (!table)
        return;
    // The header has to be attached before the next two lines use it. The callback is empty, so it
    // does nothing to end the refresh.
    ui::ScrollViewPullRefresh::addHeaderWithCallback(*table, [] {});
    ui::ScrollViewPullRefresh::header(*table)->setLastUpdateTime(ns::Date::now().addingTimeInterval(-3600));
    ui::ScrollViewPullRefresh::headerBeginRefreshing(*table);
}

}  // namespace

// False means an unknown name, with the window left untouched. True means only that the name
// matched: "pull" returns it even when no table was found.
bool showComponent(const std::string& name, ui::Window& window)
{
    if (name == "dialog")
        showDialog(window);
    else if (name == "menu")
        showMenu(window);
    else if (name == "calendar")
        showCalendar(window);
    else if (name == "pull")
        showPull(window);
    else
        return false;
    return true;
}
