/*
 * Ties four switches to stored booleans: viewDidLoad copies the defaults into the switches, and
 * each action writes its own switch back. Push and night silence also feed the registration rule,
 * so their actions go on to apply it, while shake and sound are just stored.
 */
#include "community/settings/PushSetting.h"

#include "AFLib/AFUtils.h"
#include "community/settings/PushRegistration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/View.h"
#include "shell/AppServices.h"
#include "shell/PushService.h"

namespace {

// A null switch leaves the stored value untouched instead of writing it as off.
void store(const std::shared_ptr<ui::Switch>& control, const char* key)
{
    if (control)
        ns::UserDefaults::standard().setBool(control->isOn(), key);
}

// The rule reads the defaults and not the switches, so callers must store first or it would decide
// on the old position. Without a push client the stored choice remains and the registration is
// left as it was.
void applyRegistration()
{
    if (auto push = AppServices::shared().push())
        PushRegistration::apply(*push);
    else
        ns::log(" no push client to apply the push switches");
}

}  // namespace

PushSetting::PushSetting(std::string layoutName) : ui::ViewController(std::move(layoutName))
{
    bindOutlet("pSwitch", m_pSwitch);
    bindOutlet("sSwitch", m_sSwitch);
    bindOutlet("vSwitch", m_vSwitch);
    bindOutlet("nSwitch", m_nSwitch);
    bindAction("pushSwitch:", [this] { pushSwitch(); });
    bindAction("shakeSwitch:", [this] { shakeSwitch(); });
    bindAction("voiceSwitch:", [this] { voiceSwitch(); });
    bindAction("nightDisturbSwitch:", [this] { nightDisturbSwitch(); });
    bindAction("backToPerviousPage:", [this] {
        if (auto* navigation = navigationController())
            navigation->popViewController(true);
    });
}

void PushSetting::viewDidLoad()
{
    view()->setBackgroundColor(AFUtils::UIColorFromRed(240, 240, 240));
    auto& defaults = ns::UserDefaults::standard();
    // The actions write these same keys, so a key renamed here must be renamed there too.
    const std::pair<std::shared_ptr<ui::Switch>*, const char*> switches[] = {
        { &m_pSwitch, "open_push" }, { &m_sSwitch, "open_shake" }, { &m_vSwitch, "open_voice" }, { &m_nSwitch, "open_disturb" } };
    for (const auto& [control, key] : switches)
        if (*control)
            (*control)->setOn(defaults.boolForKey(key));
}

void PushSetting::pushSwitch()
{
    store(m_pSwitch, "open_push");
    applyRegistration();
}

void PushSetting::shakeSwitch() { store(m_sSwitch, "open_shake"); }

void PushSetting::voiceSwitch() { store(m_vSwitch, "open_voice"); }

void PushSetting::nightDisturbSwitch()
{
    // With push on, turning this on at hour 3 unregisters at once; at hour 12 the rule still holds
    // and registers.
    store(m_nSwitch, "open_disturb");
    applyRegistration();
}
