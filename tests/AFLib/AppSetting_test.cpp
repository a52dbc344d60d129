/*
 * Checks the app-wide settings: the corrected server time, first-run defaults, the update check
 * and the usable screen height. Time correction rests on two stored values, the server's and the
 * device's clock at the last synchronisation, whose difference is added to the current device
 * time. Network tests run against local fake servers and turn the main run loop until a stored
 * value or a log line shows that the reply was handled. User defaults and configuration outlive a
 * test, so the fixture clears the stored keys first and tests reload changed settings.
 */
#include "AFLib/AppSetting.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/fakes/FakeMarketServer.h"
#include "tests/fakes/FakeMobileSite.h"

#include <gtest/gtest.h>

namespace {

class AppSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSetting::resetManager();
        // The standard defaults are shared between tests: a leftover time pair would shift every
        // expected time, and leftover first-run values would hide whether they were written.
        for (const char* key : { "QV_SERVER_UNIXTIME", "QV_LOCAL_UNIXTIME", "K_SET_NEWS_KUAI_XUN", "LIVE_REFRESH_HIGH",
                                 "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_LOW", "IS_ACTIVE", "Flage" })
            defaults().removeObjectForKey(key);
    }
    static ns::UserDefaults& defaults() { return ns::UserDefaults::standard(); }
};

}  // namespace

TEST_F(AppSettingTest, TimePairIsDeviceTimeCorrectedByTheStoredOffset)
{
    ns::ScopedVirtualClock clock(1700000123.9);
    auto setting = AppSetting::manager();
    // Without a stored pair the offset is zero, and the .9 of the clock is cut off, not rounded
    // up.
    EXPECT_EQ(setting->httpUnixTime(), (ns::Value { { "time", "1700000123" }, { "time_key", "000123" } }));

    // Server 1000 s ahead at the last synchronisation.
    defaults().setObject("1600001000", "QV_SERVER_UNIXTIME");
    // The offset is 1600001000 - 1600000000 = 1000, so 1700000123 becomes 1700001123 and time_key
    // follows the corrected time, not the device's.
    defaults().setObject("1600000000", "QV_LOCAL_UNIXTIME");
    EXPECT_EQ(setting->httpUnixTime(), (ns::Value { { "time", "1700001123" }, { "time_key", "001123" } }));
    clock.clock().advance(10);
    EXPECT_EQ(setting->httpUnixTime()["time"], "1700001133");

    // A server time of "0" or text that is no number means device time.
    for (const char* server : { "0", "garbage" }) {
        // The stored local time stays at 1600000000. Subtracting it from a server time of 0 would
        // throw the result back by decades, so such a pair has to be ignored as a whole.
        defaults().setObject(server, "QV_SERVER_UNIXTIME");
        EXPECT_EQ(setting->httpUnixTime()["time"], "1700000133") << server;
    }
}

TEST_F(AppSettingTest, FirstRunDefaultsAreWrittenOnce)
{
    auto setting = AppSetting::manager();
    setting->launchingDefaultSetting();
    EXPECT_TRUE(defaults().boolForKey("K_SET_NEWS_KUAI_XUN"));
    for (const char* key : { "LIVE_REFRESH_HIGH", "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_LOW", "IS_ACTIVE", "Flage" })
        EXPECT_EQ(defaults().objectForKey(key), "1") << key;

    // One value is changed and one removed: the second launch must neither overwrite the first nor
    // fill in the second.
    defaults().setObject("0", "LIVE_REFRESH_LOW");
    defaults().removeObjectForKey("Flage");
    setting->launchingDefaultSetting();
    EXPECT_EQ(defaults().objectForKey("LIVE_REFRESH_LOW"), "0");
    EXPECT_TRUE(defaults().objectForKey("Flage").is_null());
}

