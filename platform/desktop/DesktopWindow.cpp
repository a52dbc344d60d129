#include "platform/desktop/DesktopWindow.h"

#include "platform/desktop/EventTranslator.h"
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

namespace desktop {

namespace {

ns::Error windowError(const std::string& text)
{
    return ns::Error("DesktopWindow", 1, { { ns::Error::kDescriptionKey, text } });
}

ns::Error sdlError(const std::string& what)
{
    return windowError(what + ": " + SDL_GetError());
}

// Where the video driver has no descriptor to watch, events are looked
// for this often.
constexpr double kPumpInterval = 1.0 / 60;
// The shortest time between two frames: a display's refresh.
constexpr double kFrameInterval = 1.0 / 60;

}  // namespace

struct DesktopWindow::Sdl {
    SDL_Window* window { nullptr };
    SDL_Renderer* renderer { nullptr };
    SDL_Texture* texture { nullptr };
    int connection { -1 };  // the X display's descriptor, when there is one

    ~Sdl()
    {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<DesktopWindow> DesktopWindow::open(const std::string& title, ns::ErrorOut error)
{
    // A desktop display only (X11, else Wayland), never a console or
    // off-screen driver, unless SDL_VIDEODRIVER asks for one.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        bool x11 = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
        bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
        if (!x11 && !wayland) {
            ns::setError(error, windowError("no display (DISPLAY is not set)"));
            return nullptr;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    }
    // Software drawing: the frame is made by cairo anyway, and it works on
    // every X server (Xvfb and remote displays included). The software
    // renderer's window surface is put on the display as it is, not through
    // a 3D renderer: that one would load a GL driver whose threads slow
    // every frame and the window's closing (seconds on a busy machine).
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ns::setError(error, sdlError("cannot open the display"));
        return nullptr;
    }
    auto sdl = std::make_unique<Sdl>();
    ui::Screen screen = ui::Screen::main();
    double scale = screen.scale();
    int width = static_cast<int>(std::lround(screen.bounds().width() * scale));
    int height = static_cast<int>(std::lround(screen.bounds().height() * scale));
    sdl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (!sdl->window) {
        ns::setError(error, sdlError("the display refused the window"));
        return nullptr;
    }
    sdl->renderer = SDL_CreateRenderer(sdl->window, -1, 0);
    if (!sdl->renderer) {
        ns::setError(error, sdlError("cannot draw in the window"));
        return nullptr;
    }
    // cairo's ARGB32 is one native-endian word per pixel, as is this format.
    sdl->texture = SDL_CreateTexture(sdl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!sdl->texture) {
        ns::setError(error, sdlError("cannot make the window's texture"));
        return nullptr;
    }
    // The frame replaces what was there: clear parts stay black, as on a device.
    SDL_SetTextureBlendMode(sdl->texture, SDL_BLENDMODE_NONE);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl->window, &info) && info.subsystem == SDL_SYSWM_X11)
        sdl->connection = ConnectionNumber(info.info.x11.display);
    SDL_StartTextInput();
    return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(sdl), scale, width, height));
}

DesktopWindow::DesktopWindow(std::unique_ptr<Sdl> sdl, double scale, int width, int height)
    : m_sdl(std::move(sdl))
    , m_scale(scale)
    , m_pixelWidth(width)
    , m_pixelHeight(height)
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
    m_input = std::make_unique<EventTranslator>(m_window, m_scale);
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

void DesktopWindow::fitToWindow()
{
    int width = static_cast<int>(std::lround(m_window->bounds().width() * m_scale));
    int height = static_cast<int>(std::lround(m_window->bounds().height() * m_scale));
    if ((width == m_pixelWidth && height == m_pixelHeight) || width <= 0 || height <= 0)
        return;
    SDL_Texture* texture =
        SDL_CreateTexture(m_sdl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) {
        ns::logf(" DesktopWindow: cannot make a texture of %@ x %@: %@", width, height, SDL_GetError());
        return;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_DestroyTexture(m_sdl->texture);
    m_sdl->texture = texture;
    SDL_SetWindowSize(m_sdl->window, width, height);
    m_pixelWidth = width;
    m_pixelHeight = height;
}

void DesktopWindow::drawFrame()
{
    if (!m_window)
        return;
    m_window->layoutIfNeeded();
    // The view kit's window turned (a landscape screen came or went).
    fitToWindow();
    auto context = cg::RasterContext::make(m_window->bounds().size, m_scale);
    if (!context)
        return;
    m_window->drawHierarchy(*context);
    ui::DisplayChanges::markDisplayed();
    ++m_framesDrawn;
    m_lastFrameTime = ns::Clock::current().monotonic();
    cg::RasterContext::Pixels pixels = context->pixels();
    SDL_UpdateTexture(m_sdl->texture, nullptr, pixels.data, pixels.stride);
    present();
    // Drawing talks to the display, which may have read events off the
    // connection that the watch will not see.
    pumpEvents();
}

void DesktopWindow::present()
{
    SDL_RenderClear(m_sdl->renderer);
    SDL_RenderCopy(m_sdl->renderer, m_sdl->texture, nullptr, nullptr);
    SDL_RenderPresent(m_sdl->renderer);
}

void DesktopWindow::pumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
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
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            present();
            continue;
        }
        // Input may change a control's look without the control saying so.
        if (m_input && m_input->handle(event))
            scheduleFrame();
    }
}

}  // namespace desktop
