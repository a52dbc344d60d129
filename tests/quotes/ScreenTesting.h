#pragma once
// What the screen tests share: a window with a navigation stack whose bar
// is hidden (as in the app), the stand-in services, the taller phone, a
// fixed device zone, and where the PNGs a person looks at go.

#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "shell/AppServices.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/PngPath.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/standins/StandInServices.h"
#include "ui/PullToRefreshView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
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

using testsupport::pngPath;

// What an alert said.
struct AlertText {
    std::string title;
    std::string message;
    bool operator==(const AlertText&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const AlertText& alert)
    {
        return out << alert.title << " / " << alert.message;
    }
};

// Waits for an alert, takes it down (its first button) and tells what it said.
inline AlertText nextAlert()
{
    EXPECT_TRUE(waitFor([] { return ui::testing::topAlert() != nullptr; })) << "no alert";
    auto alert = ui::testing::topAlert();
    if (!alert)
        return {};
    AlertText said { alert->title(), alert->message() };
    alert->dismissWithClickedButtonIndex(0, false);
    return said;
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
        // An alert a test left up would stand over the next test's screen.
        ui::testing::dismissDialogs();
        // The screens go first: a fixture's servers may outlive them.
        window->setRootViewController(nullptr);
        navigation.reset();
        AppServices::resetShared();
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
        AFUtils::resetResolution();
    }

    // Shows the screen as the root of a navigation stack without a bar, as
    // the app does.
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
