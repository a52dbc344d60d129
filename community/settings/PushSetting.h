#pragma once
// The push switches: push on, shake, sound and night silence, each stored
// as a boolean user default ("open_push", "open_shake", "open_voice",
// "open_disturb"; an absent key reads off). Turning push or night silence
// re-applies the registration rule at once (PushRegistration).

#include "platform/uikit/ViewController.h"

namespace ui {
class Switch;
}

class PushSetting : public ui::ViewController {
public:
    explicit PushSetting(std::string layoutName = "PushSetting");

    void viewDidLoad() override;

    void pushSwitch();
    void shakeSwitch();
    void voiceSwitch();
    void nightDisturbSwitch();

private:
    std::shared_ptr<ui::Switch> m_pSwitch;
    std::shared_ptr<ui::Switch> m_sSwitch;
    std::shared_ptr<ui::Switch> m_vSwitch;
    std::shared_ptr<ui::Switch> m_nSwitch;
};
