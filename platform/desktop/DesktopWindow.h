#pragma once
// The view kit's key window in a desktop window, showing the view tree drawn
// with the cairo raster context. The window opens at the largest of the
// scales 2, 1.5 and 1 (none above the device's) at which the whole screen
// fits the display's usable area, and the user may resize it: the screen
// is drawn at the scale the window gives it (its shape kept, centred, black
// bars beside it), so the text is laid out at the shown size rather than
// shrunk, and taps map through the same placement (ContentFit). On an
// off-screen video driver, which has no display anyone sees, the window
// takes the device's scale. A frame is drawn only after the view tree changed
// (ui::DisplayChanges) or input was handled, never while nothing happens,
// and at most one per 1/60 s. The frame is kept between frames: a frame
// repaints only the areas that changed and puts only those on the display.
//
// When the view kit's window turns (a screen presented in landscape), the
// desktop window takes its turned size at the same scale at the next frame.
//
// Input comes from the main run loop: a watch on the display connection
// (or, where the video driver has none, a timer) pumps the events into the
// EventTranslator. There is no second event loop. Closing the window, or
// Ctrl-C typed in it, calls the close handler, which ends the application.
// Minimising or hiding it, and showing it again, call the visibility
// handler (the app goes to the background and back).

#include "platform/desktop/ContentFit.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Window;
}

namespace desktop {

class EventTranslator;

class DesktopWindow {
public:
    // Opens a window showing the main screen at the scale it starts at. None,
    // with an error saying why, when there is no display, SDL2 cannot be
    // loaded (SdlLibrary: the first window loads it) or the display refuses
    // the window.
    static std::unique_ptr<DesktopWindow> open(const std::string& title, ns::ErrorOut error = nullptr);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Shows the window's view tree from now on and starts taking input.
    void show(std::shared_ptr<ui::Window> window);
    void setCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }
    // Called with false when the window is minimised or hidden, with true
    // when it is shown again; only on a change.
    void setVisibilityHandler(std::function<void(bool visible)> handler) { m_onVisibility = std::move(handler); }
    // Called once, when the first frame is on the display.
    void setFirstFrameHandler(std::function<void()> handler) { m_onFirstFrame = std::move(handler); }

    // Draws the view tree and puts it on the screen now.
    void drawFrame();
    // Handles every event waiting.
    void pumpEvents();
    // Asks for a window of this size, as its user may by dragging its edge;
    // the screen follows when the display has resized it.
    void resize(int width, int height);

    // Frames that painted something.
    std::uint64_t framesDrawn() const { return m_framesDrawn; }
    // The areas the last frame repainted and put on the display, in the
    // screen's pixels (from its top-left corner, inside the bars).
    const std::vector<ui::Rect>& lastFrameAreas() const { return m_lastFrameAreas; }
    // What the window shows: one 32-bit word per pixel, the colour in its
    // low 24 bits as in the frame's pixels (the rest is the display's).
    cg::RasterContext::Pixels shownPixels() const;
    // Where the screen is in the window and the pixels per point it is
    // drawn at.
    const ContentFit& fit() const { return m_fit; }
    double scale() const { return m_fit.scale(); }
    // The window's size in pixels.
    int pixelWidth() const { return m_fit.windowWidth(); }
    int pixelHeight() const { return m_fit.windowHeight(); }

private:
    struct Sdl;
    DesktopWindow(std::unique_ptr<Sdl> sdl, const ContentFit& fit);
    void scheduleFrame();
    void setFit(const ContentFit& fit);
    // Follows the desktop window's new size.
    void windowResized(int width, int height);
    // Puts the window's content on the display again (it was resized or
    // uncovered).
    void showAgain();
    // Puts these areas of the frame (pixels) on the display.
    void upload(const std::vector<ui::Rect>& areas);
    // Puts the whole window on the display: the frame and the bars.
    void uploadWindow();
    // Follows the view kit's window's size and the scale the desktop
    // window gives it; true when the frame is new.
    bool fitToWindow();
    void dropFrame();

    std::unique_ptr<Sdl> m_sdl;
    ContentFit m_fit;
    std::shared_ptr<ui::Window> m_window;
    std::unique_ptr<cg::RasterContext> m_frame;  // kept from frame to frame
    std::vector<ui::Rect> m_lastFrameAreas;
    std::unique_ptr<EventTranslator> m_input;
    std::function<void()> m_onClose;
    std::function<void(bool visible)> m_onVisibility;
    bool m_visible { true };
    std::function<void()> m_onFirstFrame;
    bool m_closed { false };
    std::uint64_t m_framesDrawn { 0 };
    std::uint64_t m_frameTimer { 0 };  // the next frame, when one is due
    double m_lastFrameTime { -1 };      // monotonic seconds
    std::uint64_t m_watch { 0 };
    std::uint64_t m_pumpTimer { 0 };
    // Cleared on destruction, so tasks posted before it do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace desktop
