#pragma once
// Registration, or the reset of a forgotten password, with the product
// site: the mobile number gets an SMS code (which starts the shared 90 s
// cooldown), then the form (user name, mobile, code, password twice) is
// submitted; after success the user is logged in at once, as the login
// screen does, and returned to the opener (returnFlag "1") or shown the
// account-opening page. The title picks the mode: "忘记密码" resets, any
// other registers.

#include "community/account/AccountFormScreen.h"
#include "community/account/ProductSiteCall.h"
#include "community/account/SmsCooldownDisplay.h"

namespace ui {
class Button;
class Label;
class TextField;
}

class M0001RegisterView : public AccountFormScreen {
public:
    static constexpr const char* kRegisterTitle = "注册";
    static constexpr const char* kRecoveryTitle = "忘记密码";

    explicit M0001RegisterView(std::string layoutName = "M0001RegisterView");

    void setTitleStr(std::string title) { m_titleStr = std::move(title); }
    void setReturnFlag(std::string flag) { m_returnFlag = std::move(flag); }
    bool isRecovery() const { return m_titleStr == kRecoveryTitle; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    static constexpr const char* kCommunityVerifyPath = "/society/user/create_mobile_verify.php";

    void codeAction();
    void mobileVerify(const std::string& mobile);
    void registerAction();
    void loginWithMobile(const std::string& mobile, const std::string& password);

    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    // How far the form rises while a password field is edited.
    static constexpr double kFormLift = 80;
    const std::shared_ptr<ui::View>& fontView() const { return m_fontView; }

protected:
    // The site's answer to the submitted form: a registered user is logged
    // in at once, a refusal shows the site's message.
    virtual void registrationReplied(
        const ProductSiteCall::Reply& reply, const std::string& mobile, const std::string& password);

private:
    bool isPasswordField(const ui::TextField& field) const;

    std::shared_ptr<ui::Label> m_labelText;
    std::shared_ptr<ui::Label> m_alertLabel;
    std::shared_ptr<ui::TextField> m_usernametext;
    std::shared_ptr<ui::TextField> m_mobileTF;
    std::shared_ptr<ui::TextField> m_codeTF;
    std::shared_ptr<ui::TextField> m_passwordtext;
    std::shared_ptr<ui::TextField> m_repasswordtext;
    std::shared_ptr<ui::Button> m_codeBut;
    std::shared_ptr<ui::Label> m_codeTimeLab;
    std::shared_ptr<ui::Button> m_loginBut;
    std::shared_ptr<ui::View> m_fontView;  // the form below the bar
    bool m_formLifted { false };
    SmsCooldownDisplay m_cooldown;
    std::string m_titleStr;
    std::string m_returnFlag;
};
