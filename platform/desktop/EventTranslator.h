#pragma once
// Turns the desktop's input events into what the view kit understands:
// the left mouse button is one finger (press, drag, release as a touch
// beginning, moving and ending; leaving the window cancels it), the wheel
// is a short drag of the view under the pointer, typed text, Backspace,
// Return and Tab go to the first responder while it shows in the window
// (nowhere otherwise), and Escape is the navigation back action of the
// screen on top. While a dialog shows over the window, the keys are its
// own: Return presses its default button, Escape its cancel button, and
// no key reaches what is beneath it.
//
// Event positions are in window pixels; the view kit's are points: they go
// through the window's ContentFit (its bars and scale). A press in a bar is
// no touch, and a finger dragged into one leaves the screen.

#include "platform/desktop/ContentFit.h"

#include <memory>

union SDL_Event;

namespace ui {
class Dialog;
class KeyInput;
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
    bool key(int keycode);
    bool dialogKey(ui::Dialog& dialog, int keycode);
    void text(const char* utf8);
    // The first responder, when it takes keys and the person sees it.
    std::shared_ptr<ui::KeyInput> shownKeyInput() const;
    bool navigateBack();

    std::shared_ptr<ui::Window> m_window;
    ContentFit m_fit;
    bool m_touching { false };
    double m_pointerX { 0 };  // last pointer position, in points
    double m_pointerY { 0 };
};

}  // namespace desktop
