/*
 * Serves both registration and password recovery with one form; isRecovery() picks the button's
 * look and which site calls are made. codeAction requests an SMS code and starts the shared
 * cooldown, and registerAction submits the fields. The reply goes to the virtual
 * registrationReplied, which here logs in with the same mobile and password, and after that login
 * M0001MainView::continueAfterLogin chooses the next screen. Requests run through ProductSiteCall,
 * and their reply handlers test a weak pointer before touching the screen.
 */
#include "community/account/M0001RegisterView.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "community/account/M0001Data.h"
#include "community/account/M0001MainView.h"
#include "community/account/ProductSiteCall.h"
#include "community/account/TextEntryRules.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TextField.h"
#include "shell/AccountSession.h"

namespace {

std::string textOf(const std::shared_ptr<ui::TextField>& field) { return field ? field->text() : std::string(); }

}  // namespace

M0001RegisterView::M0001RegisterView(std::string layoutName) : AccountFormScreen(std::move(layoutName))
{
    bindOutlet("labelText", m_labelText);
    bindOutlet("alertLabel", m_alertLabel);
    bindOutlet("usernametext", m_usernametext);
    bindOutlet("mobileTF", m_mobileTF);
    bindOutlet("codeTF", m_codeTF);
    bindOutlet("passwordtext", m_passwordtext);
    bindOutlet("repasswordtext", m_repasswordtext);
    bindOutlet("codeBut", m_codeBut);
    bindOutlet("codeTimeLab", m_codeTimeLab);
    bindOutlet("loginBut", m_loginBut);
    bindOutlet("fontView", m_fontView);
    bindAction("codeAction:", [this] { codeAction(); });
    bindAction("registerAction:", [this] { registerAction(); });
    bindAction("loginBtn:", [this] { open(std::make_shared<M0001MainView>()); });
    // Goes back to the root of the navigation stack, past whatever screens lie between, whereas
    // backAction: leaves only this one.
    bindAction("backBtn:", [this] {
        endEditing();
        if (auto* navigation = navigationController())
            navigation->popToRootViewController(true);
    });
    bindAction("backAction:", [this] { leave(); });
}

void M0001RegisterView::viewDidLoad()
{
    AccountFormScreen::viewDidLoad();
    for (const auto& field : { m_usernametext, m_mobileTF, m_codeTF, m_passwordtext, m_repasswordtext })
        takeField(field);
    // Title and mode are read while the view loads, so whoever opens the screen sets the title
    // right after constructing it.
    if (m_labelText)
        m_labelText->setText(m_titleStr);
    if (m_alertLabel)
        m_alertLabel->setHidden(true);
    if (m_loginBut) {
        m_loginBut->setTitle(isRecovery() ? "确认找回" : "注册");
        m_loginBut->setBackgroundColor(isRecovery() ? AFUtils::UIColorFromRed(254, 120, 0)
                                                    : AFUtils::UIColorFromRed(251, 76, 49));
    }
    frameFields({ m_usernametext, m_mobileTF, m_codeTF, m_passwordtext, m_repasswordtext });
    faceButton(m_codeBut, "but_green.png");
    m_cooldown.attach(m_codeBut, m_codeTimeLab);
}

void M0001RegisterView::viewWillAppear(bool animated)
{
    AccountFormScreen::viewWillAppear(animated);
    if (m_codeTimeLab)
        m_codeTimeLab->setText("");
    // The end time is shared, so a code requested on another screen also holds this button back.
    // viewWillDisappear stops the display again.
    m_cooldown.smsAgainSendCheck();
}

void M0001RegisterView::viewWillDisappear(bool animated)
{
    AccountFormScreen::viewWillDisappear(animated);
    m_cooldown.stop();
}

void M0001RegisterView::codeAction()
{
    std::string mobile = textOf(m_mobileTF);
    if (mobile.size() != 11) {
        AFUtils::alertMessage("请输入正确的手机号码");
        return;
    }
    // Returns without a message while seconds remain, and so sends no second SMS request within
    // the cooldown.
    if (M0001Data::manager()->smsTimeCheck() > 0)
        return;
    // Read here and captured by value, so the request does not have to touch the screen from its
    // own thread.
    bool recovery = isRecovery();
    appStartAnim();
    if (m_codeBut)
        m_codeBut->setEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    ProductSiteCall::run(
        [mobile, recovery](AFNetManager& site) {
            return recovery ? site.httpPostFindCodeVelidaWithPhone(mobile) : site.httpPostCodeVelidaWithPhone(mobile);
        },
        [this, weak](const ProductSiteCall::Reply& reply) {
            // Started before the weak check because the cooldown belongs to all screens: the SMS
            // has been sent even if this one is gone. A refused request starts none, so the user
            // can ask again.
            if (reply.success)
                M0001Data::manager()->smsSendExpireTime();
            if (!weak.lock())
                return;
            appStopAnim();
            // Has to follow smsSendExpireTime() to see the new end time. It runs after a refusal
            // too, as the button was disabled above and nothing else in this handler restores it.
            m_cooldown.smsAgainSendCheck();
            AFUtils::alertMessage(reply.info);
        });
}

