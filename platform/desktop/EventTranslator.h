#pragma once
// Turns the desktop's input events into what the view kit understands:
// the left mouse button is one finger (press, drag, release as a touch
// beginning, moving and ending; leaving the window cancels it), the wheel
// is a short drag of the view under the pointer, typed text, Backspace,
// Return and Tab go to the first responder while it shows in the window
// (nowhere otherwise), and Escape is the navigation back action of the
// screen on top. While an overlay (a dialog, a sheet) shows over the
// window, the front-most one takes the keys: Escape cancels it, Return
// presses its default, typing goes only to a field of its own, and no key
// reaches what is beneath it. A held key's repeats go only where its press
// went: once that is gone (an overlay closed, or one came), they are
// dropped, with the text they bring, until the key is released.
//
// Event positions are in window pixels; the view kit's are points: they go
// through the window's ContentFit (its bars and scale). A press in a bar is
// no touch, and a finger dragged into one leaves the screen.

#include "platform/desktop/ContentFit.h"

#include <map>
#include <memory>

union SDL_Event;

namespace ui {
class KeyInput;
class KeyOverlay;
class View;
class Window;
}

namespace desktop {

class EventTranslator {
public:
    EventTranslator(std::shared_ptr<ui::Window> window, const ContentFit& fit);

    // Where the screen is in the window from now on (it was resized).
    void setFit(const ContentFit& fit) { m_fit = fit; }

    // True when the event was one for the view kit (the display may change).
    bool handle(const SDL_Event& event);

    bool isTouching() const { return m_touching; }

    // Points a wheel notch drags.
    static constexpr double kPointsPerWheelStep = 40;

private:
    ui::Point toPoints(int x, int y) const;
    bool insideWindow(ui::Point points) const;
    void pressed(ui::Point points);
    void moved(ui::Point points);
    void released(ui::Point points);
    void cancel();
    void wheel(double stepsX, double stepsY);
    bool keyDown(int keycode, bool repeat);
    bool key(int keycode, const std::shared_ptr<ui::KeyOverlay>& overlay);
    void text(const char* utf8);
    // The first responder, when it takes keys and the person sees it: in
    // the window, and inside the overlay on top when one shows.
    std::shared_ptr<ui::KeyInput> shownKeyInput(const ui::View* overlay) const;
    bool navigateBack();

    std::shared_ptr<ui::Window> m_window;
    ContentFit m_fit;
    bool m_touching { false };
    double m_pointerX { 0 };  // last pointer position, in points
    double m_pointerY { 0 };
    // Where each held key's press went: the overlay on top then, or none.
    struct HeldKey {
        std::weak_ptr<ui::KeyOverlay> overlay;
        bool onOverlay { false };
        bool dropped { false };
    };
    std::map<int, HeldKey> m_heldKeys;
    // The last key down was a dropped repeat: the text it brings goes too.
    bool m_droppingText { false };
};

}  // namespace desktop
