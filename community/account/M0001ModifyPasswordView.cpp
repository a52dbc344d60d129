/*
 * Sets a new password for the logged-in user, whose mobile is shown beside the field. modifyAction
 * runs its checks in order and stops at the first that fails, so the user sees one message at a
 * time. What passes goes through the base class's postUserRecordChange, and either result ends in
 * an alert.
 */
#include "community/account/M0001ModifyPasswordView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/account/TextEntryRules.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "shell/AccountSession.h"

M0001ModifyPasswordView::M0001ModifyPasswordView(std::string layoutName) : AccountFormScreen(std::move(layoutName))
{
    bindOutlet("passwordTF", m_passwordTF);
    bindOutlet("mobileLab", m_mobileLab);
    bindAction("modifyAction:", [this] { modifyAction(); });
    bindAction("backAction:", [this] { leave(); });
}

void M0001ModifyPasswordView::viewDidLoad()
{
    AccountFormScreen::viewDidLoad();
    takeField(m_passwordTF);
}

void M0001ModifyPasswordView::viewWillAppear(bool animated)
{
    AccountFormScreen::viewWillAppear(animated);
    if (m_mobileLab)
        m_mobileLab->setText(MUserData::manager()->userMobile());
}

void M0001ModifyPasswordView::modifyAction()
{
    std::string password = m_passwordTF ? m_passwordTF->text() : std::string();
    // Has its own message; an empty password would otherwise be caught by the length check below.
    if (password.empty()) {
        AFUtils::alertMessage("请设置密码");
        return;
    }
    // Five characters, such as "abc12", are refused and six are accepted. The upper limit of 16 is
    // kept by shouldChangeCharacters while typing.
    if (TextEntryRules::length(password) <= 5) {
        AFUtils::alertMessage("设置密码不能少于6位");
        return;
    }
    // Compared with the locally stored password, so an unchanged one is turned down without a
    // request.
    if (MUserData::manager()->userPassword() == password) {
        AFUtils::alertMessage("新密码和现在使用的密码相同");
        return;
    }
    if (!AccountSession::isLoggedIn()) {
        AFUtils::alertMessage("请先登录");
        return;
    }
    modifyUserPassword(password);
}

void M0001ModifyPasswordView::modifyUserPassword(const std::string& password)
{
    // The callback captures nothing, so it does not depend on this screen still being open when
    // the reply comes.
    postUserRecordChange(kPath, "password", password, [](bool succeeded, const std::string& message) {
        AFUtils::alertMessage(succeeded ? "新密码设置成功" : message);
    });
}

bool M0001ModifyPasswordView::shouldChangeCharacters(ui::TextField& field, ui::TextRange, const std::string& replacement)
{
    // The length test looks at the text before the insertion: at 15 characters one more is
    // allowed, at 16 none.
    return replacement.empty()
        || (TextEntryRules::length(field.text()) < 16 && TextEntryRules::isSingleLetterOrDigit(replacement));
}

bool M0001ModifyPasswordView::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
