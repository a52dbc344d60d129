#pragma once
// The product-site login: a mobile number and a password. A successful login
// is stored (AccountSession), the site's message shown under the form, and
// 0.25 s later the screen either returns to its opener (returnFlag "1") or
// opens the account-opening page on top of itself. A refusal shows the
// site's message in a "提示" alert; an unreachable site shows
// "网络请求异常，请稍后再试!". The request runs off the main thread under
// the busy overlay.
//
// From here the user reaches registration, the reset of a forgotten
// password (product site) and the recovery through the community service.

#include "community/account/AccountFormScreen.h"

#include <functional>

namespace ui {
class Button;
class Label;
class TextField;
}

class M0001MainView : public AccountFormScreen {
public:
    static constexpr double kNextStepDelay = 0.25;
    using PageFactory = std::function<std::shared_ptr<ui::ViewController>()>;

    explicit M0001MainView(std::string layoutName = "M0001MainView");

    // The account-opening page pushed after a login without returnFlag "1".
    static void setAccountOpeningPage(PageFactory factory);
    static std::shared_ptr<ui::ViewController> accountOpeningPage();

    void setReturnFlag(std::string flag) { m_returnFlag = std::move(flag); }
    const std::string& returnFlag() const { return m_returnFlag; }

    void viewDidLoad() override;

    void loginAction();
    void loginWithMobile(const std::string& mobile, const std::string& password);
    void regBtn();
    void registerAction();
    void loginQuestionAction();

    // After a stored login: returns to the opener, or pushes the
    // account-opening page (shared with the registration screen).
    static void continueAfterLogin(AccountFormScreen& screen, const std::string& returnFlag,
                                   std::function<void()> leave);

    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    std::shared_ptr<ui::TextField> m_mobileTF;
    std::shared_ptr<ui::TextField> m_passwordTF;
    std::shared_ptr<ui::Button> m_loginBut;
    std::shared_ptr<ui::Label> m_alertLabel;
    std::string m_returnFlag;
};
