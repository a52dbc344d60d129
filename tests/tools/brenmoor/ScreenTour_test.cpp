// The tour over a small app of tabs: screens are drawn, unreachable ones
// are skipped lines, and a screen that never finishes loading times out in
// the index while the tour goes on. A screen that shows no content (a list
// without rows, a failure line in the log while it was taken) fails the
// tour, and the load time runs until the content came.
#include "tools/brenmoor/ScreenTour.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Window.h"
#include "shell/ScreenRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::shared_ptr<ui::ViewController> screen(const std::string& title)
{
    auto controller = std::make_shared<ui::ViewController>();
    controller->setTitle(title);
    return controller;
}

// A screen with one list: its rows (their heights) come `delay` seconds
// after it appears, and it logs `logLine` as it appears.
class ListScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    ListScreen(std::string title, std::vector<double> heights, double delay = 0, std::string logLine = {})
        : m_heights(std::move(heights))
        , m_delay(delay)
        , m_logLine(std::move(logLine))
    {
        setTitle(std::move(title));
    }
    void viewDidLoad() override
    {
        m_table = std::make_shared<ui::TableView>(view()->bounds());
        m_table->setIdentifier("listTableView");
        view()->addSubview(m_table);
        auto self = std::static_pointer_cast<ListScreen>(sharedSelf());
        m_table->setDataSource(self);
        m_table->setDelegate(self);
    }
    void viewDidAppear(bool) override
    {
        if (!m_logLine.empty())
            ns::log(m_logLine);
        std::weak_ptr<ListScreen> weak = std::static_pointer_cast<ListScreen>(sharedSelf());
        m_fill = ns::Timer::scheduled(m_delay, false, [weak](ns::Timer&) {
            if (auto self = weak.lock()) {
                self->m_shown = self->m_heights;
                self->m_table->reloadData();
            }
        });
    }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(m_shown.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override
    {
        return std::make_shared<ui::TableViewCell>();
    }
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override
    {
        return m_shown.at(static_cast<std::size_t>(path.row));
    }

private:
    std::vector<double> m_heights;
    std::vector<double> m_shown;
    double m_delay;
    std::string m_logLine;
    std::shared_ptr<ui::TableView> m_table;
    std::shared_ptr<ns::Timer> m_fill;
};

// Three tabs in a shown window; home keeps a spinner going, so it never
// finishes loading.
std::shared_ptr<ui::Window> showTabsWithAHomeThatNeverLoads()
{
    auto home = screen("首页");
    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    home->view()->addSubview(spinner);
    spinner->startAnimating();
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ home, screen("策略"), screen("我") });
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(tabs));
    window->makeKeyAndVisible();
    return window;
}

}  // namespace

TEST(ScreenTour, DrawsWhatIsBuiltSkipsTheRestAndTimesOutWhatNeverLoads)
{
    auto window = showTabsWithAHomeThatNeverLoads();

    ScreenRegistry::shared().add("Menu", "no tap leads there", [] { return screen("菜单"); });
    auto directory = std::filesystem::path(std::getenv("BRENMOOR_HOME")) / "tour";
    ScreenTour tour(directory, 0.6);
    ns::Error error;
    ASSERT_TRUE(tour.run(&error)) << error.localizedDescription();

    std::map<std::string, std::string> lines;
    for (const auto& entry : tour.entries())
        lines[entry.screen] = entry.line();
    EXPECT_EQ(lines["first-screen"], "first-screen\t01-first-screen.png\ttimed out after 0.6 s\tthe start");
    EXPECT_EQ(lines["tab-1"], "tab-1\t02-tab-1.png\ttimed out after 0.6 s\ttab 首页");
    EXPECT_TRUE(lines["tab-2"].starts_with("tab-2\t03-tab-2.png\t0.")) << lines["tab-2"];
    EXPECT_TRUE(lines["tab-2"].ends_with("\ttab 策略")) << lines["tab-2"];
    EXPECT_TRUE(lines["tab-3"].starts_with("tab-3\t04-tab-3.png\t0.")) << lines["tab-3"];
    EXPECT_EQ(lines["quote-list"], "quote-list\t-\tskipped: no tab titled \"行情\" yet\ttab 行情");
    EXPECT_EQ(lines["news-list"], "news-list\t-\tskipped: no way to it from the first tab yet\t首页 → 新闻");
    EXPECT_EQ(
        lines["live-flash"], "live-flash\t-\tskipped: no screen MainView to start from\t--screen MainView → 直播");
    EXPECT_TRUE(lines["me-tab"].starts_with("me-tab\t05-me-tab.png\t0.")) << lines["me-tab"];
    // A registered screen is visited as --screen opens it.
    EXPECT_TRUE(lines["Menu"].starts_with("Menu\t")) << lines["Menu"];
    EXPECT_TRUE(lines["Menu"].ends_with("\t--screen Menu; no tap leads there")) << lines["Menu"];
    for (const char* png : { "01-first-screen.png", "02-tab-1.png", "03-tab-2.png" })
        EXPECT_TRUE(std::filesystem::exists(directory / png)) << png;
    auto index = ns::Files::read(directory / ScreenTour::kIndexFile);
    ASSERT_TRUE(index);
    EXPECT_NE(index->find(lines["tab-3"] + "\n"), std::string::npos);
    ScreenRegistry::shared().clear();
    ui::Application::resetShared();
}

