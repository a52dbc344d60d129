#include "community/account/M0001ModifyNameView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/CommunityRequest.h"
#include "community/account/AccountSession.h"
#include "community/account/TextEntryRules.h"
#include "platform/uikit/TextField.h"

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
    if (!AccountSession::isLoggedIn()) {
        AFUtils::alertMessage("请先登录");
        return;
    }
    modifyUserName(name);
}

void M0001ModifyNameView::modifyUserName(const std::string& name)
{
    appStartAnim();
    std::string token = CommunityRequest::userToken();
    std::weak_ptr<ui::ViewController> weak = weakSelf();
    CommunityRequest::post(kPath,
        { { "user_id", CommunityRequest::userId() }, { "token", token }, { "name", name }, { "time", "" }, { "key", "" } },
        token, [this, weak, name](const CommunityRequest::Reply& reply) {
            if (reply.outcome == CommunityRequest::Outcome::Success && AccountSession::isLoggedIn()) {
                ns::Value record = MUserData::manager()->userDict();
                record["name"] = name;
                MUserData::manager()->setUserDict(record);
            }
            if (!weak.lock())
                return;
            appStopAnim();
            if (CommunityRequest::alertIfFailed(reply))
                return;
            if (reply.outcome == CommunityRequest::Outcome::Success)
                leave();
            else
                AFUtils::alertMessage(reply.msg);
        });
}

bool M0001ModifyNameView::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string& replacement)
{
    return replacement.empty() || TextEntryRules::isNameText(replacement);
}

bool M0001ModifyNameView::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
