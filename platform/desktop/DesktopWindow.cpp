#include "platform/desktop/DesktopWindow.h"

#include "platform/desktop/EventTranslator.h"
#include "platform/desktop/SdlLibrary.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/DisplayChanges.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace desktop {

namespace {

ns::Error windowError(const std::string& text)
{
    return ns::Error("DesktopWindow", 1, { { ns::Error::kDescriptionKey, text } });
}

ns::Error sdlError(const SdlLibrary& api, const std::string& what) { return windowError(what + ": " + api.GetError()); }

// Where the video driver has no descriptor to watch, events are looked
// for this often.
constexpr double kPumpInterval = 1.0 / 60;
// The shortest time between two frames: a display's refresh.
constexpr double kFrameInterval = 1.0 / 60;

// The area of the display windows may take (less its panels and docks);
// empty where it is not known. The off-screen drivers make a display up
// that no one sees: there is nothing to fit.
ui::Size usableDisplayArea(const SdlLibrary& api)
{
    const char* driver = api.GetCurrentVideoDriver();
    if (!driver)
        return {};
    for (const char* offscreen : { "dummy", "evdev", "offscreen" })
        if (std::strcmp(driver, offscreen) == 0)
            return {};
    // The display a window opened at an undefined position goes to.
    SDL_Rect area;
    if (api.GetDisplayUsableBounds(0, &area) != 0)
        return {};
    return { double(area.w), double(area.h) };
}

// Text typed, and Backspace.
bool isTyping(const SDL_Event& event)
{
    return event.type == SDL_TEXTINPUT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_BACKSPACE);
}

// Copies these areas of the frame (its pixels) into the window's surface
// where the screen is; the window's areas they went to.
std::vector<SDL_Rect> blitFrame(const SdlLibrary& api, SDL_Surface* frame, SDL_Surface* shown, const ui::Rect& content,
    const std::vector<ui::Rect>& areas)
{
    std::vector<SDL_Rect> copied;
    const SDL_Rect screen { 0, 0, int(content.width()), int(content.height()) };
    for (const ui::Rect& a : areas) {
        SDL_Rect from { int(a.minX()), int(a.minY()), int(a.width()), int(a.height()) };
        if (!api.IntersectRect(&from, &screen, &from))
            continue;
        SDL_Rect into { from.x + int(content.minX()), from.y + int(content.minY()), from.w, from.h };
        // Clipped to the surface: it may be a resize ahead of the screen.
        if (api.UpperBlit(frame, &from, shown, &into) == 0 && into.w > 0 && into.h > 0)
            copied.push_back(into);
    }
    return copied;
}

}  // namespace

struct DesktopWindow::Sdl {
    explicit Sdl(const SdlLibrary& api)
        : api(api)
    {
    }

    const SdlLibrary& api;
    SDL_Window* window { nullptr };
    SDL_Surface* frame { nullptr };  // the frame's pixels, for blitting
    int connection { -1 };  // the X display's descriptor, when there is one

