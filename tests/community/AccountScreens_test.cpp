// The login, registration, recovery and account screens against the fake
// product site and community service on loopback.

#include "community/CommunityAccountScreens.h"
#include "community/M1001MainView.h"
#include "community/M1004Message.h"
#include "community/M1004PriceWarning.h"
#include "community/account/M0001AccountView.h"
#include "community/account/M0001Data.h"
#include "community/account/M0001FindPasswordView.h"
#include "community/account/M0001ForgetPass.h"
#include "community/account/M0001MainView.h"
#include "community/account/M0001ModifyNameView.h"
#include "community/account/M0001ModifyPasswordView.h"
#include "community/account/M0001RegisterView.h"
#include "community/account/M0001UserAvatarCell.h"
#include "community/account/ProductSiteCall.h"
#include "community/settings/M0002.h"
#include "community/settings/M0002Setting.h"
#include "community/settings/PushSetting.h"
#include "shell/AccountSession.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/MUserData.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/standins/PlaceholderScreen.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace t = ui::testing;
using screentest::waitFor;

// SetUp registers this number with the product site. It has exactly the 11 digits the mobile field
// allows, so typing it loses nothing.
constexpr const char* kMobile = "13800000001";
// Letters and digits only, and between the 6 characters registration demands and the 16 the login
// field holds, so the forms take it unchanged.
constexpr const char* kPassword = "secret1";

using Alert = screentest::AlertText;
using screentest::nextAlert;

// Runs each case with its own product site and community service, a cleared login and a root
// placeholder at the bottom of the navigation stack. A case opens screens above or over that root,
// acts through their outlets, and then checks the stored user, the fakes and the screen on top.
// Network answers arrive later, so the cases wait with waitFor or nextAlert before checking them.
class AccountScreensTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Every case starts with no stored login.
        auto& defaults = ns::UserDefaults::standard();
        // The loop walks a copy of the defaults, so removing keys from the store does not disturb
        // the iterator.
        ns::Value stored = defaults.dictionaryRepresentation();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            defaults.removeObjectForKey(it.key());
        // The keychain has a file of its own that clearing the defaults does not touch. Removing a
        // file that does not exist is not an error.
        std::filesystem::remove(sec::Keychain().file());
        site.addAccount(kMobile, kPassword, "张三");
        auto& settings = ns::Configuration::shared();
        // Both base addresses have to point at the fakes before a screen makes its first call. The
        // signing key set below must equal the one the service member is constructed with, so
        // change the two together.
        settings.set("productSite.baseUrl", site.url(""));
        settings.set("community.baseUrl", service.url(""));
        settings.set("community.signingKey", "test_community_key_1");
        // The factory is set on the class, not on one screen. The placeholder's name is what the
        // login test without a return flag looks for.
        M0001MainView::setAccountOpeningPage([] { return std::make_shared<PlaceholderScreen>("EMViewKaihu"); });
        root = std::make_shared<PlaceholderScreen>("root");
        show(root);
    }

    void TearDown() override
    {
        // Closes the alerts from the top down before the base class takes the screens away. The
        // loop ends only when none is left, so each dismissal has to remove its alert at once.
        while (auto alert = t::topAlert())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenTest::TearDown();
    }

    // Pushes without animation and asks for the view immediately, so that the outlets can be
    // looked up as soon as this returns.
    void open(std::shared_ptr<ui::ViewController> screen)
    {
        navigation->pushViewController(screen, false);
        screen->view();
    }

    // Types at the end of what the field already holds: \"246\" followed by \"9\" gives \"2469\".
    // Characters the field refuses are dropped without failing the call. A case that needs to
    // replace the text uses setText instead. The ASSERT leaves only this helper, and the case
    // itself goes on.
    static void typeInto(const std::shared_ptr<ui::ViewController>& screen, const char* outlet, std::string_view text)
    {
        ASSERT_TRUE(t::type(t::findByOutlet(screen->view(), outlet), text)) << outlet;
    }
    static std::string textOf(const std::shared_ptr<ui::ViewController>& screen, const char* outlet)
    {
        auto view = t::findByOutlet(screen->view(), outlet);
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(view))
            return field->text();
        if (auto label = std::dynamic_pointer_cast<ui::Label>(view))
            return label->text();
        // A missing outlet, or one that is neither a field nor a label, gives a text no case
        // expects. An empty string would let the checks for a cleared field pass by mistake.
        return "(none)";
    }
    // Sends the button's action directly instead of touching a point on the screen, so the result
    // does not depend on where the layout puts the button.
    static void press(const std::shared_ptr<ui::ViewController>& screen, const char* outlet)
    {
        auto button = std::dynamic_pointer_cast<ui::Button>(t::findByOutlet(screen->view(), outlet));
        ASSERT_TRUE(button) << outlet;
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
    }
    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }
    static bool isPlaceholder(const std::shared_ptr<ui::ViewController>& screen, const std::string& name)
    {
        // The cast gives null for a different kind of screen and for no screen at all, so this can
        // be polled while the top screen is still changing.
        auto placeholder = std::dynamic_pointer_cast<PlaceholderScreen>(screen);
        return placeholder && placeholder->screenName() == name;
    }

    // Returns as soon as the button is pressed, before the login has been answered. The caller has
    // to wait for the screen to change. A flag of \"1\" leads back to the screen below, an empty
    // one to the account opening page.
    void loginThroughScreen(const std::string& returnFlag)
    {
        auto login = std::make_shared<M0001MainView>();
        login->setReturnFlag(returnFlag);
        open(login);
        typeInto(login, "mobileTF", kMobile);
        typeInto(login, "passwordTF", kPassword);
        press(login, "loginBut");
    }

    // The service is constructed with the site, so the site has to be declared first: members are
    // built in this order and destroyed in reverse.
    fakes::FakeProductSite site;
    fakes::FakeCommunityService service { site, "test_community_key_1" };
    std::shared_ptr<PlaceholderScreen> root;
};

