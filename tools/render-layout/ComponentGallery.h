#pragma once
// The reusable components shown on the demo quote screen, for a person to
// look at: "dialog" (the modal dialog), "menu" (the side menu, left open),
// "calendar" (the month calendar with a selection and marks) and "pull"
// (the quote table refreshing under its pull-down header).

#include <memory>
#include <string>

namespace ui {
class Window;
}

// Fills the window with the component; false for an unknown name.
bool showComponent(const std::string& name, ui::Window& window);
