#pragma once
// Changes the community user's password through the service; on success the
// new password replaces the stored one (in the keychain, through MUserData)
// and "新密码设置成功" is shown; the screen stays open. Needs a logged-in
// record. Presented modally.

#include "community/account/AccountFormScreen.h"

namespace ui {
class Label;
}

class M0001ModifyPasswordView : public AccountFormScreen {
public:
    static constexpr const char* kPath = "/society/user/modify_password.php";

    explicit M0001ModifyPasswordView(std::string layoutName = "M0001ModifyPasswordView");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void modifyAction();

    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    void modifyUserPassword(const std::string& password);

    std::shared_ptr<ui::TextField> m_passwordTF;
    std::shared_ptr<ui::Label> m_mobileLab;
};