TEST_F(AccountScreensTest, LoginStoresTheSiteLoginAndTheCommunityUserThenReturns)
{
    loginThroughScreen("1");
    ASSERT_TRUE(waitFor([&] { return top() == root; }));
    auto& defaults = ns::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("MYUSERNAME"), "张三");
    EXPECT_EQ(defaults.stringForKey("MYFLAGTAG"), "YES");
    EXPECT_EQ(defaults.stringForKey("myMobilePhone"), kMobile);
    // The password must not be in the defaults, yet it has to be available through AFNetManager,
    // which the next line checks.
    EXPECT_TRUE(defaults.objectForKey("MYPASSWORD").is_null());
    EXPECT_EQ(AFNetManager::productSitePassword(), kPassword);

    // The expected id and token come from the fake site's own account, so the case does not rely
    // on particular values.
    auto user = *site.userByMobile(kMobile);
    EXPECT_TRUE(defaults.boolForKey("QV_USER_IS_LOGIN"));
    EXPECT_EQ(MUserData::manager()->userId(), user.userId);
    EXPECT_EQ(MUserData::manager()->userToken(), user.token);
    EXPECT_EQ(MUserData::manager()->userName(), "张三");
    EXPECT_EQ(MUserData::manager()->userMobile(), kMobile);
    EXPECT_FALSE(defaults.objectForKey("QV_USER").contains("password"));
}

