/*
 * Keeps three level switches, a master switch and the user defaults in step. Loading copies the
 * stored texts into the switches; moving the master overwrites all three levels, while moving one
 * level stores it and derives the master from the three. The master has no key of its own, so its
 * position is worked out again at each load. The sound name is read at each appearance instead, so
 * a name stored while another screen was in front shows on return.
 */
#include "community/settings/M0002.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/View.h"
#include "quotes/QVNewsItemsChooseController.h"
#include "shell/AppViewController.h"
#include "shell/SectionsController.h"

namespace {

constexpr const char* kHigh = "LIVE_REFRESH_HIGH";
constexpr const char* kMiddle = "LIVE_REFRESH_MIDDLE";
constexpr const char* kLow = "LIVE_REFRESH_LOW";

bool isOn(const std::shared_ptr<ui::Switch>& control) { return control && control->isOn(); }

// A null outlet is skipped here and counts as off in isOn, so the level logic works without
// checking the switches itself.
void setOn(const std::shared_ptr<ui::Switch>& control, bool on)
{
    if (control)
        control->setOn(on, true);
}

}  // namespace

M0002::M0002(std::string layoutName) : ui::ViewController(std::move(layoutName))
{
    bindOutlet("change", m_change);
    bindOutlet("high", m_high);
    bindOutlet("middle", m_middle);
    bindOutlet("low", m_low);
    bindOutlet("reciveLive", m_reciveLive);
    bindOutlet("statuText", m_statuText);
    bindOutlet("smsName", m_smsName);
    bindOutlet("detailText", m_detailText);
    bindAction("change:", [this] { change(); });
    // levelSwitched takes a reference, so the null check has to happen before the call.
    bindAction("high:", [this] { if (m_high) levelSwitched(*m_high); });
    bindAction("middle:", [this] { if (m_middle) levelSwitched(*m_middle); });
    bindAction("low:", [this] {
        if (m_low)
            levelSwitched(*m_low);
    });
    bindAction("selectMusic:",
        [this] { AppViewController::openFrom(*this, std::make_shared<SectionsController>(), "the sound list"); });
    bindAction("newsTypeChooseAction:", [this] {
        AppViewController::openFrom(*this, std::make_shared<QVNewsItemsChooseController>(), "the column chooser");
    });
    bindAction("return:", [this] {
        if (auto* navigation = navigationController())
            navigation->popToRootViewController(true);
    });
}

void M0002::viewDidLoad()
{
    statusRefresh();
    view()->setBackgroundColor(AFUtils::UIColorFromRed(240, 240, 240));
    auto& defaults = ns::UserDefaults::standard();
    auto level = [&defaults](const char* key) { return defaults.stringForKey(key); };
    // An absent key equals neither "1" nor "0": its level shows off here, yet it does not count as
    // "0" in the master's test below.
    setOn(m_high, level(kHigh) == "1");
    setOn(m_middle, level(kMiddle) == "1");
    setOn(m_low, level(kLow) == "1");
    // The master is off only when all three levels are stored as "0".
    setOn(m_change, !(level(kHigh) == "0" && level(kMiddle) == "0" && level(kLow) == "0"));
}

void M0002::viewWillAppear(bool)
{
    if (m_smsName)
        m_smsName->setText(ns::UserDefaults::standard().stringForKey("MUSIC_NAME").value_or("三全音"));
}

void M0002::statusRefresh()
{
    if (m_statuText)
        m_statuText->setText(ui::Application::shared().isRegisteredForRemoteNotifications() ? "已开启" : "已关闭");
}

void M0002::change()
{
    bool on = isOn(m_change);
    auto& defaults = ns::UserDefaults::standard();
    // The earlier mix of levels is not kept: with only high on, turning the master off and on
    // again leaves all three on and stored as "1".
    for (const auto& [control, key] : { std::pair { m_high, kHigh }, std::pair { m_middle, kMiddle }, std::pair { m_low, kLow } }) {
        setOn(control, on);
        defaults.setObject(on ? "1" : "0", key);
    }
}

void M0002::levelSwitched(ui::Switch& level)
{
    // The sender is recognised by its address. A switch that is neither high nor middle is stored
    // as low, so a further level would need its own case here.
    const char* key = &level == m_high.get() ? kHigh : &level == m_middle.get() ? kMiddle : kLow;
    ns::UserDefaults::standard().setObject(level.isOn() ? "1" : "0", key);
    // One level on is enough for the master. If only middle is on, turning it off takes the master
    // off too; if high is still on, the master stays as it is.
    if (level.isOn())
        setOn(m_change, true);
    else if (!isOn(m_high) && !isOn(m_middle) && !isOn(m_low))
        setOn(m_change, false);
}
