#pragma once
// The desktop's key events as SDL sends them, for tests that drive the
// window's keys through desktop::EventTranslator.

#include <SDL.h>

#include <cstring>

namespace testsupport {

inline SDL_Event keyEvent(Uint32 type, SDL_Keycode key, bool repeat = false)
{
    SDL_Event e {};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat;
    return e;
}

inline SDL_Event keyDown(SDL_Keycode key) { return keyEvent(SDL_KEYDOWN, key); }
// A key held past the repeat delay: what SDL sends after its press.
inline SDL_Event heldKey(SDL_Keycode key) { return keyEvent(SDL_KEYDOWN, key, true); }
inline SDL_Event keyUp(SDL_Keycode key) { return keyEvent(SDL_KEYUP, key); }

inline SDL_Event textInput(const char* text)
{
    SDL_Event e {};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

}  // namespace testsupport