TEST_F(AppSettingTest, ServerClockSetsTheOffsetAndAFailureClearsIt)
{
    ns::ScopedVirtualClock clock(1700000000.0);
    fakes::FakeMarketServer market;
    ns::Configuration::shared().set("market.baseUrl", market.url(""));
    auto setting = AppSetting::manager();
    // Both a reply and a failure overwrite the local time, so a placeholder there shows when the
    // request has finished, whichever way it ended.
    auto synchronise = [&] {
        defaults().setObject("pending", "QV_LOCAL_UNIXTIME");
        setting->serverUnixTime();
        ASSERT_TRUE(ns::RunLoop::main().runUntil(
            [&] { return defaults().stringForKey("QV_LOCAL_UNIXTIME") != "pending"; }, 20));
    };

    market.setUnixTime("1700001000");  // 1000 s ahead
    synchronise();
    EXPECT_EQ(defaults().objectForKey("QV_SERVER_UNIXTIME"), "1700001000");
    EXPECT_EQ(defaults().objectForKey("QV_LOCAL_UNIXTIME"), "1700000000");
    // The stored pair stays as it is while the device clock moves on: 1700000005 + 1000 =
    // 1700001005.
    clock.clock().advance(5);
    EXPECT_EQ(setting->httpUnixTime()["time"], "1700001005");

    market.setUnixTime("<html>not a time</html>");  // kept, and read as no offset
    synchronise();
    EXPECT_EQ(setting->httpUnixTime()["time"], "1700000005");

    // The server holds a usable time again, but the fault keeps it from arriving. Both stored
    // values become "0", which reads as no offset.
    market.setUnixTime("1700001000");
    market.setFault(fakes::FakePeer::Fault::Fail);
    synchronise();
    EXPECT_EQ(defaults().objectForKey("QV_SERVER_UNIXTIME"), "0");
    EXPECT_EQ(defaults().objectForKey("QV_LOCAL_UNIXTIME"), "0");
    EXPECT_EQ(setting->httpUnixTime()["time"], "1700000005");
    ns::Configuration::shared().reload();
}

namespace {

// Adds a fake mobile site and clean dialog and application state to the base fixture, whose SetUp
// must still run to reset the manager and the stored keys.
class UpdateCheckTest : public AppSettingTest {
protected:
    void SetUp() override
    {
        AppSettingTest::SetUp();
        ns::Configuration::shared().set("mobileSite.baseUrl", m_site.url(""));
        ui::Dialog::clearShownDialogs();
        ui::Application::resetShared();
    }
    void TearDown() override
    {
        // Dialogs still on screen are dismissed before the record of shown ones is cleared, so
        // none stays visible into the next test.
        for (auto& dialog : ui::Dialog::visibleDialogs())
            dialog->dismissWithClickedButtonIndex(0, false);
        ui::Dialog::clearShownDialogs();
        ns::Configuration::shared().reload();
    }

    // Runs one check against `reply`; the alert it showed, if any.
    std::shared_ptr<ui::AlertView> check(const std::string& reply, bool silent)
    {
        m_site.setUpgradeReply(reply);
        // Capturing starts before the request so its log line cannot be missed. The log is what
        // the wait relies on, because some replies show no alert at all.
        ns::LogCapture log;
        AppSetting::manager()->appUpdateCheck(silent);
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return log.contains("update check"); }, 20));
        // Taken as a copy, since the shared record is cleared before the result is read from it.
        auto shown = ui::Dialog::shownDialogs();
        ui::Dialog::clearShownDialogs();
        return shown.empty() ? nullptr : std::dynamic_pointer_cast<ui::AlertView>(shown.back());
    }

    fakes::FakeMobileSite m_site;
};

}  // namespace