    ~Sdl()
    {
        if (frame)
            api.FreeSurface(frame);
        if (window)
            api.DestroyWindow(window);
        api.QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<DesktopWindow> DesktopWindow::open(const std::string& title, ns::ErrorOut error)
{
    // A desktop display only (X11, else Wayland), never a console or
    // off-screen driver, unless SDL_VIDEODRIVER asks for one.
    const char* driver = nullptr;
    if (!std::getenv("SDL_VIDEODRIVER")) {
        bool x11 = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
        bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
        if (!x11 && !wayland) {
            ns::setError(error, windowError("no display (DISPLAY is not set)"));
            return nullptr;
        }
        driver = x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland";
    }
    // SDL is loaded only now, so that a program that opens no window never
    // loads it.
    const SdlLibrary* library = SdlLibrary::shared(error);
    if (!library)
        return nullptr;
    const SdlLibrary& api = *library;
    if (driver)
        api.SetHint(SDL_HINT_VIDEODRIVER, driver);
    // The frame is made by cairo: it goes into the window's own surface and
    // from there to the display, area by area (shared memory on X). No 3D
    // renderer: it would load a GL driver whose threads slow every frame
    // and the window's closing (seconds on a busy machine), and it uploads
    // the whole window each time.
    api.SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    api.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (api.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ns::setError(error, sdlError(api, "cannot open the display"));
        return nullptr;
    }
    auto sdl = std::make_unique<Sdl>(api);
    ui::Screen screen = ui::Screen::main();
    ui::Size points = screen.bounds().size;
    // No margin for the window manager's frame: one that keeps the window
    // inside the usable area resizes it, and the screen follows.
    ContentFit fit =
        ContentFit::atScale(points, ContentFit::startScale(points, screen.scale(), usableDisplayArea(api)));
    sdl->window = api.CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, fit.windowWidth(),
        fit.windowHeight(), SDL_WINDOW_RESIZABLE);
    if (!sdl->window) {
        ns::setError(error, sdlError(api, "the display refused the window"));
        return nullptr;
    }
    if (!api.GetWindowSurface(sdl->window)) {
        ns::setError(error, sdlError(api, "cannot draw in the window"));
        return nullptr;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (api.GetWindowWMInfo(sdl->window, &info) && info.subsystem == SDL_SYSWM_X11)
        sdl->connection = ConnectionNumber(info.info.x11.display);
    api.StartTextInput();
    return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(sdl), fit));
}

DesktopWindow::DesktopWindow(std::unique_ptr<Sdl> sdl, const ContentFit& fit)
    : m_sdl(std::move(sdl))
    , m_fit(fit)
{
}

DesktopWindow::~DesktopWindow()
{
    *m_alive = false;
    ui::DisplayChanges::setObserver({});
    auto& loop = ns::RunLoop::main();
    if (m_watch)
        loop.removeWatch(m_watch);
    if (m_pumpTimer)
        loop.cancelTimer(m_pumpTimer);
    if (m_frameTimer)
        loop.cancelTimer(m_frameTimer);
}

void DesktopWindow::show(std::shared_ptr<ui::Window> window)
{
    m_window = std::move(window);
    m_input = std::make_unique<EventTranslator>(m_window, m_fit);
    std::weak_ptr<bool> alive = m_alive;
    ui::DisplayChanges::setObserver([this, alive] {
        if (alive.lock())
            scheduleFrame();
    });
    auto& loop = ns::RunLoop::main();
    if (!m_watch && !m_pumpTimer) {
        if (m_sdl->connection >= 0)
            m_watch = loop.addWatch(m_sdl->connection, ns::RunLoop::kReadable, [this, alive](unsigned) {
                if (alive.lock())
                    pumpEvents();
            });
        if (!m_watch)
            m_pumpTimer = loop.addTimer(ns::Clock::current().monotonic() + kPumpInterval, kPumpInterval, [this, alive] {
                if (alive.lock())
                    pumpEvents();
            });
    }
    scheduleFrame();
}

void DesktopWindow::scheduleFrame()
{
    if (m_frameTimer)
        return;
    // At most one frame per display refresh, however often the views change.
    double due = std::max(ns::Clock::current().monotonic(), m_lastFrameTime + kFrameInterval);
    std::weak_ptr<bool> alive = m_alive;
    m_frameTimer = ns::RunLoop::main().addTimer(due, 0, [this, alive] {
        if (!alive.lock())
            return;
        m_frameTimer = 0;
        drawFrame();
    });
}

void DesktopWindow::setFit(const ContentFit& fit)
{
    m_fit = fit;
    if (m_input)
        m_input->setFit(fit);
}

void DesktopWindow::resize(int width, int height) { m_sdl->api.SetWindowSize(m_sdl->window, width, height); }

