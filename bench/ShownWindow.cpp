/*
 * Opens a desktop window that needs no display and draws its first frame.
 */
#include "bench/ShownWindow.h"

#include "platform/foundation/Error.h"

#include <stdlib.h>

namespace benchsupport {

ShownWindow::ShownWindow()
{
    // Set before show() opens the window, since SDL picks its driver when video starts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    window->setBackgroundColor(cg::Color::white());
}

bool ShownWindow::show()
{
    ns::Error error;
    desktop = desktop::DesktopWindow::open("bench", &error);
    if (!desktop)
        return false;
    window->makeKeyAndVisible();
    desktop->show(window);
    desktop->drawFrame();
    return true;
}

}  // namespace benchsupport
