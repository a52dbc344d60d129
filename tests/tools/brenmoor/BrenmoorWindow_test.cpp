// brenmoor in a window on an X server (Xvfb) against the simulator: a click
// on the tab bar sent as an X event switches to the quotes tab, and the
// window shows what the headless render of the same state shows.
#include "tests/support/MachineLoad.h"
#include "tests/support/XServer.h"
#include "tests/tools/brenmoor/ProgramHarness.h"

#include "tools/brenmoor/ScreenTour.h"


#include "platform/desktop/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "shell/app/AppDelegate.h"
#include "shell/app/BrenmoorApp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

// Last: Xlib's macros (None, Bool) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The share of pixels whose colour differs from the render by more than
// antialiasing would make it differ. Only the rows above `topBar` points
// and the tab bar are compared: the rows between them move with the live
// prices, the pushed news-flash banner and the stepping advert strip, which
// the two programs see at other times.
double differingShare(Display* display, Window window, const cg::RasterContext& expected, double topBarPoints)
{
    auto pixels = expected.pixels();
    XImage* image = XGetImage(display, window, 0, 0, pixels.width, pixels.height, AllPlanes, ZPixmap);
    if (!image)
        return 1;
    const int scale = 2;
    const int topBar = int(topBarPoints * scale);
    const int tabBar = pixels.height - 49 * scale;
    long differing = 0;
    long compared = 0;
    for (int y = 0; y < pixels.height; ++y) {
        if (y >= topBar && y < tabBar)
            continue;
        compared += pixels.width;
        auto row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(pixels.data) + y * pixels.stride);
        for (int x = 0; x < pixels.width; ++x) {
            unsigned long shown = XGetPixel(image, x, y);
            std::uint32_t want = row[x];
            int worst = 0;
            for (int shift : { 16, 8, 0 })
                worst = std::max(worst, std::abs(int((shown >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
            if (worst > 40)
                ++differing;
        }
    }
    XDestroyImage(image);
    return compared ? double(differing) / double(compared) : 1;
}

// Whether the process has a GL driver loaded. The window is drawn in
// software; a GL driver's threads would slow every frame and the closing.
bool loadsGlDriver(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libGL") != std::string::npos || line.find("_dri.so") != std::string::npos)
            return true;
    return false;
}

// Waits for the window to show `expected` rather than `other`: nearly all
// pixels as in `expected` (live prices may have moved a few digits) and
// clearly closer to it than to `other`.
bool showsWithin(Display* display, Window window, const cg::RasterContext& expected, const cg::RasterContext& other,
    double topBar, double seconds, double& share)
{
    for (int i = 0; i < seconds * 20; ++i) {
        share = differingShare(display, window, expected, topBar);
        if (share < 0.03 && share * 2 < differingShare(display, window, other, topBar))
            return true;
        ::usleep(50000);
    }
    return false;
}

}  // namespace

TEST(BrenmoorWindow, AClickOnTheTabBarUnderXvfbShowsTheQuotesTabAsTheHeadlessRenderDoes)
{
    testsupport::XServer server;
    if (!server.process)
        GTEST_SKIP() << "no X server for the window test: " << server.why;

    ProgramHarness harness;
    ASSERT_TRUE(harness.startSimulator());
    ChildProcess::Options options;
    options.environment["DISPLAY"] = server.display;
    options.unsetEnvironment = { "WAYLAND_DISPLAY", "SDL_VIDEODRIVER" };
    auto brenmoor = harness.startBrenmoor({}, options);
    ASSERT_TRUE(brenmoor);

    // The same start-up, headless in this process, before and after the
    // same tap on the quotes tab.
    setenv("BRENMOOR_CONFIG", harness.config().c_str(), 1);
    desktop::DeviceProfile::standard().apply();
    auto delegate = startBrenmoorApp();
    auto window = ui::Application::shared().keyWindow();
    ASSERT_TRUE(window);
    ScreenTour::waitForLoad(10);
    auto before = ui::testing::render(*window, 2);
    // The advert strip steps on its own timer in each program: the compared
    // top rows end where it begins.
    auto strip = ui::testing::findByOutlet(window, "top_scrollView");
    ASSERT_TRUE(strip && strip->superview());
    double topBar = strip->superview()->convertPointToWindow(strip->frame().origin).y;
    auto bar = ui::testing::findByClass<ui::TabBar>(window);
    ASSERT_TRUE(bar);
    ui::Point target = bar->convertPointToWindow(bar->itemFrame(AppDelegate::kTabMarket).mid());
    ui::testing::tap(*window, target);
    ASSERT_EQ(delegate->tabBarController()->selectedIndex(), AppDelegate::kTabMarket);
    // Drawn once the quotes are in, as the window will be.
    auto quotesShown = [&] {
        for (auto& table : ui::testing::findAllOfClass<ui::TableView>(window))
            if (table->numberOfRows(0) > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(ScreenTour::waitForLoad(quotesShown, 10));
    auto after = ui::testing::render(*window, 2);

    Display* display = XOpenDisplay(server.display.c_str());
    ASSERT_TRUE(display);
    Window shown = 0;
    for (int i = 0; i < 200 && !shown && brenmoor->isRunning(); ++i, ::usleep(50000))
        shown = server.findWindow("Brenmoor");
    ASSERT_TRUE(shown) << brenmoor->output();

    double share = 1;
    EXPECT_TRUE(showsWithin(display, shown, *before, *after, topBar, 10, share)) << "differing share " << share;
    EXPECT_FALSE(loadsGlDriver(brenmoor->pid()));

    ChildProcess::Options click;
    click.environment["DISPLAY"] = server.display;
    auto xdotool = ChildProcess::start({ "xdotool", "mousemove", "--window", std::to_string(shown),
                                                        std::to_string(int(target.x * 2)), std::to_string(int(target.y * 2)),
                                                        "click", "1" },
        click);
    ASSERT_TRUE(xdotool) << "xdotool is not installed";
    EXPECT_EQ(xdotool->wait(10), 0);
    EXPECT_TRUE(showsWithin(display, shown, *after, *before, topBar, 10, share)) << "differing share " << share;

    XCloseDisplay(display);
    // A stop request ends the application cleanly: after its last uploads,
    // for which it waits up to analytics.exitWait (3 s), longer than the
    // stop's own grace on a loaded machine.
    EXPECT_EQ(brenmoor->stop(3 + 10 * testsupport::machineSlowness()), 0) << brenmoor->output();
    ui::Application::resetShared();
    unsetenv("BRENMOOR_CONFIG");
}
