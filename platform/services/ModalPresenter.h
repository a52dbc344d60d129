#pragma once
// Where the system shows its own sheets (composers): over the topmost screen
// of the key window.

#include <memory>

namespace ui {
class ViewController;
}

namespace svc {

class ModalPresenter {
public:
    // Presents `screen`, animated; false when no window shows a screen.
    static bool presentOverTopmost(const std::shared_ptr<ui::ViewController>& screen);
};

}  // namespace svc
