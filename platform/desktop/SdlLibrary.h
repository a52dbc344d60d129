#pragma once
// SDL2, loaded when the first window opens rather than with the program:
// its library brings some forty others (sound, Wayland, D-Bus, ...) whose
// loading would slow every start, and the headless starts (tour, snapshot,
// soak) never open a window. The program does not link it; SDL's headers
// still give the types and constants.
//
// Each member is the SDL function named "SDL_" and the member's name (the
// blit is SDL_UpperBlit, which SDL's SDL_BlitSurface macro stands for),
// looked up once, when the library loads. A library that cannot be loaded,
// or that lacks one of them, is an error naming the library and saying why
// (the dynamic loader's reason). A loaded library stays loaded until the
// process ends, as a linked one would: SDL's own threads and the libraries
// it loaded itself may still run its code.
//
// shared() may be called from any thread; the functions are called as SDL
// allows (its video functions on the main thread only).

#include "platform/foundation/Error.h"

#include <SDL.h>

#include <memory>
#include <string>

// SDL_syswm.h, which declares it, brings Xlib's macros (None, Bool, Status)
// to every file after it.
struct SDL_SysWMinfo;

namespace desktop {

class SdlLibrary {
public:
    // The name the system's SDL2 is loaded by.
    static constexpr const char* kSoname = "libSDL2-2.0.so.0";

    // The system's SDL2, loaded at the first call and kept. Null, with an
    // error saying why, when it cannot be (then and at every later call).
    static const SdlLibrary* shared(ns::ErrorOut error = nullptr);
    // Loads the library of this name (found as the dynamic loader finds
    // it): shared() is this for kSoname.
    static std::unique_ptr<const SdlLibrary> load(const std::string& name, ns::ErrorOut error = nullptr);

    decltype(&::SDL_InitSubSystem) InitSubSystem { nullptr };
    decltype(&::SDL_QuitSubSystem) QuitSubSystem { nullptr };
    decltype(&::SDL_SetHint) SetHint { nullptr };
    decltype(&::SDL_SetHintWithPriority) SetHintWithPriority { nullptr };
    decltype(&::SDL_GetError) GetError { nullptr };
    decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver { nullptr };
    decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds { nullptr };
    decltype(&::SDL_CreateWindow) CreateWindow { nullptr };
    decltype(&::SDL_DestroyWindow) DestroyWindow { nullptr };
    decltype(&::SDL_SetWindowSize) SetWindowSize { nullptr };
    SDL_bool (*GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) { nullptr };
    decltype(&::SDL_GetWindowSurface) GetWindowSurface { nullptr };
    decltype(&::SDL_UpdateWindowSurface) UpdateWindowSurface { nullptr };
    decltype(&::SDL_UpdateWindowSurfaceRects) UpdateWindowSurfaceRects { nullptr };
    decltype(&::SDL_CreateRGBSurfaceWithFormatFrom) CreateRGBSurfaceWithFormatFrom { nullptr };
    decltype(&::SDL_SetSurfaceBlendMode) SetSurfaceBlendMode { nullptr };
    decltype(&::SDL_FreeSurface) FreeSurface { nullptr };
    decltype(&::SDL_UpperBlit) UpperBlit { nullptr };
    decltype(&::SDL_FillRects) FillRects { nullptr };
    decltype(&::SDL_MapRGB) MapRGB { nullptr };
    decltype(&::SDL_IntersectRect) IntersectRect { nullptr };
    decltype(&::SDL_StartTextInput) StartTextInput { nullptr };
    decltype(&::SDL_PollEvent) PollEvent { nullptr };

private:
    SdlLibrary() = default;
};

}  // namespace desktop