// The community service's registration code; the screen's code button asks
// the product site instead, so only a caller that wants the community's
// code uses this.
void M0001RegisterView::mobileVerify(const std::string& mobile)
{
    communityCodeRequest(kCommunityVerifyPath, mobile, m_codeBut, m_cooldown);
}

void M0001RegisterView::registerAction()
{
    std::string name = textOf(m_usernametext);
    std::string mobile = textOf(m_mobileTF);
    std::string code = textOf(m_codeTF);
    std::string password = textOf(m_passwordtext);
    // Only the passwords are checked here. Name, mobile and code go out as typed, and the site's
    // reply reports any problem with them.
    if (TextEntryRules::length(password) <= 5) {
        AFUtils::alertMessage("设置密码不能少于6位");
        return;
    }
    if (password != textOf(m_repasswordtext)) {
        AFUtils::alertMessage("两次输入的密码不一致");
        return;
    }
    endEditing();
    bool recovery = isRecovery();
    appStartAnim();
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    ProductSiteCall::run(
        [=](AFNetManager& site) {
            // The password is passed twice, as password and confirmation; the comparison above has
            // already shown them to be equal.
            return recovery ? site.httpPostFindWithName(name, mobile, code, password, password)
                            : site.httpPostRegWithName(name, mobile, code, password, password);
        },
        [this, weak, mobile, password](const ProductSiteCall::Reply& reply) {
            if (!weak.lock())
                return;
            // The busy overlay is ended before registrationReplied, since loginWithMobile starts
            // its own.
            appStopAnim();
            registrationReplied(reply, mobile, password);
        });
}

void M0001RegisterView::registrationReplied(
    const ProductSiteCall::Reply& reply, const std::string& mobile, const std::string& password)
{
    // Recovery takes this path as well, so a successful reset also logs the user in with the new
    // password.
    if (!reply.success) {
        AFUtils::alertMessage(reply.info);
        return;
    }
    if (m_alertLabel) {
        m_alertLabel->setText("登录成功");
        m_alertLabel->setHidden(false);
    }
    loginWithMobile(mobile, password);
}

void M0001RegisterView::loginWithMobile(const std::string& mobile, const std::string& password)
{
    appStartAnim();
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    ProductSiteCall::run([mobile, password](AFNetManager& site) { return site.httpPostLoginWithName(mobile, password); },
        [this, weak, mobile, password](const ProductSiteCall::Reply& reply) {
            // Stored before the weak check, so closing the screen early does not lose a login the
            // site has accepted.
            if (reply.success)
                AccountSession::storeLogin(reply.body, mobile, password);
            if (!weak.lock())
                return;
            appStopAnim();
            if (!reply.success) {
                alertNotice(reply.info);
                return;
            }
            // This only schedules the next step, so the label text set below is visible during the
            // delay before the screen changes.
            M0001MainView::continueAfterLogin(*this, m_returnFlag, [this] { leave(); });
            if (m_alertLabel)
                m_alertLabel->setText("恭喜，注册成功");
        });
}

bool M0001RegisterView::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string& replacement)
{
    if (replacement.empty())
        return true;
    std::size_t length = TextEntryRules::length(field.text());
    // The name takes one letter or digit at a time and has no length limit here, unlike the fields
    // below.
    if (&field == m_usernametext.get())
        return TextEntryRules::isSingleLetterOrDigit(replacement);
    if (&field == m_mobileTF.get())
        return TextEntryRules::isDigits(replacement) && length + TextEntryRules::length(replacement) <= 11;
    // Both password fields share one rule, so whatever can be typed in the first can be repeated
    // in the second.
    if (&field == m_passwordtext.get() || &field == m_repasswordtext.get())
        return length < 16 && TextEntryRules::isSingleLetterOrDigit(replacement);
    return true;
}

// The password fields sit where the keyboard comes up: the form rises
// while one of them is edited.
void M0001RegisterView::textFieldDidBeginEditing(ui::TextField& field)
{
    // m_formLifted makes the shift happen once: a second begin without an end between leaves the
    // frame alone, so the offsets cannot add up.
    if (isPasswordField(field) && m_fontView && !m_formLifted) {
        m_formLifted = true;
        m_fontView->setFrame(m_fontView->frame().offsetBy(0, -kFormLift));
    }
}

void M0001RegisterView::textFieldDidEndEditing(ui::TextField& field)
{
    // Undoes the shift by the same amount, and only if it was applied, so the form returns to
    // where it was.
    if (isPasswordField(field) && m_fontView && m_formLifted) {
        m_formLifted = false;
        m_fontView->setFrame(m_fontView->frame().offsetBy(0, kFormLift));
    }
}

bool M0001RegisterView::isPasswordField(const ui::TextField& field) const
{
    // Compares addresses, so it identifies the two outlets themselves whatever text they hold.
    return &field == m_passwordtext.get() || &field == m_repasswordtext.get();
}

bool M0001RegisterView::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
