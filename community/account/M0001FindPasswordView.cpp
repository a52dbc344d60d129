/*
 * Runs the two-step recovery form: codeAction requests an SMS code for the mobile, and findAction
 * sends mobile and code and shows the password from the reply. The field delegate methods restrict
 * what can be typed, while the actions check the final lengths before anything is sent. m_cooldown
 * drives the code button and the time label; it is attached once in viewDidLoad, refreshed on each
 * appearance and stopped on each disappearance.
 */
#include "community/account/M0001FindPasswordView.h"

#include "AFLib/AFUtils.h"
#include "community/CommunityRequest.h"
#include "community/account/TextEntryRules.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"

namespace {

// An outlet missing from the layout reads as empty text, which then fails the length checks in the
// actions.
std::string textOf(const std::shared_ptr<ui::TextField>& field) { return field ? field->text() : std::string(); }

}  // namespace

M0001FindPasswordView::M0001FindPasswordView(std::string layoutName) : AccountFormScreen(std::move(layoutName))
{
    bindOutlet("mobileTF", m_mobileTF);
    bindOutlet("passwordTF", m_passwordTF);
    bindOutlet("codeTF", m_codeTF);
    bindOutlet("codeBut", m_codeBut);
    bindOutlet("codeTimeLab", m_codeTimeLab);
    bindOutlet("loginBut", m_loginBut);
    bindAction("codeAction:", [this] { codeAction(); });
    bindAction("findAction:", [this] { findAction(); });
    bindAction("backAction:", [this] { leave(); });
}

void M0001FindPasswordView::viewDidLoad()
{
    AccountFormScreen::viewDidLoad();
    for (const auto& field : { m_mobileTF, m_passwordTF, m_codeTF })
        takeField(field);
    frameFields({ m_mobileTF, m_passwordTF, m_codeTF });
    faceButton(m_codeBut, "but_green.png");
    faceButton(m_loginBut, "but_green.png");
    // Needs the outlets, so it waits until the view has loaded; viewWillAppear then uses the
    // attached button and label.
    m_cooldown.attach(m_codeBut, m_codeTimeLab);
}

void M0001FindPasswordView::viewWillAppear(bool animated)
{
    AccountFormScreen::viewWillAppear(animated);
    if (m_codeTimeLab)
        m_codeTimeLab->setText("");
    // Picks up a cooldown that was started on another screen. The label is cleared first so that
    // no old count is left in it.
    m_cooldown.smsAgainSendCheck();
}

void M0001FindPasswordView::viewWillDisappear(bool animated)
{
    AccountFormScreen::viewWillDisappear(animated);
    m_cooldown.stop();
}

void M0001FindPasswordView::codeAction()
{
    std::string mobile = textOf(m_mobileTF);
    // size() counts bytes, which equals the number of digits here because the field accepts only
    // digits.
    if (mobile.size() != 11) {
        AFUtils::alertMessage("请输入正确的手机号码");
        return;
    }
    mobileVerify(mobile);
}

void M0001FindPasswordView::mobileVerify(const std::string& mobile)
{
    communityCodeRequest(kVerifyPath, mobile, m_codeBut, m_cooldown);
}

void M0001FindPasswordView::findAction()
{
    std::string mobile = textOf(m_mobileTF);
    std::string code = textOf(m_codeTF);
    if (mobile.size() != 11) {
        AFUtils::alertMessage("请输入正确的手机号码");
        return;
    }
    if (code.size() != 4) {
        AFUtils::alertMessage("验证码不正确");
        return;
    }
    appStartAnim();
    // The callback uses this, but the user may have closed the screen by the time the reply
    // arrives. The weak pointer is tested before any member is touched.
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    CommunityRequest::post(kRecoveryPath,
        { { "mobile", mobile }, { "verify_code", code }, { "time", "" }, { "key", "" }, { "platform", "iPhone" } }, mobile,
        [this, weak](const CommunityRequest::Reply& reply) {
            if (!weak.lock())
                return;
            appStopAnim();
            if (reply.outcome == CommunityRequest::Outcome::Success) {
                const ns::Value* user = ns::find(reply.body, "user");
                const ns::Value* password = user ? ns::find(*user, "password") : nullptr;
                // Accepts a string or a number, as the password may arrive as either JSON type. If
                // "user" or "password" is absent, or has another type, the alert shows its
                // sentence with nothing after the colon.
                std::string text = password && (password->is_string() || password->is_number()) ? ns::description(*password) : "";
                std::make_shared<ui::AlertView>("提示", ns::format("您账号的登录密码是:%@", text),
                    std::weak_ptr<ui::AlertViewDelegate>(), "好")->show();
            } else if (!CommunityRequest::alertIfFailed(reply)) {
                AFUtils::alertMessage(reply.msg);
            }
            // The code is cleared after success and failure alike, so another attempt needs it
            // typed again.
            if (m_codeTF)
                m_codeTF->setText("");
        });
}

bool M0001FindPasswordView::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string& replacement)
{
    // An empty replacement is a deletion, which has to pass even when the field is full.
    if (replacement.empty())
        return true;
    std::size_t length = TextEntryRules::length(field.text());
    // Counts the text already there plus the insertion: with 8 digits present, pasting 3 makes 11
    // and is accepted, pasting 4 makes 12 and is refused.
    if (&field == m_mobileTF.get())
        return TextEntryRules::isDigits(replacement) && length + TextEntryRules::length(replacement) <= 11;
    // One character is added at a time, so testing for fewer than 16 beforehand caps the field at
    // 16.
    if (&field == m_passwordTF.get())
        return length < 16 && TextEntryRules::isSingleLetterOrDigit(replacement);
    if (&field == m_codeTF.get())
        return length < 4;
    return true;
}

bool M0001FindPasswordView::textFieldShouldReturn(ui::TextField& field)
{
    if (&field == m_passwordTF.get() && m_codeTF)
        m_codeTF->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}
