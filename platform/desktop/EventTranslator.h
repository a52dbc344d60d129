#pragma once
// Turns the desktop's input events into what the view kit understands:
// the left mouse button is one finger (press, drag, release as a touch
// beginning, moving and ending; leaving the window cancels it), the wheel
// is a short drag of the view under the pointer, typed text, Backspace,
// Return and Tab go to the first responder, and Escape is the navigation
// back action of the screen on top.
//
// Event positions are in window pixels; the view kit's are points, so they
// are divided by the scale.

#include <memory>

union SDL_Event;

namespace ui {
class Window;
}

namespace desktop {

class EventTranslator {
public:
    EventTranslator(std::shared_ptr<ui::Window> window, double scale);

    // True when the event was one for the view kit (the display may change).
    bool handle(const SDL_Event& event);

    bool isTouching() const { return m_touching; }

    // Points a wheel notch drags.
    static constexpr double kPointsPerWheelStep = 40;

private:
    bool insideWindow(double x, double y) const;
    void pressed(double x, double y);
    void moved(double x, double y);
    void released(double x, double y);
    void cancel();
    void wheel(double stepsX, double stepsY);
    bool key(int keycode);
    void text(const char* utf8);
    bool navigateBack();

    std::shared_ptr<ui::Window> m_window;
    double m_scale;
    bool m_touching { false };
    double m_pointerX { 0 };  // last pointer position, in points
    double m_pointerY { 0 };
};

}  // namespace desktop
