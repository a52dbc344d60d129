/*
 * Checks the three password fields in order, sends the change and shows the service's answer.
 * viewDidLoad makes the screen the delegate of the fields, so shouldChangeCharacters filters the
 * typing before commit reads the texts. commit stops at the first failed check with one alert, so
 * a request goes out only with complete input and a stored phone number. An accepted change leaves
 * through backAction, the same way as the back button.
 */
#include "shell/EMxiugai.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TextField.h"

#include <cctype>

EMxiugai::EMxiugai()
    : ui::ViewController("EMxiugai")
{
    bindOutlet("oldPassword", m_oldPassword);
    bindOutlet("myNewPassword", m_myNewPassword);
    bindOutlet("rePassword", m_rePassword);
    bindOutlet("tijiao", m_tijiao);
    bindAction("commit:", std::function<void()>([this] { commit(); }));
    bindAction("backAction:", std::function<void()>([this] { backAction(); }));
}

void EMxiugai::viewDidLoad()
{
    ns::requireMainThread();
    ui::ViewController::viewDidLoad();
    auto self = std::static_pointer_cast<EMxiugai>(shared_from_this());
    for (auto* field : { &m_oldPassword, &m_myNewPassword, &m_rePassword }) {
        if (!*field)
            continue;
        (*field)->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
        // An empty left view keeps the hints and the text off the edge.
        (*field)->setLeftView(std::make_shared<ui::View>(ui::Rect { 0, 0, 10, 40 }));
    }
    if (m_tijiao)
        m_tijiao->layer().cornerRadius = 5;
}

// The size counts bytes: a pasted "ab" is refused, and so is "é", which takes two bytes in UTF-8.
// The cast keeps isalnum defined for bytes above 127.
bool EMxiugai::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string& replacement)
{
    ns::requireMainThread();
    if (replacement.empty())
        return true;
    return replacement.size() == 1 && std::isalnum(static_cast<unsigned char>(replacement[0]));
}

void EMxiugai::commit()
{
    ns::requireMainThread();
    std::string oldPassword = m_oldPassword ? m_oldPassword->text() : "";
    std::string newPassword = m_myNewPassword ? m_myNewPassword->text() : "";
    std::string repeated = m_rePassword ? m_rePassword->text() : "";
    if (oldPassword.empty()) {
        AFUtils::alertMessage("请输入原密码");
        return;
    }
    if (newPassword.empty()) {
        AFUtils::alertMessage("请输入新密码");
        return;
    }
    // A filled new password with an empty repeat ends here too.
    if (newPassword != repeated) {
        AFUtils::alertMessage("两次输入的新密码不一致");
        return;
    }
    // The change is for the phone of the login; without one nothing is sent,
    // which is no network failure.
    if (ns::UserDefaults::standard().stringForKey("myMobilePhone").value_or("").empty()) {
        AFUtils::alertMessage("请重新登录后再修改密码");
        return;
    }
    std::optional<std::string> reply = AFNetManager::manager()->httpPostPassChangeWithOldPass(oldPassword, newPassword, repeated);
    // No reply, unreadable JSON and JSON that is not an object all lead to the same network
    // message.
    std::optional<ns::Value> json = reply ? ns::JsonSerialization::JSONObjectWithData(*reply) : std::nullopt;
    if (!json || !json->is_object()) {
        AFUtils::alertMessage("网络请求异常，请稍后再试!");
        return;
    }
    const ns::Value info = json->value("info", ns::Value());
    AFUtils::alertMessage(info.is_string() ? info.get<std::string>() : "");
    // With another code, or none, the screen stays open and the fields keep their texts.
    if (json->contains("code") && ns::intValue((*json)["code"]) == 200) {
        // The delayed block holds the screen weakly: if it has been released before the delay
        // ends, nothing is popped.
        std::weak_ptr<EMxiugai> weak = std::static_pointer_cast<EMxiugai>(shared_from_this());
        gcd::Queue::main()->after(kCloseDelay, [weak] {
            if (auto self = weak.lock())
                self->backAction();
        });
    }
}

void EMxiugai::backAction()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}
