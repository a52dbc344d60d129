// The "我" tab (header and rows by login state, logout, the hidden build
// information, hotline and mail), the sound chooser and the password
// change's checks.
#include "shell/QVSocialView.h"

#include "AFLib/AFNetManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/MailComposer.h"
#include "platform/services/SystemSound.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PresentationOrientation.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "shell/AppServices.h"
#include "shell/EMxiugai.h"
#include "shell/ScreenRegistry.h"
#include "shell/SectionsController.h"
#include "shell/SocialCell.h"
#include "shell/SupportContact.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/standins/PlaceholderAccountScreens.h"
#include "tests/support/standins/PlaceholderScreen.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;

// A fixture object is built for each test, so the window, the navigation and the account recorder
// start fresh. The application, dialogs, services, defaults and configuration belong to the whole
// process and have to be put back by hand in SetUp and TearDown.
class SocialTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        // These shared objects outlive a test. The tests compare whole lists, such as one opened
        // address or one played sound, so anything left by an earlier test would make them fail.
        ui::Application::resetShared();
        ui::Dialog::clearShownDialogs();
        svc::URLOpener::resetShared();
        svc::MailComposer::resetShared();
        svc::SystemSound::clearPlayed();
        // Nothing listens here: the activity check fails at once.
        ns::Configuration::shared().set("mobileSite.baseUrl", "http://127.0.0.1:1");
        ns::Configuration::shared().set("productSite.baseUrl", "http://127.0.0.1:1");
        ns::Configuration::shared().set("support.hotline", "400-820-0588");
        // The logout leaves MYUSERNAME stored, and the sound chooser stores MUSIC_KEY and
        // MUSIC_NAME. Without the removal, a test would start with the login or the sound of the
        // one before it.
        for (const char* key : { "MYFLAGTAG", "MYUSERNAME", "MYPICTURE", "MUSIC_KEY", "MUSIC_NAME" })
            ns::UserDefaults::standard().removeObjectForKey(key);
        // The same object is registered with AppServices and kept in the fixture, so a test can
        // read from account->calls which screens the tab asked for.
        AppServices::shared().setAccountScreens(account);
        // Has to follow resetShared() above, so that the window becomes key in the application
        // object the test goes on to use.
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // A failed ASSERT can leave a test before its alert was answered. What is still open is
        // dismissed without pressing a button, so none of its actions run during the clean-up.
        for (auto& dialog : ui::Dialog::visibleDialogs())
            dialog->dismissWithClickedButtonIndex(0, false);
        // The screens leave the window while AppServices still holds what they were shown with;
        // the services are reset afterwards.
        window->setRootViewController(nullptr);
        AppServices::resetShared();
        MainLoopTest::TearDown();
        // SetUp wrote over three settings of the shared configuration, hence the reload after each
        // test.
        ns::Configuration::shared().reload();
    }

    // Puts the screen at the root of a new navigation controller, through which the tests then
    // watch pushes and presentations. The ASSERT leaves only this helper when it fails; the
    // calling test goes on.
    void show(std::shared_ptr<ui::ViewController> screen)
    {
        navigation = std::make_shared<ui::NavigationController>(std::move(screen));
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
        ASSERT_TRUE(testsupport::waitUntilIdle());  // transitions have ended
    }
    // Writes the logged-in state straight into the defaults, without a login screen. The flag is
    // the text "YES", not a boolean. A tab already on screen is told by calling viewWillAppear
    // afterwards.
    static void logIn(const char* name)
    {
        ns::UserDefaults::standard().setObject("YES", "MYFLAGTAG");
        ns::UserDefaults::standard().setObject(name, "MYUSERNAME");
        ns::UserDefaults::standard().setObject("/avatar/7.png", "MYPICTURE");
    }
    // Keeps the table's order, so comparing the result checks the position of the rows as well as
    // their names. Position n is the row index used with section 1 in didSelectRow.
    std::vector<std::string> rowNames(QVSocialView& tab)
    {
        std::vector<std::string> names;
        for (const auto& row : tab.rows())
            names.push_back(row["name"]);
        return names;
    }
    // Returns the base View. Callers that need a label or a text field cast it unchecked, so the
    // outlet name must belong to a view of that kind.
    std::shared_ptr<ui::View> outlet(ui::ViewController& screen, const char* name)
    {
        return uitest::findByOutlet(screen.view(), name);
    }
    // Returns the alert after pressing its button, so that title and message can still be read
    // once it has closed. With no alert open it presses nothing and returns null, which callers
    // can assert on.
    static std::shared_ptr<ui::Dialog> pressOnTop(int button)
    {
        auto alert = uitest::topAlert();
        if (alert)
            alert->clickButtonAtIndex(button);
        return alert;
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<PlaceholderAccountScreens> account = std::make_shared<PlaceholderAccountScreens>();
};

