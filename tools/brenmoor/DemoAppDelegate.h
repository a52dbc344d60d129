#pragma once
// The start-up the program runs until the application's own lands: a key
// window showing the demo quote screen in a navigation stack.

#include "platform/uikit/Application.h"

#include <memory>

namespace ui {
class Window;
}

class DemoAppDelegate : public ui::ApplicationDelegate {
public:
    bool didFinishLaunching(ui::Application&, const ns::Value& options) override;

private:
    std::shared_ptr<ui::Window> m_window;
};
