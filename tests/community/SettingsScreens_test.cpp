// The push switches and the live-flash settings: what they store and how
// push registration follows the switches and the hour.

#include "community/settings/M0002.h"
#include "community/settings/M0002Setting.h"
#include "community/settings/PushRegistration.h"
#include "community/settings/PushSetting.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Testing.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/standins/RecordingPush.h"

namespace {

namespace t = ui::testing;

// Starts each test with none of the listed keys stored and with a recorder in place of push, so a
// test can tell both what was saved and which registration call went out.
class SettingsScreensTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The system version picks the registration call: 8.1 leads to the one with notification
        // settings, 7.1 to the one by types. The tests that expect calls by name rely on this
        // value.
        ns::Configuration::shared().set("device.systemVersion", "8.1");
        // The settings these screens keep, as a new home has them: a test
        // before stored its own.
        for (const char* key : { "open_push", "open_shake", "open_voice", "open_disturb", "LIVE_REFRESH_HIGH",
                 "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_LOW", "MUSIC_NAME", "QV_USER_IS_LOGIN" })
            ns::UserDefaults::standard().removeObjectForKey(key);
        push = std::dynamic_pointer_cast<RecordingPush>(AppServices::shared().push());
        // The cast gives null if the services hold some other push object; a fatal failure in
        // SetUp keeps the test body from running and dereferencing it.
        ASSERT_TRUE(push);
    }

    // Null when the outlet is missing or is no switch; flip() and the tests dereference the result
    // unchecked.
    static std::shared_ptr<ui::Switch> switchOf(const std::shared_ptr<ui::ViewController>& screen, const char* outlet)
    {
        return std::dynamic_pointer_cast<ui::Switch>(t::findByOutlet(screen->view(), outlet));
    }
    // Setting the state does not send the event by itself, as in UIKit, so it is sent by hand; the
    // screen stores the setting in answer to it.
    static void flip(const std::shared_ptr<ui::ViewController>& screen, const char* outlet, bool on)
    {
        auto control = switchOf(screen, outlet);
        control->setOn(on);
        control->sendActionsForControlEvents(ui::Control::ValueChanged);
    }
    // Epoch seconds of a wall-clock time today in the test zone.
    static double at(const char* hhmm)
    {
        // The day is fixed, so only the hour and minute vary. The argument must match HH:mm, since
        // the parsed date is dereferenced unchecked.
        ns::DateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd HH:mm");
        return formatter.dateFromString(std::string("2026-03-10 ") + hhmm)->timeIntervalSince1970();
    }

    std::shared_ptr<RecordingPush> push;
};

TEST_F(SettingsScreensTest, SwitchesStartOffAndAreStored)
{
    auto screen = std::make_shared<PushSetting>();
    show(screen);
    for (const char* outlet : { "pSwitch", "sSwitch", "vSwitch", "nSwitch" })
        EXPECT_FALSE(switchOf(screen, outlet)->isOn()) << outlet;
    flip(screen, "sSwitch", true);
    flip(screen, "vSwitch", true);
    auto& defaults = ns::UserDefaults::standard();
    EXPECT_TRUE(defaults.boolForKey("open_shake"));
    EXPECT_TRUE(defaults.boolForKey("open_voice"));
    EXPECT_TRUE(push->calls.calls().empty());  // neither touches registration
    // A second screen starts without any flips of its own, so a switch that comes up on was read
    // from the stored value.
    auto again = std::make_shared<PushSetting>();
    show(again);
    EXPECT_TRUE(switchOf(again, "sSwitch")->isOn());
}

// Registration needs push on and no night silence in force; the silence runs from 00:00 up to, but
// not including, 07:00. With both switches on, 06:59 unregisters and 07:00 registers; at 00:00
// with silence off it registers too. With push off, both hours tried unregister.
TEST_F(SettingsScreensTest, RegistrationFollowsPushAndNightSilenceByTheHour)
{
    struct Case {
        const char* time;
        bool push;
        bool disturb;
        bool registered;
    };
    const Case cases[] = {
        { "06:59", true, true, false }, { "07:00", true, true, true },  { "23:59", true, true, true },
        { "00:00", true, true, false }, { "00:00", true, false, true }, { "12:00", false, false, false },
        { "03:00", false, true, false },
    };
    for (const Case& c : cases) {
        // Set before the flip, because the hour counts at the moment the switch changes; the clock
        // lasts for one round.
        ns::ScopedVirtualClock clock(at(c.time));
        auto& defaults = ns::UserDefaults::standard();
        defaults.setBool(c.push, "open_push");
        // Stores the opposite of the wanted value, so the flip below is a real change and the
        // result cannot come from what was stored before.
        defaults.setBool(!c.disturb, "open_disturb");
        auto screen = std::make_shared<PushSetting>();
        show(screen);
        // Emptied after show(), so the list compared below holds just what the flip caused,
        // without calls from loading the screen or from earlier rounds.
        push->calls.clear();
        flip(screen, "nSwitch", c.disturb);
        std::string expected = c.registered ? "registerRemoteNotificationAndUserNotificationSettings"
                                            : "unregisterForRemoteNotifications";
        // The whole list is compared, so a second registration call in the same flip would fail as
        // well.
        EXPECT_EQ(push->calls.names(), std::vector<std::string> { expected }) << c.time;
        EXPECT_EQ(ui::Application::shared().isRegisteredForRemoteNotifications(), c.registered) << c.time;
    }
}