// One tab object goes from logged out to logged in and back. It is not rebuilt in between, so each
// change must come from the tab reading the stored state again.
TEST_F(SocialTest, HeaderAndRowsFollowTheLoginStateAndLogoutTakesEffectAtOnce)
{
    auto tab = std::make_shared<QVSocialView>();
    show(tab);
    EXPECT_EQ(rowNames(*tab), (std::vector<std::string> { "推送设置", "客服热线", "意见反馈" }));
    EXPECT_TRUE(outlet(*tab, "nameRef")->isHidden());
    EXPECT_FALSE(outlet(*tab, "zhuceRef")->isHidden());
    EXPECT_FALSE(outlet(*tab, "dengluRef")->isHidden());
    EXPECT_EQ(tab->listTableView()->tableFooterView(), nullptr);
    uitest::writePNG(*window, "/tmp/me-png/social-logged-out.png");

    logIn("李明");
    // The tab is already showing, so nothing else announces the changed defaults. This call stands
    // for coming back to the tab from another screen.
    tab->viewWillAppear(false);
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(rowNames(*tab), (std::vector<std::string> { "推送设置", "客服热线", "意见反馈", "密码修改" }));
    auto name = std::static_pointer_cast<ui::Label>(outlet(*tab, "nameRef"));
    EXPECT_FALSE(name->isHidden());
    EXPECT_EQ(name->text(), "李明");
    EXPECT_TRUE(outlet(*tab, "zhuceRef")->isHidden());
    EXPECT_NE(tab->listTableView()->tableFooterView(), nullptr);
    uitest::writePNG(*window, "/tmp/me-png/social-logged-in.png");

    // One login made both sessions: the logout ends both and leaves no
    // secret behind, so 账号 opens the login.
    auto& defaults = ns::UserDefaults::standard();
    // The password, the phone and the login flag are all given a value first. Otherwise the checks
    // after the logout would pass even if it cleared nothing.
    ASSERT_TRUE(AFNetManager::setProductSitePassword("site1234"));
    defaults.setObject("13800000000", "myMobilePhone");
    defaults.setBool(true, "QV_USER_IS_LOGIN");
    // Selected while still logged in, which records M0001AccountView. The same row is selected
    // again after the logout and must then lead to M0001MainView.
    tab->didSelectRow(*tab->listTableView(), { 2, 0 });
    // Asks for confirmation first; the state changes when button 1 of that alert is pressed on the
    // next line.
    tab->quitPro();
    pressOnTop(1);  // 确定
    // The flag is overwritten with "NO" and not removed, unlike the phone below.
    EXPECT_EQ(defaults.stringForKey("MYFLAGTAG"), "NO");
    EXPECT_EQ(defaults.stringForKey("MYUSERNAME"), "李明") << "the name stays";
    EXPECT_EQ(AFNetManager::productSitePassword(), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("myMobilePhone"), std::nullopt);
    EXPECT_FALSE(defaults.boolForKey("QV_USER_IS_LOGIN"));
    // There is no viewWillAppear between the button press and this line: the tab must drop from
    // four rows to three by itself.
    EXPECT_EQ(rowNames(*tab).size(), 3u);
    EXPECT_EQ(tab->listTableView()->tableFooterView(), nullptr);
    tab->didSelectRow(*tab->listTableView(), { 2, 0 });
    // The list holds both selections in order, the one before the logout and the one after it.
    EXPECT_EQ(account->calls.names(), (std::vector<std::string> { "M0001AccountView", "M0001MainView" }));
}

TEST_F(SocialTest, ButtonsAndRowsOpenTheirScreens)
{
    auto tab = std::make_shared<QVSocialView>();
    show(tab);
    tab->zhuceBtn();
    tab->dengluBtn();
    // Section 1 holds the rows of rows(), so { 1, 0 } is 推送设置.
    tab->didSelectRow(*tab->listTableView(), { 1, 0 });
    EXPECT_EQ(account->calls.names(), (std::vector<std::string> { "M0001RegisterView", "M0001MainView", "PushSetting" }));

    logIn("李明");
    tab->viewWillAppear(false);
    // Row 3 is 密码修改, which is there only while logged in. The login and the refresh therefore have
    // to come before the selection.
    tab->didSelectRow(*tab->listTableView(), { 1, 3 });
    ASSERT_TRUE(testsupport::waitUntilIdle());
    // The password screen is pushed on the navigation by the tab itself and is not requested from
    // the account screens.
    EXPECT_TRUE(std::dynamic_pointer_cast<EMxiugai>(navigation->topViewController()));
}