void DesktopWindow::windowResized(int width, int height)
{
    ui::Size points = m_window ? m_window->bounds().size : m_fit.points();
    // The size this window asked for (it turned) keeps the scale it was
    // asked at: fitted again to its whole pixels, the scale would creep
    // down a little with each turn.
    if (points != m_fit.points() || width != m_fit.windowWidth() || height != m_fit.windowHeight())
        setFit(ContentFit::inWindow(points, width, height));
    showAgain();
}

void DesktopWindow::showAgain()
{
    // A frame at the scale the window gives the screen goes where the
    // screen now is; otherwise the next frame is drawn anew.
    if (m_frame && m_frame->pixelScale() == m_fit.scale() && m_frame->size() == m_fit.points())
        uploadWindow();
    else if (m_window)
        scheduleFrame();
    else
        uploadWindow();
}

bool DesktopWindow::fitToWindow()
{
    ui::Size points = m_window->bounds().size;
    if (points.width <= 0 || points.height <= 0)
        return false;
    if (points != m_fit.points() && m_fit.scale() > 0) {
        // The view kit's window turned: the desktop window turns with it,
        // at the scale it shows the screen at.
        ContentFit turned = ContentFit::atScale(points, m_fit.scale());
        m_sdl->api.SetWindowSize(m_sdl->window, turned.windowWidth(), turned.windowHeight());
        setFit(turned);
    }
    const double scale = m_fit.scale();
    if (scale <= 0 || m_fit.content().isEmpty()) {
        // No room for the screen: a frame is drawn anew when there is.
        dropFrame();
        return false;
    }
    if (m_frame && m_frame->size() == points && m_frame->pixelScale() == scale)
        return false;
    auto frame = cg::RasterContext::make(points, scale);
    if (!frame)
        return false;
    cg::RasterContext::Pixels pixels = frame->pixels();
    // cairo's ARGB32 is one native-endian word per pixel, as is this format,
    // whose top byte is not looked at: the window shows the colours as they
    // are, so clear parts stay black, as on a device.
    const SdlLibrary& api = m_sdl->api;
    SDL_Surface* surface = api.CreateRGBSurfaceWithFormatFrom(
        const_cast<void*>(pixels.data), pixels.width, pixels.height, 32, pixels.stride, SDL_PIXELFORMAT_RGB888);
    if (!surface) {
        ns::logf(" DesktopWindow: cannot make a frame of %@ x %@: %@", pixels.width, pixels.height, api.GetError());
        return false;
    }
    api.SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    dropFrame();
    m_sdl->frame = surface;
    m_frame = std::move(frame);
    return true;
}

void DesktopWindow::dropFrame()
{
    if (m_sdl->frame)
        m_sdl->api.FreeSurface(m_sdl->frame);
    m_sdl->frame = nullptr;
    m_frame.reset();
}

void DesktopWindow::drawFrame()
{
    if (!m_window)
        return;
    m_window->layoutIfNeeded();
    // The first frame, the view kit's window turned (a landscape screen
    // came or went) or the window was resized to another scale: everything
    // is new.
    bool fresh = fitToWindow();
    ui::DirtyRegion dirty = ui::DisplayChanges::takeDirtyRegion();
    if (!m_frame) {
        ui::DisplayChanges::markDisplayed();
        return;
    }
    // The changed areas in whole pixels, so the repaint's edges are exact.
    const double scale = m_frame->pixelScale();
    const ui::Rect whole { 0, 0, double(m_frame->pixels().width), double(m_frame->pixels().height) };
    std::vector<ui::Rect> areas;
    if (fresh || dirty.isEverything()) {
        areas.push_back(whole);
    } else {
        for (const ui::Rect& r : dirty.rects()) {
            ui::Rect pixels = ui::Rect(r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale)
                                  .integral()
                                  .intersection(whole);
            if (!pixels.isEmpty())
                areas.push_back(pixels);
        }
    }
    if (areas.empty()) {
        ui::DisplayChanges::markDisplayed();
        return;
    }
    cg::RasterContext& frame = *m_frame;
    ui::Rect repainted;
    frame.save();
    frame.beginPath();
    for (const ui::Rect& a : areas) {
        ui::Rect points { a.minX() / scale, a.minY() / scale, a.width() / scale, a.height() / scale };
        frame.addRect(points);
        repainted = repainted.united(points);
    }
    frame.clip();
    m_window->repaintHierarchy(frame, repainted);
    frame.restore();
    ++m_framesDrawn;
    m_lastFrameTime = ns::Clock::current().monotonic();
    m_lastFrameAreas = areas;
    if (fresh)
        uploadWindow();
    else
        upload(areas);
    if (m_onFirstFrame)
        std::exchange(m_onFirstFrame, {})();
    ui::DisplayChanges::markDisplayed();
    // Drawing talks to the display, which may have read events off the
    // connection that the watch will not see.
    pumpEvents();
}