TEST_F(SettingsScreensTest, ThePushSwitchRegistersWithTheCategoryOrUnregisters)
{
    // Ten in the morning lies outside the silent hours, so the result depends on the push switch
    // alone.
    ns::ScopedVirtualClock clock(at("10:00"));
    auto screen = std::make_shared<PushSetting>();
    show(screen);
    flip(screen, "pSwitch", true);
    EXPECT_TRUE(ns::UserDefaults::standard().boolForKey("open_push"));
    const RecordedCall* call = push->calls.last("registerRemoteNotificationAndUserNotificationSettings");
    ASSERT_TRUE(call);
    // The settings are recorded as serialized text and have to be parsed back before single fields
    // can be checked.
    ns::Value settings = ns::Value::parse(call->args.at(0));
    EXPECT_EQ(settings["types"], 7);
    EXPECT_EQ(settings["categories"][0]["identifier"], "category1");
    flip(screen, "pSwitch", false);
    EXPECT_EQ(push->calls.names().back(), "unregisterForRemoteNotifications");

    // The same screen stays in use while the version changes, so this passes only if the version
    // is looked up at the flip and not once when the screen is made.
    ns::Configuration::shared().set("device.systemVersion", "7.1");
    flip(screen, "pSwitch", true);
    EXPECT_EQ(push->calls.last("registerForRemoteNotificationTypes")->args, std::vector<std::string> { "7" });
}

// The master switch is on while at least one level is on. High and middle turn it on, high going
// off leaves it on through middle, and middle going off leaves none, so it goes off. The other way
// round, turning the master on sets all three levels.
TEST_F(SettingsScreensTest, LevelSwitchesDriveTheMasterAndTheirKeys)
{
    auto& defaults = ns::UserDefaults::standard();
    // The levels are kept as the texts "0" and "1", unlike the booleans of the push screen.
    for (const char* key : { "LIVE_REFRESH_HIGH", "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_LOW" })
        defaults.setObject("0", key);
    auto screen = std::make_shared<M0002>();
    show(screen);
    EXPECT_FALSE(switchOf(screen, "change")->isOn());
    // SetUp left nothing stored under MUSIC_NAME, so this is the name shown before any choice.
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(t::findByOutlet(screen->view(), "smsName"))->text(), "三全音");

    flip(screen, "high", true);
    flip(screen, "middle", true);
    EXPECT_TRUE(switchOf(screen, "change")->isOn());
    flip(screen, "high", false);
    EXPECT_TRUE(switchOf(screen, "change")->isOn());  // middle is still on
    flip(screen, "middle", false);
    EXPECT_FALSE(switchOf(screen, "change")->isOn());
    EXPECT_EQ(defaults.stringForKey("LIVE_REFRESH_MIDDLE"), "0");

    flip(screen, "change", true);
    for (const char* key : { "LIVE_REFRESH_HIGH", "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_LOW" })
        EXPECT_EQ(defaults.stringForKey(key), "1") << key;
    // The level switches on screen follow the master too, not just their stored keys, without a
    // flip of their own.
    EXPECT_TRUE(switchOf(screen, "low")->isOn());

    defaults.setObject("1", "LIVE_REFRESH_LOW");
    // A level without a stored key comes up off. The "1" kept for low is enough to bring the
    // master up on.
    defaults.removeObjectForKey("LIVE_REFRESH_HIGH");
    defaults.setObject("0", "LIVE_REFRESH_MIDDLE");
    auto reloaded = std::make_shared<M0002>();
    show(reloaded);
    EXPECT_TRUE(switchOf(reloaded, "change")->isOn());
    EXPECT_FALSE(switchOf(reloaded, "high")->isOn());
}

TEST_F(SettingsScreensTest, NotificationSettingsShowTheStatusAndTheAccountTitle)
{
    ns::UserDefaults::standard().setBool(true, "QV_USER_IS_LOGIN");
    ui::Application::shared().unregisterForRemoteNotifications();
    auto screen = std::make_shared<M0002Setting>();
    show(screen);
    // Table rows are built during layout, so without this the text lookups below could find no
    // cells.
    t::findByOutlet(screen->view(), "listTableView")->layoutIfNeeded();
    EXPECT_TRUE(t::findByText(screen->view(), "接受新消息通知"));
    EXPECT_TRUE(t::findByText(screen->view(), "已关闭"));
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Button>(t::findByOutlet(screen->view(), "accountBut"))->currentTitle(), "我");
    // The hint names the app by its one name.
    auto detail = std::dynamic_pointer_cast<ui::Label>(t::findByOutlet(screen->view(), "item_detail"));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->text().starts_with("如果你要关闭或开启Brenmoor财经的新消息通知")) << detail->text();
    EXPECT_NE(detail->text().find("找到应用程序\"Brenmoor财经\"更改"), std::string::npos) << detail->text();
}

}  // namespace