// The third list opens the community games the start-up registered; a
// screen with an orientation of its own (the K-line game) is presented.
TEST_F(SocialTest, GameRowsOpenTheRegisteredGames)
{
    // A placeholder that also implements PresentationOrientation. That interface is what sets it
    // apart from the two plain placeholders below, and so decides between presenting and pushing.
    struct TurningScreen : PlaceholderScreen, ui::PresentationOrientation {
        using PlaceholderScreen::PlaceholderScreen;
        ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override
        {
            return ui::InterfaceOrientation::Portrait;
        }
    };
    auto& registry = ScreenRegistry::shared();
    // The registry gets a function, not a screen, so the screen is made when it is asked for.
    registry.add("M2001RankingView", "", [] { return std::make_shared<TurningScreen>("M2001RankingView"); });
    for (const char* name : { "M2002MainView", "M2005MainView" })
        registry.add(name, "", [name] { return std::make_shared<PlaceholderScreen>(name); });
    auto tab = std::make_shared<QVSocialView>();
    show(tab);
    std::vector<std::string> names;
    for (const auto& row : tab->gameRows())
        names.push_back(row["name"]);
    EXPECT_EQ(names, (std::vector<std::string> { "K线游戏", "美元指数预测", "二元期权" }));

    tab->didSelectRow(*tab->listTableView(), { 3, 0 });
    ASSERT_TRUE(testsupport::waitUntilIdle());
    // TurningScreen is local to this test, so a successful cast proves that the registered
    // function made the visible screen.
    auto presented = std::dynamic_pointer_cast<TurningScreen>(uitest::visibleViewController(*window));
    ASSERT_TRUE(presented);
    EXPECT_EQ(navigation->topViewController(), tab) << "pushed, not presented";
    // The presented game has to be gone before the next rows are selected, because their checks
    // look at the top of the navigation.
    presented->presentingViewController()->dismissViewController(false);
    ASSERT_TRUE(testsupport::waitUntilIdle());
    for (auto [row, name] : { std::pair { 1, "M2002MainView" }, std::pair { 2, "M2005MainView" } }) {
        tab->didSelectRow(*tab->listTableView(), { 3, row });
        ASSERT_TRUE(testsupport::waitUntilIdle());
        auto pushed = std::dynamic_pointer_cast<PlaceholderScreen>(navigation->topViewController());
        ASSERT_TRUE(pushed) << name;
        EXPECT_EQ(pushed->screenName(), name);
        // Back to the tab, so that the second game is opened from the same state as the first and
        // not on top of it.
        navigation->popToRootViewController(false);
    }
    // The registry is shared by the process and the fixture does not reset it, so the test takes
    // its own screens out.
    registry.clear();
}

TEST_F(SocialTest, BuildInformationOnEveryEleventhTapWithoutSecrets)
{
    auto tab = std::make_shared<QVSocialView>();
    show(tab);
    // Taps 1 to 10 show nothing and tap 11 shows the alert; in the second round taps 12 to 21 show
    // nothing and tap 22 shows it. The count must start again after each alert.
    for (int round = 0; round < 2; ++round) {
        for (int tap = 0; tap < 10; ++tap)
            tab->ButAction();
        EXPECT_EQ(uitest::topAlert(), nullptr) << "round " << round;
        tab->ButAction();
        // Pressing the button also closes the alert, which the next round needs for its check that
        // none is open after ten taps.
        auto alert = pressOnTop(0);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "版本信息");
        EXPECT_NE(alert->message().find("MARKET_HOST: "), std::string::npos);
        EXPECT_NE(alert->message().find(" Version: 1.0 \n"), std::string::npos) << "the short version string";
        // Read from the configuration, so the check holds for whatever values are set. Both must
        // be non-empty: an empty text is found at position 0 of any message and would fail the
        // test.
        std::string token = ns::Configuration::shared().string("market.token");
        std::string appKey = ns::Configuration::shared().string("app.appKey");
        EXPECT_EQ(alert->message().find(token), std::string::npos);
        EXPECT_EQ(alert->message().find(appKey), std::string::npos);
    }
}

