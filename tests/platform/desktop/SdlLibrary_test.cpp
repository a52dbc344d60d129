// SDL2 loaded when a window opens: the system's library is loaded once and
// gives each function under its own name, and a library that is missing,
// is no library or is not SDL is an error naming it, never a crash.
#include "platform/desktop/SdlLibrary.h"

#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Last: the Xlib macros it brings (None, Bool) clash with the headers above.
#include <SDL_syswm.h>

namespace {

template <typename Function>
const void* address(Function function)
{
    return reinterpret_cast<const void*>(function);
}

}  // namespace

TEST(SdlLibrary, TheSystemsLibraryIsLoadedOnceWithEachFunctionUnderItsName)
{
    ns::Error error;
    const desktop::SdlLibrary* sdl = desktop::SdlLibrary::shared(&error);
    ASSERT_TRUE(sdl) << error.localizedDescription();
    EXPECT_EQ(desktop::SdlLibrary::shared(), sdl);
    // This test links SDL2 as well: each looked-up function must be the
    // linked one of its name, or the window would call the wrong function.
    struct Case {
        const char* name;
        const void* loaded;
        const void* linked;
    } cases[] = {
        { "SDL_InitSubSystem", address(sdl->InitSubSystem), address(&SDL_InitSubSystem) },
        { "SDL_QuitSubSystem", address(sdl->QuitSubSystem), address(&SDL_QuitSubSystem) },
        { "SDL_SetHint", address(sdl->SetHint), address(&SDL_SetHint) },
        { "SDL_SetHintWithPriority", address(sdl->SetHintWithPriority), address(&SDL_SetHintWithPriority) },
        { "SDL_GetError", address(sdl->GetError), address(&SDL_GetError) },
        { "SDL_GetCurrentVideoDriver", address(sdl->GetCurrentVideoDriver), address(&SDL_GetCurrentVideoDriver) },
        { "SDL_GetDisplayUsableBounds", address(sdl->GetDisplayUsableBounds), address(&SDL_GetDisplayUsableBounds) },
        { "SDL_CreateWindow", address(sdl->CreateWindow), address(&SDL_CreateWindow) },
        { "SDL_DestroyWindow", address(sdl->DestroyWindow), address(&SDL_DestroyWindow) },
        { "SDL_SetWindowSize", address(sdl->SetWindowSize), address(&SDL_SetWindowSize) },
        { "SDL_GetWindowWMInfo", address(sdl->GetWindowWMInfo), address(&SDL_GetWindowWMInfo) },
        { "SDL_GetWindowSurface", address(sdl->GetWindowSurface), address(&SDL_GetWindowSurface) },
        { "SDL_UpdateWindowSurface", address(sdl->UpdateWindowSurface), address(&SDL_UpdateWindowSurface) },
        { "SDL_UpdateWindowSurfaceRects", address(sdl->UpdateWindowSurfaceRects),
            address(&SDL_UpdateWindowSurfaceRects) },
        { "SDL_CreateRGBSurfaceWithFormatFrom", address(sdl->CreateRGBSurfaceWithFormatFrom),
            address(&SDL_CreateRGBSurfaceWithFormatFrom) },
        { "SDL_SetSurfaceBlendMode", address(sdl->SetSurfaceBlendMode), address(&SDL_SetSurfaceBlendMode) },
        { "SDL_FreeSurface", address(sdl->FreeSurface), address(&SDL_FreeSurface) },
        { "SDL_UpperBlit", address(sdl->UpperBlit), address(&SDL_UpperBlit) },
        { "SDL_FillRects", address(sdl->FillRects), address(&SDL_FillRects) },
        { "SDL_MapRGB", address(sdl->MapRGB), address(&SDL_MapRGB) },
        { "SDL_IntersectRect", address(sdl->IntersectRect), address(&SDL_IntersectRect) },
        { "SDL_StartTextInput", address(sdl->StartTextInput), address(&SDL_StartTextInput) },
        { "SDL_PollEvent", address(sdl->PollEvent), address(&SDL_PollEvent) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.loaded, nullptr);
        EXPECT_EQ(c.loaded, c.linked);
    }
}

TEST(SdlLibrary, ALibraryThatCannotServeIsAnErrorNamingItAndWhy)
{
    const std::filesystem::path notALibrary = std::filesystem::path(std::getenv("BRENMOOR_HOME")) / "not-a-library.so";
    // Longer than an ELF header, so that the header is what is wrong.
    ASSERT_TRUE(ns::Files::writeAtomically(notALibrary, std::string(256, 'x')));
    struct Case {
        const char* name;
        std::string library;
        const char* why;  // the dynamic loader's reason, or the function missing
    } cases[] = {
        { "not installed", "libbrenmoor-no-such-library.so.0", "cannot open shared object file" },
        { "no library", notALibrary.string(), "invalid ELF header" },
        { "not SDL", "libm.so.6", "has no SDL_InitSubSystem (" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        EXPECT_FALSE(desktop::SdlLibrary::load(c.library, &error));
        const std::string said = error.localizedDescription();
        EXPECT_NE(said.find("the window library " + c.library), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        // Without an error to fill it fails the same way.
        EXPECT_FALSE(desktop::SdlLibrary::load(c.library));
    }
}
