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
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "shell/AppServices.h"
#include "shell/standins/StandInServices.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/ScopedTimeZone.h"
#include "ui/PullToRefreshView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace screentest {

using testsupport::waitFor;

// Drags the list down past its pull-to-refresh strip, checks that the
// release started a load, and waits until the screen stopped the strip.
inline ::testing::AssertionResult pullAndWaitForTheLoad(const ui::TableView& table)
{
    auto strip = ui::PullToRefreshView::pullToRefreshView(table);
    if (!strip)
        return ::testing::AssertionFailure() << "no pull-to-refresh strip";
    if (!ui::testing::drag(table, { 160, 20 }, { 160, 300 }))
        return ::testing::AssertionFailure() << "the list cannot be dragged";
    if (strip->state() != ui::PullToRefreshView::Loading)
        return ::testing::AssertionFailure() << "the pull started no load";
    if (!waitFor([&] { return strip->state() == ui::PullToRefreshView::Stopped; }))
        return ::testing::AssertionFailure() << "the strip did not stop";
    return ::testing::AssertionSuccess();
}

// $BRENMOOR_PNG_DIR when set, else the test's home.
inline std::string pngPath(const std::string& name)
{
    const char* dir = std::getenv("BRENMOOR_PNG_DIR");
    std::filesystem::path folder = dir ? dir : std::getenv("BRENMOOR_HOME");
    return (folder / name).string();
}

class ScreenTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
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
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
        AFUtils::resetResolution();
    }

    void show(std::shared_ptr<ui::ViewController> screen)
    {
        navigation = std::make_shared<ui::NavigationController>(std::move(screen));
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
    }

    testsupport::ScopedTimeZone zone { "Asia/Shanghai" };
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace screentest
