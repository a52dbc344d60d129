#pragma once
// Going back from the screen on top, as a person would (the desktop's
// Escape): the screen's own back button, titled "返回", is tapped, so going
// back does whatever that button does (pop to the root, dismiss a presented
// screen, end a session). A screen without one goes back on the nearest
// navigation stack around it that has somewhere to go back to.

namespace ui {

class Window;

// The title every screen's back button carries.
inline constexpr const char* kBackButtonTitle = "返回";

// False when nothing went back: no stack to pop, or the back button is
// there but cannot be tapped (covered by a dialog, disabled).
bool performBackAction(Window& window);

}  // namespace ui
