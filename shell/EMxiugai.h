#pragma once
// The product-site password change: the old password, the new one and its
// repeat (letters and digits only, typed one at a time). The typed old
// password is sent; the new one must be non-empty and equal its repeat.
// The service's "info" is shown; code 200 closes the screen. No password
// is stored here. A touch outside the fields ends their editing. Main
// thread only.

#include "platform/uikit/TextField.h"
#include "platform/uikit/TouchOutsideEndsEditing.h"
#include "platform/uikit/ViewController.h"

#include <memory>

namespace ui {
class Button;
}

class EMxiugai : public ui::ViewController, public ui::TextFieldDelegate, public ui::TouchOutsideEndsEditing {
public:
    static constexpr double kCloseDelay = 0.25;

    EMxiugai();

    void viewDidLoad() override;
    void commit();
    void backAction();

    // ui::TextFieldDelegate: a deletion, or exactly one letter or digit.
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange range, const std::string& replacement) override;

private:
    std::shared_ptr<ui::TextField> m_oldPassword;
    std::shared_ptr<ui::TextField> m_myNewPassword;
    std::shared_ptr<ui::TextField> m_rePassword;
    std::shared_ptr<ui::Button> m_tijiao;
};
