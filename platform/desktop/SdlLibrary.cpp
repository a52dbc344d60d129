/*
 * Opens the window library at run time and fills a table of function pointers from it, all or
 * nothing: one missing symbol makes the whole load fail with an error. The shared table comes from
 * a single load per process, whose result, good or bad, answers later calls too.
 */
#include "platform/desktop/SdlLibrary.h"

#include "platform/foundation/Value.h"

#include <SDL_syswm.h>

#include <dlfcn.h>

#include <type_traits>

namespace desktop {

// The pointers are cast from untyped addresses, which would hide a wrong signature; this stops the
// build if this one differs from SDL's declaration.
static_assert(std::is_same_v<decltype(&::SDL_GetWindowWMInfo), decltype(SdlLibrary::GetWindowWMInfo)>);

namespace {

ns::Error libraryError(const std::string& text)
{
    return ns::Error("SdlLibrary", 1, { { ns::Error::kDescriptionKey, text } });
}

std::string loaderReason()
{
    // Reading the message also clears it, so it is fetched once and kept; a std::string cannot be
    // built from null.
    const char* reason = dlerror();
    return reason ? reason : "no reason given";
}

}  // namespace

const SdlLibrary* SdlLibrary::shared(ns::ErrorOut error)
{
    // Declared before the table because loading writes to it; after a failure, later calls report
    // this same error without trying again.
    static ns::Error failure;
    // Kept to the end of the process, past every static's destructor.
    static const SdlLibrary* library = load(kSoname, &failure).release();
    if (!library)
        ns::setError(error, failure);
    return library;
}

std::unique_ptr<const SdlLibrary> SdlLibrary::load(const std::string& name, ns::ErrorOut error)
{
    // Bound lazily, as the linked library was.
    void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        ns::setError(error, libraryError("cannot load the window library " + name + ": " + loaderReason()));
        return nullptr;
    }
    std::unique_ptr<SdlLibrary> library(new SdlLibrary);
    std::string missing;
    // After the first miss the remaining lookups do nothing, so the error names that symbol with
    // the loader's reason for it.
    auto find = [&](auto& function, const char* symbol) {
        if (!missing.empty())
            return;
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, symbol));
        if (!function)
            missing = std::string(symbol) + " (" + loaderReason() + ")";
    };
    find(library->InitSubSystem, "SDL_InitSubSystem");
    find(library->QuitSubSystem, "SDL_QuitSubSystem");
    find(library->SetHint, "SDL_SetHint");
    find(library->SetHintWithPriority, "SDL_SetHintWithPriority");
    find(library->GetError, "SDL_GetError");
    find(library->GetCurrentVideoDriver, "SDL_GetCurrentVideoDriver");
    find(library->GetDisplayUsableBounds, "SDL_GetDisplayUsableBounds");
    find(library->CreateWindow, "SDL_CreateWindow");
    find(library->DestroyWindow, "SDL_DestroyWindow");
    find(library->SetWindowSize, "SDL_SetWindowSize");
    find(library->GetWindowWMInfo, "SDL_GetWindowWMInfo");
    find(library->GetWindowSurface, "SDL_GetWindowSurface");
    find(library->UpdateWindowSurface, "SDL_UpdateWindowSurface");
    find(library->UpdateWindowSurfaceRects, "SDL_UpdateWindowSurfaceRects");
    find(library->CreateRGBSurfaceWithFormatFrom, "SDL_CreateRGBSurfaceWithFormatFrom");
    find(library->SetSurfaceBlendMode, "SDL_SetSurfaceBlendMode");
    find(library->FreeSurface, "SDL_FreeSurface");
    find(library->UpperBlit, "SDL_UpperBlit");
    find(library->FillRects, "SDL_FillRects");
    find(library->MapRGB, "SDL_MapRGB");
    find(library->IntersectRect, "SDL_IntersectRect");
    find(library->StartTextInput, "SDL_StartTextInput");
    find(library->PollEvent, "SDL_PollEvent");
    if (!missing.empty()) {
        // The reason is already copied into the text, so closing cannot overwrite it.
        dlclose(handle);
        ns::setError(error, libraryError("the window library " + name + " has no " + missing));
        return nullptr;
    }
    // The handle is not stored: the library stays open, and the pointers stay valid.
    return library;
}

}  // namespace desktop