TEST_F(AccountScreensTest, ALoginKeepsNothingOfThePreviousUserAndIsFlaggedOnlyWithIdAndToken)
{
    struct Case {
        ns::Value reply;
        bool flagged;
    };
    const Case cases[] = {
        { { { "user_id", "7" }, { "token", "t-7" } }, true },
        { { { "user_id", "8" } }, false },
        { { { "token", "t-9" } }, false },
        { { { "truename", "李四" } }, false },
    };
    // Turns a key missing from the reply into an empty optional. The expected values then say that
    // a missing token must read as none, not as the token of the user before.
    auto entry = [](const ns::Value& reply, const char* key) -> std::optional<std::string> {
        return reply.contains(key) ? std::optional(reply[key].get<std::string>()) : std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        // Someone else was logged in before, with a token.
        AccountSession::storeLogin({ { "user_id", "1" }, { "token", "first-token" } }, "13800000009", "pw-1");
        ns::Value record = MUserData::manager()->userDict();
        // Puts a password into the earlier user's record by hand. It must be gone after the next
        // login, which shows that the record is replaced and not merged.
        record["password"] = "first-community-pw";
        MUserData::manager()->setUserDict(record);

        AccountSession::storeLogin(c.reply, kMobile, kPassword);
        // With only user_id \"8\" in the reply, the id is stored and the token is empty, but the
        // login does not count. Both have to be present.
        EXPECT_EQ(AccountSession::isLoggedIn(), c.flagged);
        EXPECT_EQ(MUserData::manager()->userToken(), entry(c.reply, "token"));
        EXPECT_EQ(MUserData::manager()->userId(), entry(c.reply, "user_id"));
        EXPECT_EQ(MUserData::manager()->userPassword(), std::nullopt);
    }
}

TEST_F(AccountScreensTest, LoginWithoutReturnFlagOpensTheAccountOpeningPage)
{
    loginThroughScreen("");
    ASSERT_TRUE(waitFor([&] { return isPlaceholder(top(), "EMViewKaihu"); }));
    // The login screen stays under it.
    auto stack = navigation->viewControllers();
    // The three are the root, the login screen and the opening page on top.
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<M0001MainView>(stack[1]));
}

TEST_F(AccountScreensTest, RefusedOrFailedLoginsSayWhyAndChangeNothing)
{
    // The whole store is compared with this copy at the end, so a refused login that wrote any key
    // at all would show.
    ns::Value before = ns::UserDefaults::standard().dictionaryRepresentation();
    using F = fakes::FakePeer::Fault;
    // The first case has a wrong password and a working site, and so gets the site's own message.
    // The other three have the right password, so only the fault can make them fail, and they
    // share one network message.
    const std::tuple<const char*, F, const char*> cases[] = {
        { "wrong1", F::None, "用户名或密码错误" },
        { kPassword, F::Fail, ProductSiteCall::kNetworkFailure },
        { kPassword, F::Cut, ProductSiteCall::kNetworkFailure },
        { kPassword, F::Garbage, ProductSiteCall::kNetworkFailure },
    };
    for (const auto& [password, fault, message] : cases) {
        site.setFault(fault);
        auto login = std::make_shared<M0001MainView>();
        login->setReturnFlag("1");
        open(login);
        typeInto(login, "mobileTF", kMobile);
        typeInto(login, "passwordTF", password);
        press(login, "loginBut");
        Alert alert = nextAlert();
        EXPECT_EQ(alert.title, "提示");
        EXPECT_EQ(alert.message, message);
        EXPECT_EQ(top(), login);
        // Goes back to the root so that the next attempt starts from the same stack and not on top
        // of this login screen.
        navigation->popToRootViewController(false);
    }
    EXPECT_EQ(ns::UserDefaults::standard().dictionaryRepresentation(), before);
    EXPECT_EQ(AFNetManager::productSitePassword(), std::nullopt);
}

