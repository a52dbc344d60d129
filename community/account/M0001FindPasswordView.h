#pragma once
// Password recovery through the community service: an SMS code for the
// mobile number (starting the shared cooldown), then, given the 4-character
// code, the service answers the account's password, shown in a "提示"
// alert and never logged. Presented modally; dismisses itself.

#include "community/account/AccountFormScreen.h"
#include "community/account/SmsCooldownDisplay.h"

namespace ui {
class Button;
class Label;
class TextField;
}

class M0001FindPasswordView : public AccountFormScreen {
public:
    static constexpr const char* kVerifyPath = "/society/user/find_mobile_password_verify.php";
    static constexpr const char* kRecoveryPath = "/society/user/find_mobile_password.php";

    explicit M0001FindPasswordView(std::string layoutName = "M0001FindPasswordView");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void codeAction();
    // The community service's recovery code for the mobile.
    void mobileVerify(const std::string& mobile);
    void findAction();

    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    std::shared_ptr<ui::TextField> m_mobileTF;
    std::shared_ptr<ui::TextField> m_passwordTF;
    std::shared_ptr<ui::TextField> m_codeTF;
    std::shared_ptr<ui::Button> m_codeBut;
    std::shared_ptr<ui::Label> m_codeTimeLab;
    std::shared_ptr<ui::Button> m_loginBut;
    SmsCooldownDisplay m_cooldown;
};
