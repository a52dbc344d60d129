#pragma once
// A screen shown in an orientation of its own while it is presented: a
// ViewController that also implements this is presented with the window
// turned to its orientation (before its view loads), and dismissing it
// turns the window back to where it was.

#include <optional>

namespace ui {

enum class InterfaceOrientation;
class Window;

class PresentationOrientation {
public:
    virtual ~PresentationOrientation() = default;
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const = 0;

private:
    friend class ViewController;
    // The window's orientation before this screen turned it.
    std::optional<InterfaceOrientation> m_turnedFrom;
};

// Turns the status bar to the orientation and the window with it: the main
// screen's bounds, width and height swapped in landscape. Posts
// Device::kOrientationDidChangeNotification when anything turned.
void turnWindow(Window& window, InterfaceOrientation orientation);

}  // namespace ui