TEST_F(AccountScreensTest, FormFieldsTakeOnlyWhatTheyMayHold)
{
    auto login = std::make_shared<M0001MainView>();
    open(login);
    typeInto(login, "mobileTF", "138a0000-0001999");
    // The letter and the dash are dropped, which leaves 13800000001999. The last three digits come
    // after the eleventh and are refused.
    EXPECT_EQ(textOf(login, "mobileTF"), "13800000001");  // digits only, 11 at most
    typeInto(login, "passwordTF", "ab&=12 cdefghijklmnopq");
    // Without the signs and the space, 19 characters remain. \"ab12\" and the twelve letters from
    // c to n fill the 16 places, and o, p and q are refused.
    EXPECT_EQ(textOf(login, "passwordTF"), "ab12cdefghijklmn");  // letters and digits, 16 at most

    auto field = std::dynamic_pointer_cast<ui::TextField>(t::findByOutlet(login->view(), "passwordTF"));
    ASSERT_TRUE(field);
    auto delegate = field->delegate();
    ASSERT_TRUE(delegate);
    EXPECT_FALSE(delegate->shouldChangeCharacters(*field, { 0, 0 }, "ab12"));  // a paste
    // The range covers the last of the 16 characters and the replacement is empty. The length
    // limit must not refuse this, or a full field could no longer be corrected.
    EXPECT_TRUE(delegate->shouldChangeCharacters(*field, { 15, 1 }, ""));     // deleting at 16
    ASSERT_TRUE(field->isFirstResponder());
    // The point has to lie outside the form's controls. If the layout moves, check that it still
    // hits the background.
    t::tap(*window, { 160, 520 });  // the background
    EXPECT_FALSE(field->isFirstResponder());

    auto recovery = std::make_shared<M0001FindPasswordView>();
    open(recovery);
    // The code field holds four digits, so the fifth is dropped.
    typeInto(recovery, "codeTF", "24689");
    EXPECT_EQ(textOf(recovery, "codeTF"), "2468");
}

TEST_F(AccountScreensTest, RegistrationChecksItsFormThenLogsInAndReturns)
{
    const char* mobile = "13900000002";
    auto screen = std::make_shared<M0001RegisterView>();
    screen->setTitleStr(M0001RegisterView::kRegisterTitle);
    screen->setReturnFlag("1");
    open(screen);
    EXPECT_EQ(textOf(screen, "labelText"), "注册");

    // The mobile field is still empty, so the form answers with its own check. The cooldown and
    // the disabled button are checked after the second press, once a code has been sent.
    press(screen, "codeBut");
    EXPECT_EQ(nextAlert().message, "请输入正确的手机号码");
    typeInto(screen, "mobileTF", mobile);
    press(screen, "codeBut");
    EXPECT_EQ(nextAlert().message, "验证码已发送");
    EXPECT_GT(M0001Data::manager()->smsTimeCheck(), 0);
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::Button>(t::findByOutlet(screen->view(), "codeBut"))->isEnabled());

    typeInto(screen, "usernametext", "newuser");
    typeInto(screen, "codeTF", fakes::FakeProductSite::kSmsCode);
    // The form rises while a password is typed, where the keyboard would be,
    // and comes back when the typing ends.
    double formY = screen->fontView()->frame().origin.y;
    typeInto(screen, "passwordtext", "abc12");
    EXPECT_EQ(screen->fontView()->frame().origin.y, formY - M0001RegisterView::kFormLift);
    std::dynamic_pointer_cast<ui::TextField>(t::findByOutlet(screen->view(), "passwordtext"))->resignFirstResponder();
    EXPECT_EQ(screen->fontView()->frame().origin.y, formY);
    // The password has five characters and the repeated one is empty, so both rules are broken.
    // The length message comes first, which fixes the order of the checks.
    press(screen, "loginBut");
    EXPECT_EQ(nextAlert().message, "设置密码不能少于6位");
    // Typing adds to the field, which makes the password \"abc123\". It is now long enough and
    // differs from the repeated one only in its last character.
    typeInto(screen, "passwordtext", "3");
    typeInto(screen, "repasswordtext", "abc124");
    press(screen, "loginBut");
    EXPECT_EQ(nextAlert().message, "两次输入的密码不一致");
    // None of the refused forms may have created an account on the site.
    EXPECT_FALSE(site.passwordOf(mobile));

    // setText replaces the whole text, where typing would have added to \"abc124\".
    std::dynamic_pointer_cast<ui::TextField>(t::findByOutlet(screen->view(), "repasswordtext"))->setText("abc123");
    press(screen, "loginBut");
    ASSERT_TRUE(waitFor([&] { return top() == root; }));
    EXPECT_EQ(site.passwordOf(mobile), "abc123");
    EXPECT_TRUE(AccountSession::isLoggedIn());
    EXPECT_EQ(MUserData::manager()->userMobile(), mobile);
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("myMobilePhone"), mobile);
}