// A walk with an end (a soak's) takes the screen under way when the end
// comes, and no other after it; it has walked all the same.
TEST(ScreenTour, AWalkEndsWithTheScreenUnderWayAtItsEnd)
{
    // The first screen waits out the time-out.
    auto window = showTabsWithAHomeThatNeverLoads();

    ScreenTour::Options options;
    options.endsAt = ns::Clock::current().monotonic() + 0.3;
    ScreenTour tour({}, 0.6, options);
    ns::Error error;
    ASSERT_TRUE(tour.run(&error)) << error.localizedDescription();
    ASSERT_EQ(tour.entries().size(), 1u);
    EXPECT_EQ(tour.entries().front().screen, "first-screen");
    ui::Application::resetShared();
}

// "registered:K/N" walks every Nth registered screen from the Kth, so that
// the N shares of a split take each screen once; a share that is not one
// is no part of the tour.
TEST(ScreenTour, TheSharesOfTheRegisteredScreensTakeEachOnce)
{
    auto window = showTabsWithAHomeThatNeverLoads();
    const std::vector<std::string> names { "A", "B", "C", "D", "E" };
    for (const std::string& name : names)
        ScreenRegistry::shared().add(name, "no tap leads there", [name] { return screen(name); });
    auto walk = [](const std::string& part) {
        ScreenTour tour({}, 0.2, ScreenTour::Options { .registered = true, .loggedIn = false, .only = { part } });
        EXPECT_TRUE(tour.run());
        std::vector<std::string> walked;
        for (const auto& entry : tour.entries())
            if (entry.screen != "first-screen")
                walked.push_back(entry.screen);
        return walked;
    };
    EXPECT_EQ(walk("registered:1/2"), (std::vector<std::string> { "A", "C", "E" }));
    EXPECT_EQ(walk("registered:2/2"), (std::vector<std::string> { "B", "D" }));
    EXPECT_EQ(walk("registered:1/1"), names);
    std::vector<std::string> thirds;
    for (const char* third : { "registered:1/3", "registered:2/3", "registered:3/3" })
        std::ranges::copy(walk(third), std::back_inserter(thirds));
    std::ranges::sort(thirds);
    EXPECT_EQ(thirds, names);

    EXPECT_TRUE(ScreenTour::isPart("registered"));
    for (const char* notAPart :
        { "registered:0/2", "registered:3/2", "registered:1", "registered:1/", "registered:/2", "registered:-1/2",
            "registered:1/2x", "registered:+1/2", "registered1/2", "registered:99999999999999999999/2" })
        EXPECT_FALSE(ScreenTour::isPart(notAPart)) << notAPart;
    ScreenRegistry::shared().clear();
    ui::Application::resetShared();
}

