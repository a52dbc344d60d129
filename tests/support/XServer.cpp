/*
 * Starts a private Xvfb, learns its display number through a pipe, and then looks at it as an
 * ordinary X client would. The constructor ends with either `display` filled in or `why` saying
 * what failed, and in the second case `process` is null. Each query opens its own connection to
 * `display` and closes it before returning, so no connection state is shared between calls.
 */
#include "tests/support/XServer.h"

#include <poll.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

XServer::XServer(const std::vector<std::string>& options)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        why = "no pipe";
        return;
    }
    ChildProcess::Options childOptions;
    childOptions.passFd = pipeFds[1];
    // With -displayfd, Xvfb picks a free display itself and writes its number and a newline to the
    // given descriptor, here 3.
    std::vector<std::string> arguments { "Xvfb", "-displayfd", "3", "-screen", "0", "800x1300x24", "-nolisten", "tcp" };
    arguments.insert(arguments.end(), options.begin(), options.end());
    process = ChildProcess::start(arguments, childOptions);
    ::close(pipeFds[1]);
    std::string number;
    pollfd ready { pipeFds[0], POLLIN, 0 };
    // The ten seconds apply to each byte, not to the whole number. Since our copy of the write end
    // is closed by now, a server that dies early gives end of file, where read returns 0, and not
    // a full wait.
    while (process && ::poll(&ready, 1, 10000) > 0) {
        char c;
        if (::read(pipeFds[0], &c, 1) != 1 || c == '\n')
            break;
        // The bytes '9', '9' and a newline leave "99" here, so `display` becomes ":99".
        number += c;
    }
    ::close(pipeFds[0]);
    if (number.empty()) {
        why = process ? "Xvfb started but gave no display" : "Xvfb is not installed";
        process.reset();
        return;
    }
    display = ":" + number;
}

unsigned long XServer::findWindow(const std::string& title) const
{
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return 0;
    Window root = DefaultRootWindow(connection);
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // Only direct children of the root are looked at, so a window that a window manager has put
    // inside a frame would not be found.
    if (XQueryTree(connection, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(connection, children[i], &name) && name) {
                // The title is set before the window is mapped; reading an
                // unmapped window is an X error that ends the program.
                XWindowAttributes attributes;
                if (title == name && XGetWindowAttributes(connection, children[i], &attributes)
                    && attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        XFree(children);
    }
    XCloseDisplay(connection);
    return found;
}

XServer::Image XServer::windowImage(unsigned long window, int width, int height) const
{
    Image result;
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return result;
    // The asked area must lie inside the window: XGetImage answers a larger one with an X error,
    // which by default ends the program.
    XImage* image = window && width > 0 && height > 0
        ? XGetImage(connection, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap)
        : nullptr;
    if (image) {
        result.width = width;
        result.height = height;
        result.pixels.reserve(std::size_t(width) * std::size_t(height));
        // XGetPixel takes care of the image's byte order and row padding; the mask keeps the 24
        // colour bits.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                result.pixels.push_back(std::uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    return result;
}

}  // namespace testsupport