TEST_F(SocialTest, HotlineAndMailGoThroughTheStandIns)
{
    auto tab = std::make_shared<QVSocialView>();
    show(tab);
    auto& table = *tab->listTableView();

    tab->didSelectRow(table, { 1, 1 });
    auto confirm = pressOnTop(1);  // 好
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->message(), "您确定要拨打技术支持电话: 400-820-0588 么?");
    // The whole list is compared, so the confirmed call must open exactly one address.
    EXPECT_EQ(svc::URLOpener::shared().opened(), (std::vector<std::string> { "tel://400-820-0588" }));

    // The feedback row shows the composer's screen; its send and cancel
    // buttons answer as the user's choice and close it.
    for (const char* button : { "发送", "取消" }) {
        SCOPED_TRACE(button);
        // A new capture per round; otherwise the success line of the 发送 round would still be found
        // in the 取消 round.
        ns::LogCapture log;
        tab->didSelectRow(table, { 1, 2 });
        ASSERT_TRUE(svc::MailComposer::shared().presented());
        EXPECT_EQ(svc::MailComposer::shared().presented()->subject, "意见反馈(iPhone版本)");
        EXPECT_EQ(
            svc::MailComposer::shared().presented()->to, (std::vector<std::string> { SupportContact::mailbox() }));
        auto composer = svc::MailComposer::shared().screen();
        ASSERT_TRUE(composer);
        // The composer is presented by the navigation controller, which is why the wait below
        // watches that controller.
        ASSERT_EQ(navigation->presentedViewController(), composer);
        ASSERT_TRUE(uitest::findByText(composer->view(), "收件人："));
        auto recipients = uitest::findByClass<ui::TextField>(composer->view());
        ASSERT_TRUE(recipients);
        EXPECT_EQ(recipients->text(), SupportContact::mailbox());
        ASSERT_TRUE(uitest::tap(uitest::findByText(composer->view(), button)));
        // The service forgets the composer as soon as the button is tapped, but its screen leaves
        // later, so the next line waits for it.
        EXPECT_FALSE(svc::MailComposer::shared().presented());
        EXPECT_TRUE(testsupport::waitFor([&] { return !navigation->presentedViewController(); }));
        // Expects the success line after 发送 and its absence after 取消.
        EXPECT_EQ(log.contains(" -- send mail success -- "), std::string(button) == "发送");
    }

    // The same row must now explain itself with an alert and leave the composer closed. The
    // setting sits in the shared composer, which SetUp resets for the next test.
    svc::MailComposer::shared().setCanSendMail(false);
    tab->didSelectRow(table, { 1, 2 });
    auto noAccount = pressOnTop(0);
    ASSERT_TRUE(noAccount);
    EXPECT_EQ(noAccount->title(), "无邮件账户");
    EXPECT_FALSE(svc::MailComposer::shared().presented());
}

TEST_F(SocialTest, SoundChooserPlaysOnTapAndStoresTheFirstSoundWhenNoneIsSelected)
{
    auto root = std::make_shared<PlaceholderScreen>("root");
    show(root);
    auto chooser = std::make_shared<SectionsController>();
    navigation->pushViewController(chooser, false);
    ASSERT_TRUE(testsupport::waitUntilIdle());
    ASSERT_FALSE(chooser->keys().empty());
    // The keys are texts and sorted as such, so "1016" would come before "999". A row index is a
    // position in this order.
    EXPECT_TRUE(std::is_sorted(chooser->keys().begin(), chooser->keys().end()));

    // Row 1 must play the sound whose number is keys()[1]; the tap needs no confirmation.
    chooser->didSelectRow(*chooser->tableView(), { 0, 1 });
    EXPECT_EQ(svc::SystemSound::played(), (std::vector<unsigned> { unsigned(std::stoul(chooser->keys()[1])) }));

    std::string first = chooser->keys()[0];
    // The first chooser has had a row tapped. A second one, untouched, is needed to see what ok()
    // does with no selection.
    auto fresh = std::make_shared<SectionsController>();
    navigation->pushViewController(fresh, false);
    ASSERT_TRUE(testsupport::waitUntilIdle());
    fresh->ok();
    auto alert = pressOnTop(1);  // 确定
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "要把\"三全音\"作为快讯直播铃声吗");
    // The key is stored as it stands in keys(), and the name as the text shown in the question.
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("MUSIC_KEY"), first);
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("MUSIC_NAME"), "三全音");
}

