#pragma once
// What the live-flash and calendar screen tests share: a window with a
// navigation stack whose bar is hidden (as in the app), the stand-in
// services, the taller phone, a fixed device zone, and where the PNGs a
// person looks at go.

#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "shell/AppServices.h"
#include "shell/standins/StandInServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace screentest {

inline bool waitFor(const std::function<bool()>& condition, double seconds = 10.0)
{
    return ns::RunLoop::main().runUntil(condition, seconds);
}

// $BRENMOOR_PNG_DIR when set, else the test's home.
inline std::string pngPath(const std::string& name)
{
    const char* dir = std::getenv("BRENMOOR_PNG_DIR");
    std::filesystem::path folder = dir ? dir : std::getenv("BRENMOOR_HOME");
    return (folder / name).string();
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "Asia/Shanghai", 1);
        ns::Configuration::shared().set("device.screenHeight", 568);
        AFUtils::resetResolution();
        StandInServices::installMissing(AppServices::shared());
        window->setFrame(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
    }

    void TearDown() override
    {
        window->setRootViewController(nullptr);
        AppServices::resetShared();
        ns::RunLoop::main().reset();
        ns::Configuration::shared().reload();
        AFUtils::resetResolution();
    }

    void show(std::shared_ptr<ui::ViewController> screen)
    {
        navigation = std::make_shared<ui::NavigationController>(std::move(screen));
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace screentest
