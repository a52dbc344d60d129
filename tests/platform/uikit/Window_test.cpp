// A shown window passes the application's memory warnings to every screen
// it holds.
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Adds its name to the list at each warning, so a screen warned twice appears twice. It holds the
// list by reference, so the list must outlive it; here the fixture owns it.
class Screen : public ViewController {
public:
    Screen(std::string name, std::vector<std::string>& warned)
        : m_name(std::move(name))
        , m_warned(warned)
    {
    }
    void didReceiveMemoryWarning() override { m_warned.push_back(m_name); }

private:
    std::string m_name;
    std::vector<std::string>& m_warned;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { Application::resetShared(); }
    void TearDown() override { Application::resetShared(); }

    std::vector<std::string> warned;
};

TEST_F(WindowTest, MemoryWarningsReachEveryScreenOfAShownWindowOnce)
{
    auto warn = [this](const char* name) { return std::make_shared<Screen>(name, warned); };
    auto tabs = std::make_shared<TabBarController>();
    auto home = warn("home");
    auto detail = warn("detail");
    auto navigation = std::make_shared<NavigationController>(home);
    // This leaves "home" covered by "detail" in the stack, and it must be warned all the same.
    navigation->pushViewController(detail, false);
    tabs->setViewControllers({ navigation, warn("other tab") });

    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    window->setRootViewController(tabs);
    auto hidden = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    // This window has a root but is never made visible, so its screen's name must stay out of the
    // list.
    hidden->setRootViewController(warn("never shown"));

    window->makeKeyAndVisible();
    // Showing the window again must not make its screens hear one warning twice.
    window->makeKeyAndVisible();
    detail->presentViewController(warn("presented"), false);

    Application::shared().receiveMemoryWarning();
    // Sorting drops the order of delivery, which is not tested, but keeps duplicates, so a
    // repeated warning still fails the comparison.
    std::sort(warned.begin(), warned.end());
    EXPECT_EQ(warned, (std::vector<std::string> { "detail", "home", "other tab", "presented" }));
}

}  // namespace