TEST_F(AccountScreensTest, ThePlainRegistrationFormShowsTheSitesAnswerWithoutLoggingIn)
{
    const char* mobile = "13900000003";
    // Despite its class name this screen is a registration form, as its title shows. It is
    // presented over the root instead of pushed, so leaving it means dismissing it.
    auto screen = std::make_shared<M0001ForgetPass>();
    root->presentViewController(screen, false);
    EXPECT_EQ(textOf(screen, "labelText"), "注册");
    typeInto(screen, "mobileTF", mobile);
    typeInto(screen, "usernametext", "plain");
    typeInto(screen, "passwordtext", "abc123");
    typeInto(screen, "repasswordtext", "abc123");
    // The form is otherwise complete, so the wrong code is the only reason left for a refusal.
    typeInto(screen, "codeTF", "000000");
    press(screen, "loginBut");
    EXPECT_EQ(nextAlert().message, "验证码错误");

    std::dynamic_pointer_cast<ui::TextField>(t::findByOutlet(screen->view(), "codeTF"))
        ->setText(fakes::FakeProductSite::kSmsCode);
    press(screen, "loginBut");
    EXPECT_EQ(nextAlert().message, "注册成功");
    EXPECT_EQ(site.passwordOf(mobile), "abc123");
    // The account now exists, but nobody is logged in and the form stays open until the back
    // button is tapped. The other registration screen logs in and returns by itself.
    EXPECT_FALSE(AccountSession::isLoggedIn());
    EXPECT_EQ(root->presentedViewController(), screen);

    auto back = t::findByText(screen->view(), "返回");
    ASSERT_TRUE(back);
    EXPECT_TRUE(t::tap(*back));
    EXPECT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
}

TEST_F(AccountScreensTest, RegistrationCanAskTheCommunityServiceForItsCode)
{
    auto screen = std::make_shared<M0001RegisterView>();
    open(screen);
    // Calls the method directly, because the code button is not used for this path. Exactly one
    // request must reach the community service, and the cooldown starts just as it does for a code
    // from the button.
    screen->mobileVerify(kMobile);
    EXPECT_EQ(nextAlert().message, "验证码已发送");
    EXPECT_EQ(service.requests("/society/user/create_mobile_verify.php").size(), 1u);
    EXPECT_GT(M0001Data::manager()->smsTimeCheck(), 0);
}

TEST_F(AccountScreensTest, RecoveryShowsThePasswordForTheRightCode)
{
    auto screen = std::make_shared<M0001FindPasswordView>();
    root->presentViewController(screen, false);
    typeInto(screen, "mobileTF", kMobile);
    press(screen, "codeBut");
    EXPECT_EQ(nextAlert().message, "验证码已发送");

    // Three digits are too few and get a different message from a complete but wrong code. The
    // next step adds a 9 to make it four.
    typeInto(screen, "codeTF", "246");
    press(screen, "loginBut");
    EXPECT_EQ(nextAlert().message, "验证码不正确");
    typeInto(screen, "codeTF", "9");
    press(screen, "loginBut");
    EXPECT_EQ(nextAlert().message, "验证码错误");
    // A refused code is cleared from the field, so the next one can be typed without removing
    // anything first. After the three-digit message the text had stayed.
    EXPECT_EQ(textOf(screen, "codeTF"), "");
    typeInto(screen, "codeTF", fakes::FakeCommunityService::kSmsCode);
    press(screen, "loginBut");
    Alert shown = nextAlert();
    EXPECT_EQ(shown.title, "提示");
    EXPECT_EQ(shown.message, std::string("您账号的登录密码是:") + kPassword);
}

