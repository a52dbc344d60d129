#pragma once
// A phone-sized window shown by the desktop window on SDL's display-less
// driver, whose frames are drawn as the program's are.

#include "platform/desktop/DesktopWindow.h"
#include "platform/uikit/Window.h"

#include <memory>

namespace benchsupport {

struct ShownWindow {
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 568;

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, kWidth, kHeight });
    std::unique_ptr<desktop::DesktopWindow> desktop;

    ShownWindow();
    // False when no desktop window opens.
    bool show();
};

}  // namespace benchsupport
