#pragma once
// The code button of a form while the shared SMS cooldown runs: disabled,
// with the seconds left beside it, rechecked every second; enabled with an
// empty label once the cooldown is over. Cancels its timer when destroyed.

#include "platform/foundation/RunLoop.h"

#include <memory>
#include <optional>

namespace ui {
class Button;
class Label;
}

class SmsCooldownDisplay {
public:
    SmsCooldownDisplay() = default;
    ~SmsCooldownDisplay();
    SmsCooldownDisplay(const SmsCooldownDisplay&) = delete;
    SmsCooldownDisplay& operator=(const SmsCooldownDisplay&) = delete;

    void attach(std::shared_ptr<ui::Button> button, std::shared_ptr<ui::Label> label);
    // Shows the current state and keeps it current while the cooldown runs.
    void smsAgainSendCheck();
    void stop();

private:
    std::shared_ptr<ui::Button> m_button;
    std::shared_ptr<ui::Label> m_label;
    std::optional<ns::RunLoop::TimerId> m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