TEST_F(AccountScreensTest, TheCooldownHoldsAcrossScreensAndRestarts)
{
    // Must come before the cooldown starts, so that its end is reckoned on the virtual clock. From
    // here on the case moves time with advance.
    ns::ScopedVirtualClock clock;
    M0001Data::manager()->smsSendExpireTime();
    ns::UserDefaults::resetStandard();  // a restart reads the stored end time
    EXPECT_EQ(M0001Data::manager()->smsTimeCheck(), 90);

    auto recovery = std::make_shared<M0001FindPasswordView>();
    open(recovery);
    // The first screen is open while the 30 seconds pass and the second opens afterwards. Both
    // have to show 90 - 30 = 60, so the count comes from the stored end time and not from when a
    // screen was opened.
    ns::RunLoop::main().advance(30);
    auto registration = std::make_shared<M0001RegisterView>();
    open(registration);
    for (const auto& screen : std::vector<std::shared_ptr<ui::ViewController>> { recovery, registration }) {
        EXPECT_EQ(textOf(screen, "codeTimeLab"), "60");
        EXPECT_FALSE(std::dynamic_pointer_cast<ui::Button>(t::findByOutlet(screen->view(), "codeBut"))->isEnabled());
    }
    // 30 + 61 = 91 seconds, one more than the 90 of the cooldown. The label empties, the button
    // works again and the remaining time reads 0, not -1.
    ns::RunLoop::main().advance(61);
    EXPECT_EQ(textOf(registration, "codeTimeLab"), "");
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::Button>(t::findByOutlet(registration->view(), "codeBut"))->isEnabled());
    EXPECT_EQ(M0001Data::manager()->smsTimeCheck(), 0);
}