void DesktopWindow::upload(const std::vector<ui::Rect>& areas)
{
    const SdlLibrary& api = m_sdl->api;
    SDL_Surface* shown = api.GetWindowSurface(m_sdl->window);
    if (!shown || !m_sdl->frame)
        return;
    m_frame->pixels();  // cairo's drawing is in memory
    std::vector<SDL_Rect> rects = blitFrame(api, m_sdl->frame, shown, m_fit.content(), areas);
    if (!rects.empty())
        api.UpdateWindowSurfaceRects(m_sdl->window, rects.data(), int(rects.size()));
}

void DesktopWindow::uploadWindow()
{
    const SdlLibrary& api = m_sdl->api;
    SDL_Surface* shown = api.GetWindowSurface(m_sdl->window);
    if (!shown)
        return;
    const ui::Rect content = m_fit.content();
    if (m_sdl->frame) {
        m_frame->pixels();
        blitFrame(api, m_sdl->frame, shown, content, { { 0, 0, content.width(), content.height() } });
    }
    // The bars, and the whole window while there is no frame to show.
    const int left = m_sdl->frame ? int(content.minX()) : shown->w;
    const int top = int(content.minY());
    const int right = int(content.maxX());
    const int bottom = int(content.maxY());
    const SDL_Rect bars[] = {
        { 0, 0, shown->w, top },
        { 0, bottom, shown->w, shown->h - bottom },
        { 0, top, left, bottom - top },
        { right, top, shown->w - right, bottom - top },
    };
    api.FillRects(shown, bars, 4, api.MapRGB(shown->format, 0, 0, 0));
    api.UpdateWindowSurface(m_sdl->window);
}

cg::RasterContext::Pixels DesktopWindow::shownPixels() const
{
    SDL_Surface* shown = m_sdl->api.GetWindowSurface(m_sdl->window);
    if (!shown)
        return {};
    return { shown->pixels, shown->w, shown->h, shown->pitch };
}

void DesktopWindow::pumpEvents()
{
    SDL_Event event;
    while (m_sdl->api.PollEvent(&event)) {
        // Ctrl-C typed in the window ends the program as it does in a terminal.
        bool interrupt =
            event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_c && (event.key.keysym.mod & KMOD_CTRL) != 0;
        if (interrupt || event.type == SDL_QUIT
            || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            // Closing the last window sends both events: end once.
            if (m_onClose && !m_closed) {
                m_closed = true;
                auto onClose = m_onClose;
                onClose();
            }
            continue;
        }
        if (event.type == SDL_WINDOWEVENT
            && (event.window.event == SDL_WINDOWEVENT_MINIMIZED || event.window.event == SDL_WINDOWEVENT_HIDDEN
                || event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN)) {
            bool visible =
                event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN;
            if (visible != m_visible) {
                m_visible = visible;
                if (m_onVisibility) {
                    auto onVisibility = m_onVisibility;
                    onVisibility(visible);
                }
            }
            continue;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            windowResized(event.window.data1, event.window.data2);
            continue;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            showAgain();
            continue;
        }
        // Input may change a control's look without the control saying so;
        // typing goes to a text input, which notes what it changes.
        if (m_input && m_input->handle(event) && !isTyping(event))
            ui::DisplayChanges::note();
    }
}

}  // namespace desktop