// Several spaces count as one separator and words after the second are dropped, so "a.caf  玻璃
// extra" gives 玻璃. A single word is returned itself, and a value that is not a text gives an empty
// name.
TEST_F(SocialTest, SoundNamesAreTheSecondWord)
{
    const std::pair<const char*, const char*> cases[] = {
        { "a.caf 三全音", "三全音" }, { "a.caf  玻璃 extra", "玻璃" }, { "single", "single" }, { "", "" },
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(SectionsController::displayName(value), name) << value;
    EXPECT_EQ(SectionsController::displayName(7), "");
}

TEST_F(SocialTest, PasswordChangeChecksBeforeSendingAndFiltersTyping)
{
    auto screen = std::make_shared<EMxiugai>();
    show(screen);
    auto field = std::static_pointer_cast<ui::TextField>(outlet(*screen, "myNewPassword"));
    // One ASCII letter or digit at a time is let in. The empty text is what a deletion sends, and
    // refusing it would stop the user from erasing.
    const std::pair<const char*, bool> typing[] = { { "a", true }, { "7", true }, { "", true }, { "ab", false },
        { "-", false }, { "中", false } };
    for (const auto& [text, allowed] : typing)
        EXPECT_EQ(screen->shouldChangeCharacters(*field, {}, text), allowed) << text;

    auto setText = [&](const char* outletName, const char* text) {
        std::static_pointer_cast<ui::TextField>(outlet(*screen, outletName))->setText(text);
    };
    // The rows follow the order of the checks: each passes those that refused the rows before it.
    // The last has valid fields and fails on the missing phone alone.
    const std::tuple<const char*, const char*, const char*, const char*> refused[] = {
        { "", "abc1", "abc1", "请输入原密码" },
        { "old1", "", "", "请输入新密码" },
        { "old1", "abc1", "abc2", "两次输入的新密码不一致" },
        // No phone stored by a login: said so, nothing sent.
        { "old1", "abc1", "abc1", "请重新登录后再修改密码" },
    };
    // SetUp does not clear this key, and the last row depends on its absence.
    ns::UserDefaults::standard().removeObjectForKey("myMobilePhone");
    for (const auto& [old, fresh, repeat, message] : refused) {
        setText("oldPassword", old);
        setText("myNewPassword", fresh);
        setText("rePassword", repeat);
        screen->commit();
        auto alert = pressOnTop(0);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), message);
    }
    // The hints stand off the fields' left edge.
    EXPECT_EQ(field->leftView()->frame().width(), 10);

    // A touch beside the fields takes the keyboard away.
    ASSERT_TRUE(uitest::tap(*field));
    // The field must really have the keyboard first, or the check after the outside tap would
    // prove nothing.
    EXPECT_TRUE(field->isFirstResponder());
    uitest::tap(*window, { 160, 400 });
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(SocialTest, APasswordChangeClosesTheScreenOnlyWhenTheSiteAnswersCode200)
{
    // Lets the test step over the closing delay with advance() and not wait for it in real time.
    ns::ScopedVirtualClock clock;
    fakes::FakeProductSite site;
    site.addAccount("13800138000", "old1");
    // Replaces the dead address from SetUp. The site's account above and the stored phone below
    // must name the same number for the change to succeed.
    ns::Configuration::shared().set("productSite.baseUrl", site.url(""));
    ns::UserDefaults::standard().setObject("13800138000", "myMobilePhone");
    auto root = std::make_shared<PlaceholderScreen>("root");
    show(root);
    // Pushed above a root screen, so that closing it shows as root being on top again.
    auto screen = std::make_shared<EMxiugai>();
    navigation->pushViewController(screen, false);
    screen->view();
    // Fills the fields, commits and closes the alert, then gives the screen time to close. The
    // alert is looked for right after commit(), so the answer must be in when commit() returns. A
    // missing alert becomes a text that shows up in the failure.
    auto change = [&](const char* old) {
        for (auto [outletName, text] :
            { std::pair { "oldPassword", old }, { "myNewPassword", "abc1" }, { "rePassword", "abc1" } })
            std::static_pointer_cast<ui::TextField>(outlet(*screen, outletName))->setText(text);
        screen->commit();
        auto alert = pressOnTop(0);
        std::string message = alert ? alert->message() : "(no alert)";
        // Goes one second past the closing delay after a refusal too, so a screen that wrongly
        // closed would be noticed.
        ns::RunLoop::main().advance(EMxiugai::kCloseDelay + 1);
        return message;
    };
    // The refusal has to come first, because the successful change closes the screen.
    EXPECT_EQ(change("wrong"), "原密码错误");
    EXPECT_EQ(navigation->topViewController(), screen) << "a refusal keeps the screen";
    EXPECT_EQ(change("old1"), "密码已修改");
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(site.passwordOf("13800138000"), "abc1");
    // This key is not among those SetUp removes, so the test takes it back itself.
    ns::UserDefaults::standard().removeObjectForKey("myMobilePhone");
}

}  // namespace