TEST_F(AccountScreensTest, NameAndPasswordEditsNeedALoginAndUpdateTheRecord)
{
    auto name = std::make_shared<M0001ModifyNameView>();
    root->presentViewController(name, false);
    typeInto(name, "nameTF", "李四");
    name->modifyAction();
    EXPECT_EQ(nextAlert().message, "请先登录");
    // Without a login the edit stops before any request is sent, and the next line checks that no
    // user record was started either.
    EXPECT_FALSE(service.lastFields("modify_name"));
    EXPECT_TRUE(ns::UserDefaults::standard().objectForKey("QV_USER").is_null());
    name->dismissViewController(false);

    loginThroughScreen("1");
    ASSERT_TRUE(waitFor([&] { return top() == root; }));
    auto account = std::make_shared<M0001AccountView>();
    open(account);
    auto list = std::dynamic_pointer_cast<ui::TableView>(t::findByOutlet(account->view(), "listTableView"));
    // The table has to be laid out before its rows can be searched for text.
    list->layoutIfNeeded();
    EXPECT_TRUE(t::findByText(account->view(), "张三"));

    // The avatar row is its layout's, 72 points high; a tap on it opens nothing.
    auto avatar = std::dynamic_pointer_cast<M0001UserAvatarCell>(list->cellForRow({ 0, 0 }));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(list->rectForRow({ 0, 0 }).height(), 72);
    EXPECT_EQ(avatar->itemName()->text(), "头像");
    EXPECT_FALSE(avatar->itemImage()->image().isNull());
    account->didSelectRow(*list, { 0, 0 });
    // Gives a screen that opens with a delay the time to appear, so that the check below means
    // something.
    ns::RunLoop::main().advance(1);
    EXPECT_FALSE(account->presentedViewController());

    name = std::make_shared<M0001ModifyNameView>();
    account->presentViewController(name, false);
    EXPECT_EQ(textOf(name, "nameTF"), "张三");
    typeInto(name, "nameTF", "_李4");
    // The field starts with the current name, and typing adds to it.
    EXPECT_EQ(textOf(name, "nameTF"), "张三_李4");
    name->modifyAction();
    ASSERT_TRUE(waitFor([&] { return !account->presentedViewController(); }));
    EXPECT_EQ(MUserData::manager()->userName(), "张三_李4");
    EXPECT_EQ(site.userByMobile(kMobile)->name, "张三_李4");
    EXPECT_EQ(MUserData::manager()->userToken(), site.userByMobile(kMobile)->token);  // the rest kept
    // The table is laid out again so that its row can show the new name.
    t::findByOutlet(account->view(), "listTableView")->layoutIfNeeded();
    EXPECT_TRUE(t::findByText(account->view(), "张三_李4"));

    auto password = std::make_shared<M0001ModifyPasswordView>();
    account->presentViewController(password, false);
    EXPECT_EQ(textOf(password, "mobileLab"), kMobile);
    typeInto(password, "passwordTF", "newpass9");
    service.setFault(fakes::FakePeer::Fault::Fail);
    password->modifyAction();
    EXPECT_EQ(nextAlert().message, ProductSiteCall::kNetworkFailure);
    // The record may change only after the service has accepted the password. The failed attempt
    // leaves it without one, and the second call sends the text still in the field.
    EXPECT_EQ(MUserData::manager()->userPassword(), std::nullopt);
    service.setFault(fakes::FakePeer::Fault::None);
    password->modifyAction();
    EXPECT_EQ(nextAlert().message, "新密码设置成功");
    EXPECT_EQ(MUserData::manager()->userPassword(), "newpass9");
    EXPECT_EQ(site.userByMobile(kMobile)->password, "newpass9");
    // The field still holds \"newpass9\", which is now the current password, so the same action is
    // refused with a message.
    password->modifyAction();
    EXPECT_EQ(nextAlert().message, "新密码和现在使用的密码相同");
    // The new password can be read from MUserData, but it must not be written into the stored user
    // record.
    EXPECT_FALSE(ns::UserDefaults::standard().objectForKey("QV_USER").contains("password"));
}

TEST_F(AccountScreensTest, LogoutClearsEveryCredentialFromDefaultsAndKeychain)
{
    loginThroughScreen("1");
    ASSERT_TRUE(waitFor([&] { return top() == root; }));
    auto& defaults = ns::UserDefaults::standard();
    defaults.setObject("demo-user", "K_QV_TRADE_DEMO_USER");
    defaults.setObject("demo-pass-77", "K_QV_TRADE_DEMO_PWD");
    defaults.setObject("real-user", "K_QV_TRADE_REAL_USER");
    defaults.setObject("real-pass-88", "K_QV_TRADE_REAL_PWD");
    // Plants a community password in the record as well, so that the search below has something to
    // find in each place a credential can be kept.
    ns::Value record = MUserData::manager()->userDict();
    record["password"] = "community-pass-99";
    MUserData::manager()->setUserDict(record);
    // Copied before the logout, which clears the token that has to be searched for.
    std::string token = *MUserData::manager()->userToken();

    auto account = std::make_shared<M0001AccountView>();
    open(account);
    account->didSelectRow(*std::dynamic_pointer_cast<ui::TableView>(t::findByOutlet(account->view(), "listTableView")),
                          { 2, 0 });
    auto sheet = t::topAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "是否要退出登录?");
    // Logging out takes a confirmation. The button's index is asked of the sheet, so the case does
    // not depend on the order of its buttons.
    sheet->clickButtonAtIndex(std::dynamic_pointer_cast<ui::ActionSheet>(sheet)->destructiveButtonIndex());
    ASSERT_TRUE(waitFor([&] { return top() == root; }));

    EXPECT_FALSE(defaults.boolForKey("QV_USER_IS_LOGIN"));
    EXPECT_EQ(defaults.stringForKey("K_QV_TRADE_DEMO_USER"), "");
    // After a logout the id reads \"0\". That differs from a login reply without an id, where it
    // is empty.
    EXPECT_EQ(MUserData::manager()->userId(), "0");
    // Writes the defaults out first, because the search reads the files on disk and not the store
    // in memory.
    defaults.synchronize();
    std::string stored;
    for (const auto& file : std::filesystem::directory_iterator(ns::AppHome::preferencesDirectory())) {
        std::ifstream in(file.path(), std::ios::binary);
        stored += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The keychain file may be absent after a logout. The stream is then false and nothing is
    // added.
    if (std::ifstream in { sec::Keychain().file(), std::ios::binary })
        stored += std::string(std::istreambuf_iterator<char>(in), {});
    // The raw bytes of the files are searched, so a value left under any key would be found. User
    // names and the mobile number count as much as the passwords and the token.
    for (const std::string& secret : { std::string(kPassword), token, std::string("demo-pass-77"),
                                       std::string("real-pass-88"), std::string("community-pass-99"),
                                       std::string("demo-user"), std::string("real-user"), std::string(kMobile) })
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
}