TEST_F(UpdateCheckTest, EachReplyGivesItsAlertAndOpensTheRightPage)
{
    struct Case {
        std::string reply;
        bool silent;
        std::string message;               // "" when no alert shows
        std::vector<std::string> buttons;
        int tap;                           // button tapped
        std::vector<std::string> opened;   // URLs opened afterwards
        int type;
    };
    // The leading digit picks the alert: 0 is up to date and shows only when not silent, 1 offers
    // a choice, 2 leaves a single button. The address starts after one separator character,
    // whichever it is, so "1x" has an empty one. The file and javascript addresses open nothing,
    // and a reply of 3 or an empty one counts as type 0 without an alert.
    const Case cases[] = {
        { "0", true, "", {}, -1, {}, 0 },
        { "0", false, "已经是最新的版本", { "取消" }, 0, {}, 0 },
        { "1|http://dl.test/app", true, "软件有新版本了,是否要升级?", { "取消", "好" }, 0, {}, 1 },
        { "1|http://dl.test/app", true, "软件有新版本了,是否要升级?", { "取消", "好" }, 1, { "http://dl.test/app" }, 1 },
        { "2 https://dl.test/new", true, "当前软件版本太低,需要升级到新版本!", { "好" }, 0, { "https://dl.test/new" }, 2 },
        { "1x", false, "软件有新版本了,是否要升级?", { "取消", "好" }, 1, {}, 1 },  // empty address
        { "2|file:///etc/passwd", true, "当前软件版本太低,需要升级到新版本!", { "好" }, 0, {}, 2 },
        { "2|javascript:alert(1)", true, "当前软件版本太低,需要升级到新版本!", { "好" }, 0, {}, 2 },
        { "3|http://dl.test/app", false, "", {}, -1, {}, 0 },
        { "", false, "", {}, -1, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Clears the opened URLs, so each case is compared with its own taps alone.
        ui::Application::resetShared();
        auto alert = check(c.reply, c.silent);
        EXPECT_EQ(AppSetting::manager()->appUpdateType(), c.type);
        // The type has been checked by now; with no alert there are no buttons left to compare or
        // tap.
        if (c.message.empty()) {
            EXPECT_EQ(alert, nullptr);
            continue;
        }
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "APP_NAME");  // no string table in tests: the key itself
        EXPECT_EQ(alert->message(), c.message);
        std::vector<std::string> buttons;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            buttons.push_back(alert->buttonTitleAtIndex(i));
        EXPECT_EQ(buttons, c.buttons);
        // The index means different things per alert: with two buttons 0 cancels and 1 opens the
        // page, while the single button of type 2 opens it at 0.
        alert->clickButtonAtIndex(c.tap);
        EXPECT_EQ(ui::Application::shared().openedURLs(), c.opened);
    }
}

TEST_F(UpdateCheckTest, FailuresAreSilent)
{
    for (auto fault : { fakes::FakePeer::Fault::Fail, fakes::FakePeer::Fault::Cut, fakes::FakePeer::Fault::Garbage }) {
        m_site.setFault(fault);
        // The reply would force an update if it were read, and the check is not silent, so a
        // missing alert shows that the failure itself was kept quiet.
        EXPECT_EQ(check("2|http://dl.test/app", false), nullptr) << int(fault);
        EXPECT_EQ(AppSetting::manager()->appUpdateType(), 0);
    }
    // The fake site records requests even when it answers with a fault, so the version sent can
    // still be checked.
    EXPECT_EQ(m_site.requests("/Upgrade.aspx").back().query, "ver=Pelmora_IPHONE_V1.0.1");
}

TEST_F(AppSettingTest, ScreenHeightLosesTheStatusBarBeforeSystem7)
{
    ns::Configuration& settings = ns::Configuration::shared();
    settings.set("device.screenHeight", 480);
    settings.set("device.systemVersion", "6.1");
    // Before system 7 the status bar's 20 points are taken off: 480 - 20 = 460.
    EXPECT_EQ(AppSetting::manager()->appScreenHeight(), 460.0f);
    settings.set("device.screenHeight", 568);
    settings.set("device.systemVersion", "7.0");
    EXPECT_EQ(AppSetting::manager()->appScreenHeight(), 460.0f);  // kept from the first use
    // Works the height out again from the current settings; system 7.0 takes nothing off, so the
    // full 568 remains.
    AppSetting::manager()->mainScreenSize();
    EXPECT_EQ(AppSetting::manager()->appScreenHeight(), 568.0f);
    settings.reload();
}
