/*
 * Edits the stored user name in a single field. The field is filled from MUserData on each
 * appearance, modifyAction checks it, and modifyUserName sends it through the base class's
 * postUserRecordChange. The outcome decides whether the screen closes.
 */
#include "community/account/M0001ModifyNameView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/account/TextEntryRules.h"
#include "platform/uikit/TextField.h"
#include "shell/AccountSession.h"

M0001ModifyNameView::M0001ModifyNameView(std::string layoutName) : AccountFormScreen(std::move(layoutName))
{
    bindOutlet("nameTF", m_nameTF);
    bindAction("modifyAction:", [this] { modifyAction(); });
    bindAction("backAction:", [this] { leave(); });
}

void M0001ModifyNameView::viewDidLoad()
{
    AccountFormScreen::viewDidLoad();
    takeField(m_nameTF);
}

void M0001ModifyNameView::viewWillAppear(bool animated)
{
    AccountFormScreen::viewWillAppear(animated);
    // Runs on each appearance, so text typed but not submitted is replaced by the stored name. A
    // record without a name gives an empty field.
    if (m_nameTF)
        m_nameTF->setText(MUserData::manager()->userName().value_or(""));
}

void M0001ModifyNameView::modifyAction()
{
    std::string name = m_nameTF ? m_nameTF->text() : std::string();
    if (name.empty()) {
        AFUtils::alertMessage("请输入名字");
        return;
    }
    // Tested after the empty check and before sending, because the change applies to the logged-in
    // user's record.
    if (!AccountSession::isLoggedIn()) {
        AFUtils::alertMessage("请先登录");
        return;
    }
    modifyUserName(name);
}

void M0001ModifyNameView::modifyUserName(const std::string& name)
{
    postUserRecordChange(kPath, "name", name, [this](bool succeeded, const std::string& message) {
        // A failure keeps the screen open with the typed name still in place, so the user can try
        // again.
        if (succeeded)
            leave();
        else
            AFUtils::alertMessage(message);
    });
}

bool M0001ModifyNameView::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string& replacement)
{
    // Deletions pass; anything else has to satisfy isNameText as a whole, so one unsuitable
    // character rejects an entire paste.
    return replacement.empty() || TextEntryRules::isNameText(replacement);
}

bool M0001ModifyNameView::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