TEST(ScreenTour, FailsAStepWhoseScreenShowsNoContent)
{
    constexpr double kListDelay = 0.3;
    struct Case {
        const char* screen;
        std::shared_ptr<ui::ViewController> make;
        const char* empty;  // what the index says, "" for content
    } cases[] = {
        // The live flash's history refused: only its "more" row, of no height.
        { "tab-1", std::make_shared<ListScreen>("直播", std::vector<double> { 0 }),
            "the list listTableView shows no rows" },
        { "tab-2", std::make_shared<ListScreen>("行情", std::vector<double> { 44, 44, 44 }, kListDelay), "" },
        // A calendar day without events.
        { "tab-3", std::make_shared<ListScreen>("日历", std::vector<double> {}),
            "the list listTableView shows no rows" },
        { "tab-4",
            std::make_shared<ListScreen>(
                "新闻", std::vector<double> { 44 }, 0, " error= Request failed: forbidden (403)"),
            "the log:  error= Request failed: forbidden (403)" },
        // The services' own "<what> failed: <why>" lines.
        { "tab-5",
            std::make_shared<ListScreen>("日历", std::vector<double> { 44 }, 0,
                "calendar load failed: The request timed out."),
            "the log: calendar load failed: The request timed out." },
        { "tab-6",
            std::make_shared<ListScreen>("社区", std::vector<double> { 44 }, 0,
                " community request /vote/list failed: Could not connect to the server."),
            "the log:  community request /vote/list failed: Could not connect to the server." },
        // The user's own picks: none in a new home, and rightly so.
        { "MarketSelfView", std::make_shared<ListScreen>("自选", std::vector<double> {}), "" },
    };
    std::vector<std::shared_ptr<ui::ViewController>> tabScreens;
    for (const auto& c : cases)
        if (std::string(c.screen).starts_with("tab-"))
            tabScreens.push_back(c.make);
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers(tabScreens);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(tabs));
    window->makeKeyAndVisible();
    ScreenRegistry::shared().add("MarketSelfView", "MainView → 自选", [&] { return std::end(cases)[-1].make; });

    auto directory = std::filesystem::path(std::getenv("BRENMOOR_HOME")) / "empty-tour";
    ScreenTour tour(directory, 0.6, ScreenTour::Options { .registered = true, .loggedIn = false });
    ns::Error error;
    ASSERT_TRUE(tour.run(&error)) << error.localizedDescription();
    EXPECT_FALSE(tour.passed());

    auto entryOf = [&](const std::string& name) {
        return std::find_if(
            tour.entries().begin(), tour.entries().end(), [&](const auto& e) { return e.screen == name; });
    };
    auto index = ns::Files::read(directory / ScreenTour::kIndexFile);
    ASSERT_TRUE(index);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        auto entry = entryOf(c.screen);
        ASSERT_NE(entry, tour.entries().end());
        EXPECT_EQ(entry->empty, c.empty);
        EXPECT_EQ(entry->line().find("EMPTY") != std::string::npos, !std::string(c.empty).empty()) << entry->line();
        EXPECT_NE(index->find(entry->line() + "\n"), std::string::npos);
    }
    // The list's rows came after the screen was idle: its load time runs
    // until they came, not until the first idle moment.
    EXPECT_GE(entryOf("tab-2")->loadSeconds, kListDelay) << entryOf("tab-2")->line();
    ScreenRegistry::shared().clear();
    ui::Application::resetShared();
}

// A step that went wrong where a person would see it (a booking the server
// refused) fails the tour, however well its screens show their content,
// and its line in the index says FAILED and why.
TEST(ScreenTour, AFailedStepFailsTheTourAndIsWrittenFailed)
{
    const struct {
        const char* name;
        bool fails;
    } cases[] = { { "every step taken", false }, { "a booking refused", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({ std::make_shared<ListScreen>("行情", std::vector<double> { 44 }),
            std::make_shared<ListScreen>("开户", std::vector<double> { 44, 44 }) });
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(tabs));
        window->makeKeyAndVisible();

        auto directory = std::filesystem::path(std::getenv("BRENMOOR_HOME")) / "failed-tour";
        std::filesystem::remove_all(directory);
        ScreenTour tour(
            directory, 5, ScreenTour::Options { .registered = false, .loggedIn = false, .only = { "tabs" } });
        // The booking is sent from the 开户 tab, as the logged-in walk sends
        // it, and the server's answer does not name whom it booked: a step
        // taken after the tab's shot, which is all the hook looks at.
        tour.setAfterShot([&](const ScreenTour::Entry& entry, const ScreenTour::Ready&, ns::ErrorOut error) {
            if (!c.fails || entry.screen != "tab-2")
                return true;
            tour.beginLoad();
            return tour.fail("kaihu-booking-sent", "tab 开户 → Return",
                "the booking was not taken: 预约未提交\t今日名额已满", error);
        });
        ns::Error error;
        ASSERT_TRUE(tour.run(&error)) << error.localizedDescription();
        EXPECT_EQ(tour.passed(), !c.fails);
        auto index = ns::Files::read(directory / ScreenTour::kIndexFile);
        ASSERT_TRUE(index);
        const bool written = index->find("\nkaihu-booking-sent\t") != std::string::npos;
        EXPECT_EQ(written, c.fails) << *index;
        if (c.fails) {
            auto failed = std::find_if(tour.entries().begin(), tour.entries().end(),
                [](const auto& e) { return e.screen == "kaihu-booking-sent"; });
            ASSERT_NE(failed, tour.entries().end());
            EXPECT_TRUE(failed->empty.empty()) << failed->empty;
            // One line, its fields between tabs: the shot, FAILED and why, the way in.
            EXPECT_NE(index->find("\nkaihu-booking-sent\t04-kaihu-booking-sent.png\tFAILED after "), std::string::npos)
                << *index;
            EXPECT_NE(index->find(" s: the booking was not taken: 预约未提交 今日名额已满\ttab 开户 → Return\n"),
                std::string::npos)
                << *index;
        }
        ui::Application::resetShared();
    }
}