TEST_F(AccountScreensTest, EverySlotOfTheServiceOpensItsRealScreen)
{
    // The factory hands out this one object, so the check on the opening page can compare pointers
    // and not just types.
    auto opening = std::make_shared<PlaceholderScreen>("EMViewKaihu");
    CommunityAccountScreens screens([opening] { return opening; });
    auto login = std::dynamic_pointer_cast<M0001MainView>(screens.loginScreen(true));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->returnFlag(), "1");
    // The same class serves registration and recovery, and the title passed in decides which of
    // the two it is.
    EXPECT_TRUE(std::dynamic_pointer_cast<M0001RegisterView>(screens.registerScreen("忘记密码"))->isRecovery());
    EXPECT_EQ(screens.accountOpeningPage(), opening);
    EXPECT_TRUE(std::dynamic_pointer_cast<M0001AccountView>(screens.accountScreen()));
    EXPECT_TRUE(std::dynamic_pointer_cast<M0002>(screens.settingsScreen()));
    EXPECT_TRUE(std::dynamic_pointer_cast<M0002Setting>(screens.notificationSettingScreen()));
    EXPECT_TRUE(std::dynamic_pointer_cast<PushSetting>(screens.pushSettingScreen()));
    EXPECT_TRUE(std::dynamic_pointer_cast<M1001MainView>(screens.converterScreen()));
    EXPECT_TRUE(std::dynamic_pointer_cast<M1004Message>(screens.priceWarningMessages()));
    EXPECT_TRUE(std::dynamic_pointer_cast<M1004PriceWarning>(
        screens.priceWarningEditor({ "黄金T+D", "SGE", "AUTD", "300.10", "1.20", "0.40%" })));
}

// Renders the forms for a person to look at ($BRENMOOR_PNG_DIR).
TEST_F(AccountScreensTest, RendersTheLoginRegistrationAndAccountScreens)
{
    auto login = std::make_shared<M0001MainView>();
    open(login);
    typeInto(login, "mobileTF", kMobile);
    ASSERT_TRUE(t::writePNG(*window, screentest::pngPath("M0001MainView.png")));

    auto registration = std::make_shared<M0001RegisterView>();
    registration->setTitleStr(M0001RegisterView::kRegisterTitle);
    open(registration);
    ASSERT_TRUE(t::writePNG(*window, screentest::pngPath("M0001RegisterView.png")));

    // Stores a login directly, so the account screen has a name to show without a call to the
    // fakes.
    AccountSession::storeLogin({ { "truename", "张三" }, { "user_id", "7" }, { "token", "t" } }, kMobile, kPassword);
    auto account = std::make_shared<M0001AccountView>();
    open(account);
    t::findByOutlet(account->view(), "listTableView")->layoutIfNeeded();
    ASSERT_TRUE(t::writePNG(*window, screentest::pngPath("M0001AccountView.png")));
}

}  // namespace
