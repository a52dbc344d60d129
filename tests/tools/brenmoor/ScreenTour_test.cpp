// The tour over a small app of tabs: screens are drawn, unreachable ones
// are skipped lines, and a screen that never finishes loading times out in
// the index while the tour goes on.
#include "tools/brenmoor/ScreenTour.h"

#include "platform/foundation/Files.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"
#include "shell/ScreenRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::shared_ptr<ui::ViewController> screen(const std::string& title)
{
    auto controller = std::make_shared<ui::ViewController>();
    controller->setTitle(title);
    return controller;
}

}  // namespace

TEST(ScreenTour, DrawsWhatIsBuiltSkipsTheRestAndTimesOutWhatNeverLoads)
{
    // Home keeps a spinner going: it never finishes loading.
    auto home = screen("首页");
    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    home->view()->addSubview(spinner);
    spinner->startAnimating();
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ home, screen("策略"), screen("我") });
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(tabs));
    window->makeKeyAndVisible();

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
