// The desktop window on X servers of a laptop's and of a desktop's display
// size: it opens at the largest scale at which the whole 4-inch phone
// screen fits, and its size is not fixed, so the window manager lets the
// user resize it.
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/DeviceProfile.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Value.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Last: Xlib's macros (None, Bool) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Restores an environment variable when it goes.
struct SavedVariable {
    explicit SavedVariable(const char* name)
        : name(name)
        , was(std::getenv(name) != nullptr)
        , value(was ? std::getenv(name) : "")
    {
    }
    ~SavedVariable()
    {
        if (was)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    bool was;
    std::string value;
};

// Whether the window's size hints pin it to one size (minimum = maximum).
bool hasFixedSize(const std::string& displayName, unsigned long window)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return true;
    XSizeHints hints {};
    long supplied = 0;
    bool fixed = XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & PMinSize)
        && (hints.flags & PMaxSize) && hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    XCloseDisplay(display);
    return fixed;
}

class DesktopWindowOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        desktop::DeviceProfile::named("phone-568")->apply();
    }
    void TearDown() override
    {
        for (const char* key : { "device.screenWidth", "device.screenHeight", "device.scale", "device.idiom" })
            ns::Configuration::shared().set(key, ns::Value());
    }

    SavedVariable m_display { "DISPLAY" };
    SavedVariable m_driver { "SDL_VIDEODRIVER" };
    SavedVariable m_wayland { "WAYLAND_DISPLAY" };
};

}  // namespace

TEST_F(DesktopWindowOnX, OpensAtTheLargestScaleThatFitsTheDisplayAndMayBeResized)
{
    struct Case {
        const char* screen;
        double scale;
        int width;
        int height;
    } cases[] = {
        { "1366x768x24", 1, 320, 568 },
        { "1920x1080x24", 1.5, 480, 852 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        testsupport::XServer server({ "-screen", "0", c.screen });
        if (!server.process)
            GTEST_SKIP() << "no X server: " << server.why;
        setenv("DISPLAY", server.display.c_str(), 1);
        ns::Error error;
        auto window = desktop::DesktopWindow::open("fits", &error);
        ASSERT_TRUE(window) << error.localizedDescription();
        EXPECT_EQ(window->scale(), c.scale);
        EXPECT_EQ(window->pixelWidth(), c.width);
        EXPECT_EQ(window->pixelHeight(), c.height);
        unsigned long shown = 0;
        for (int i = 0; i < 200 && !shown; ++i, ::usleep(50000))
            shown = server.findWindow("fits");
        ASSERT_TRUE(shown);
        EXPECT_FALSE(hasFixedSize(server.display, shown));
    }
}
