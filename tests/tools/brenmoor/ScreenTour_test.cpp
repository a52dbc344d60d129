// The tour over a small app of tabs: built screens are drawn, placeholders
// and unreachable screens are skipped lines, and a screen that never
// finishes loading times out in the index while the tour goes on.
#include "tools/brenmoor/ScreenTour.h"

#include "platform/foundation/Files.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"
#include "shell/standins/PlaceholderScreen.h"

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
    auto me = std::make_shared<PlaceholderScreen>("QVSocialView");
    me->setTitle("我");
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ home, screen("策略"), me });
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(tabs));
    window->makeKeyAndVisible();

    auto directory = std::filesystem::path(std::getenv("BRENMOOR_HOME")) / "tour";
    ScreenTour tour(directory, 0.6);
    ns::Error error;
    ASSERT_TRUE(tour.run(&error)) << error.localizedDescription();

    std::map<std::string, std::string> lines;
    for (const auto& entry : tour.entries())
        lines[entry.screen] = entry.line();
    EXPECT_EQ(lines["first-screen"], "first-screen\t01-first-screen.png\ttimed out after 0.6 s");
    EXPECT_EQ(lines["tab-1"], "tab-1\t02-tab-1.png\ttimed out after 0.6 s");
    EXPECT_TRUE(lines["tab-2"].starts_with("tab-2\t03-tab-2.png\t0.")) << lines["tab-2"];
    EXPECT_EQ(lines["tab-3"], "tab-3\t-\tskipped: QVSocialView is not built yet");
    EXPECT_EQ(lines["quote-list"], "quote-list\t-\tskipped: no tab titled \"行情\" yet");
    EXPECT_EQ(lines["news-list"], "news-list\t-\tskipped: no way to it from the first tab yet");
    EXPECT_EQ(lines["me-tab"], "me-tab\t-\tskipped: QVSocialView is not built yet");
    for (const char* png : { "01-first-screen.png", "02-tab-1.png", "03-tab-2.png" })
        EXPECT_TRUE(std::filesystem::exists(directory / png)) << png;
    auto index = ns::Files::read(directory / ScreenTour::kIndexFile);
    ASSERT_TRUE(index);
    EXPECT_NE(index->find(lines["tab-3"] + "\n"), std::string::npos);
    ui::Application::resetShared();
}
