/*
 * Applies an orientation to the status bar and the window, notifying last so observers find both
 * turned.
 */
#include "platform/uikit/PresentationOrientation.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

namespace ui {

void turnWindow(Window& window, InterfaceOrientation orientation)
{
    auto& app = Application::shared();
    if (app.statusBarOrientation() == orientation)
        return;
    app.setStatusBarOrientation(orientation);
    // Starts from the screen, not the window's frame, so turns do not add up: 320 by 480 becomes
    // 480 by 320.
    Rect frame = Screen::main().bounds();
    if (Application::isLandscape(orientation))
        frame.size = { frame.height(), frame.width() };
    window.setFrame(frame);
    ns::NotificationCenter::defaultCenter().post(Device::kOrientationDidChangeNotification);
}

}  // namespace ui
