// The trading entry screen in a window, against the fake trading server and
// the community service on loopback, timers on a virtual clock.

#include "tests/trading/TradingFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/standins/PlaceholderScreen.h"
#include "trading/QVTradeCenterView.h"
#include "trading/QVTradeMainView.h"
#include "trading/QVTradeUtils.h"

#include <gtest/gtest.h>

namespace {

using namespace tradingtest;
namespace t = ui::testing;
using testsupport::waitFor;
using Fault = fakes::FakePeer::Fault;

using Alert = screentest::AlertText;
using screentest::nextAlert;

// Each test starts with the entry screen pushed over a plain root and the configuration already
// loaded. Helpers drive the screen through its outlets and button titles, and the results are read
// from the client's shared managers and from the calls the fake servers recorded.
class QVTradeMainViewTest : public screentest::ScreenTest, public TradingFixture {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        root = std::make_shared<PlaceholderScreen>("root");
        show(root);
        enter();
        // The host stays empty until the configuration reply arrives. Tests read the host and the
        // products straight away and log in to that host, so they must not begin before this.
        ASSERT_TRUE(waitFor([&] { return !QVTradeData::manager()->host().empty(); })) << "no configuration";
    }

    void TearDown() override
    {
        // Alerts go first, without animation, and the loop runs until none is on top, so stacked
        // ones are cleared too.
        while (auto alert = t::topAlert())
            alert->dismissWithClickedButtonIndex(0, false);
        // The exchange test has already destroyed its entry screen by the time this runs, so
        // destroy() has to bear a second call.
        if (entry)
            entry->destroy();
        ScreenTest::TearDown();
    }

    // Pushes the held entry screen, as the home menu does.
    void enter()
    {
        navigation->pushViewController(entry, false);
        settle();
    }
    // Lets animations and transitions end.
    static void settle() { ns::RunLoop::main().advance(1); }

    // A failed assertion in a helper ends the helper alone; the calling test runs on unless it
    // checks for the failure itself.
    void typeInto(const char* outlet, std::string_view text)
    {
        // The field is looked up afresh because one test replaces the entry screen halfway
        // through.
        auto field = std::dynamic_pointer_cast<ui::TextField>(t::findByOutlet(entry->view(), outlet));
        ASSERT_TRUE(field) << outlet;
        // Clearing first drops a remembered name or the text of an earlier case. With an empty
        // text the field simply stays cleared, which is how the cases without a user or password
        // are made.
        field->setText("");
        if (!text.empty()) {
            ASSERT_TRUE(t::type(field, text)) << outlet;
        }
    }
    // A field that can't be found reads "(none)" and not "", so a check for an empty field can't
    // pass by accident.
    std::string textOf(const char* outlet) const
    {
        auto field = std::dynamic_pointer_cast<ui::TextField>(t::findByOutlet(entry->view(), outlet));
        return field ? field->text() : "(none)";
    }
    // Takes the view to search, since it serves both the entry screen and the 返回 button inside a
    // tab.
    static void press(const std::shared_ptr<ui::View>& root, std::string_view title)
    {
        auto button = std::dynamic_pointer_cast<ui::Button>(t::findByText(root, title));
        ASSERT_TRUE(button) << title;
        // The event is sent to the button directly, with no touch at a point on the window.
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
    }
    void pressOutlet(const char* outlet)
    {
        auto button = std::dynamic_pointer_cast<ui::Button>(t::findByOutlet(entry->view(), outlet));
        ASSERT_TRUE(button) << outlet;
        button->sendActionsForControlEvents(ui::Control::TouchUpInside);
    }
    bool onTabs() const { return navigation->topViewController() == entry->tabBarController(); }

    // Returns as soon as the button is pressed. The caller waits for the outcome, either the tabs
    // or an alert.
    void login(const std::string& user = kUser, const std::string& password = kPassword)
    {
        typeInto("user", user);
        typeInto("password", password);
        press(entry->view(), "登录");
    }
    void loginToTabs()
    {
        login();
        ASSERT_TRUE(waitFor([&] { return onTabs(); })) << "no tabs";
        settle();
    }
    // On return the entry screen is on top again, but the logout request may still be under way;
    // tests that count logouts wait for them.
    void leaveTabs()
    {
        auto tabs = entry->tabBarController();
        press(tabs->selectedViewController()->view(), "返回");
        settle();
        ASSERT_EQ(navigation->topViewController(), entry);
    }
    // Waits for the requests in flight to drain before looking, because the logout is still being
    // answered when the tabs close. A finished session has no heartbeat, no price polling, and
    // neither password nor token in memory.
    void expectSessionEnded()
    {
        EXPECT_TRUE(waitFor([] { return QVTradeHttp::manager()->requestsInFlight() == 0; }));
        EXPECT_FALSE(QVTradeHttp::manager()->isHeartbeatRunning());
        EXPECT_FALSE(QVTradeData::manager()->isPolling());
        EXPECT_EQ(QVTradeData::manager()->PASSWORD(), "");
        EXPECT_EQ(QVTradeData::manager()->TOKEN(), "");
    }

    std::shared_ptr<PlaceholderScreen> root;
    std::shared_ptr<QVTradeMainView> entry = std::make_shared<QVTradeMainView>();
};

TEST_F(QVTradeMainViewTest, LoginShowsTheTabsAndReturningLogsOut)
{
    // These values come from the configuration SetUp waited for; the demo account is the kind in
    // force before the user picks one.
    EXPECT_EQ(QVTradeData::manager()->host(), kHost);
    EXPECT_EQ(QVTradeData::manager()->productCodeArray(), (std::vector<std::string> { "AG", "OIL" }));
    EXPECT_EQ(QVTradeData::manager()->LGOIN_TYPE(), QVTradeData::kDemoAccount);
    t::writePNG(*window, screentest::pngPath("trading_entry.png"));

    loginToTabs();
    auto tabs = entry->tabBarController();
    std::vector<std::string> titles;
    for (const auto& tab : tabs->viewControllers())
        titles.push_back(tab->title());
    EXPECT_EQ(titles, (std::vector<std::string> { "交易", "行情", "持仓", "委托", "历史" }));
    EXPECT_TRUE(QVTradeHttp::manager()->isHeartbeatRunning());
    EXPECT_TRUE(waitFor([&] { return requests("/getnewpriceall.aspx") == 1; }));
    t::writePNG(*window, screentest::pngPath("trading_tabs.png"));
    // The demo pair is remembered: the name in the defaults, the password only in the keychain.
    auto& defaults = ns::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("K_QV_TRADE_DEMO_USER"), kUser);
    EXPECT_TRUE(defaults.objectForKey("K_QV_TRADE_DEMO_PWD").is_null());
    EXPECT_EQ(sec::Keychain().secret("trading", "K_QV_TRADE_DEMO_PWD"), kPassword);

    leaveTabs();
    EXPECT_TRUE(waitFor([&] { return count("logout") == 1; }));
    expectSessionEnded();
    // Twenty seconds on the virtual clock would fire a heartbeat or price timer left running. The
    // single heartbeat and the single price request of the session must stay single.
    ns::RunLoop::main().advance(20);
    EXPECT_EQ(count("logout"), 1u);
    EXPECT_EQ(count("active"), 1u);
    EXPECT_EQ(requests("/getnewpriceall.aspx"), 1u);
    // After the logout the fields show the remembered pair, although the password is gone from the
    // session data.
    EXPECT_EQ(textOf("user"), kUser);
    EXPECT_EQ(textOf("password"), kPassword);

    // Once built, the same tabs come back.
    loginToTabs();
    EXPECT_EQ(entry->tabBarController(), tabs);
}

TEST_F(QVTradeMainViewTest, ARealAccountIsRememberedUnderItsOwnKeys)
{
    trading.addAccount("real01", "realpw");
    press(entry->view(), "实盘账户");
    // The marker's position is read once the animation has had time to end.
    settle();
    EXPECT_EQ(QVTradeData::manager()->LGOIN_TYPE(), QVTradeData::kRealAccount);
    auto bar = t::findByOutlet(entry->view(), "selectImageView");
    EXPECT_EQ(bar->frame().origin.x, 60);
    login("real01", "realpw");
    ASSERT_TRUE(waitFor([&] { return onTabs(); }));
    settle();
    leaveTabs();
    auto& defaults = ns::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("K_QV_TRADE_REAL_USER"), "real01");
    EXPECT_EQ(sec::Keychain().secret("trading", "K_QV_TRADE_REAL_PWD"), "realpw");
    // Logging in with a real account must leave the demo keys untouched, so the two kinds can't
    // overwrite each other's name.
    EXPECT_EQ(defaults.stringForKey("K_QV_TRADE_DEMO_USER"), std::nullopt);
    // The fields show the demo pair whatever the kind.
    EXPECT_EQ(textOf("user"), "");
    entry->userChange();
    EXPECT_EQ(textOf("user"), "real01");
}

// Covers empty fields, a refusal by the server and broken replies. The cases share one screen, so
// each has to leave it idle and on top for the next.
TEST_F(QVTradeMainViewTest, LoginRefusalsAndFaultsSayWhyAndLeaveNothingRunning)
{
    struct Case {
        const char* what;
        std::string user, password;
        Fault fault;
        Alert alert;
    };
    const Case cases[] = {
        { "no user", "", kPassword, Fault::None, { "提示", "用户名不能为空!" } },
        { "no password", kUser, "", Fault::None, { "提示", "密码不能为空!" } },
        { "wrong password", kUser, "nope", Fault::None, { "提示", "用户名或密码错误" } },
        { "server error", kUser, kPassword, Fault::Fail, { "提示", QVTradeUtils::kNetworkFailure } },
        { "cut reply", kUser, kPassword, Fault::Cut, { "提示", QVTradeUtils::kNetworkFailure } },
        { "garbage", kUser, kPassword, Fault::Garbage, { "提示", QVTradeUtils::kUnreadableReply } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the login so it applies to this case's request; Fault::None also clears what
        // the previous case set.
        trading.setFault(c.fault);
        login(c.user, c.password);
        EXPECT_EQ(nextAlert(), c.alert);
        EXPECT_FALSE(entry->isBusy());
        EXPECT_EQ(navigation->topViewController(), entry);
        // Neither timer may run after a refusal, as there is no session to keep alive or to fetch
        // prices for.
        EXPECT_FALSE(QVTradeHttp::manager()->isHeartbeatRunning());
        EXPECT_FALSE(QVTradeData::manager()->isPolling());
    }
    trading.setFault(Fault::None);
    // Six attempts, two of them with a valid pair and a failing server, and still no name is
    // stored: the pair is remembered after a successful login.
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("K_QV_TRADE_DEMO_USER"), std::nullopt);
    // An unknown code shows as itself.
    EXPECT_EQ(QVTradeUtils::messageForCode("-1099"), "-1099");
    // The same text is expected in the alert of the lost-session test below.
    EXPECT_EQ(QVTradeUtils::messageForCode("-1019"), "您的登录已失效，请重新登录");
}

TEST_F(QVTradeMainViewTest, ALostSessionReturnsHereWithTheServersMessage)
{
    loginToTabs();
    // The server forgets its sessions while the client still holds its token. The client learns of
    // it from the refusal of a later request.
    trading.dropSessions();
    // Seven virtual seconds are enough for a periodic request to go out and be refused.
    ns::RunLoop::main().advance(7);
    EXPECT_EQ(nextAlert(), (Alert { "提示", "您的登录已失效，请重新登录" }));
    settle();
    EXPECT_EQ(navigation->topViewController(), entry);
    expectSessionEnded();
    // The heartbeat count is taken after the session has ended, so growth during the next thirty
    // seconds would mean a timer outlived it.
    std::size_t beats = count("active");
    ns::RunLoop::main().advance(30);
    EXPECT_EQ(count("active"), beats);
}

TEST_F(QVTradeMainViewTest, DemoRegisterAndRetrieve)
{
    // A refused retrieval shows nothing and empties the fields, the reply naming no account.
    typeInto("user", "keep");
    typeInto("password", "kept");
    press(entry->view(), "找回模拟密码");
    // This refusal gives neither an alert nor new text to wait for, so the end of the busy state
    // is the sign that the reply came.
    ASSERT_TRUE(waitFor([&] { return !entry->isBusy(); }));
    EXPECT_EQ(t::topAlert(), nullptr);
    EXPECT_EQ(textOf("user"), "");
    EXPECT_EQ(textOf("password"), "");

    press(entry->view(), "注册模拟账户");
    // The previous step emptied the field, so text in it can only be the newly registered name.
    ASSERT_TRUE(waitFor([&] { return !textOf("user").empty(); }));
    std::string user = textOf("user");
    std::string password = textOf("password");
    // The name filled in must be an account the trading server knows, or the user could not log in
    // with it.
    EXPECT_TRUE(trading.account(user));
    EXPECT_FALSE(entry->isBusy());
    EXPECT_EQ(count("login"), 0u);  // the user logs in himself

    press(entry->view(), "注册模拟账户");
    EXPECT_EQ(nextAlert(), (Alert { "您已注册过模拟账户", "" }));

    // Emptied so that the pair found below must come from the retrieval and not from the
    // registration before it.
    typeInto("user", "");
    typeInto("password", "");
    press(entry->view(), "找回模拟密码");
    EXPECT_EQ(nextAlert(), (Alert { "我们已经努力帮您找回了密码", "账号:" + user + "\n    密码:" + password }));
    EXPECT_EQ(textOf("user"), user);
    EXPECT_EQ(textOf("password"), password);

    // Here all three faults give the network message, unlike the login, where a garbled reply has
    // a message of its own.
    for (Fault fault : { Fault::Fail, Fault::Cut, Fault::Garbage }) {
        community.setFault(fault);
        for (const char* button : { "注册模拟账户", "找回模拟密码" }) {
            press(entry->view(), button);
            EXPECT_EQ(nextAlert(), (Alert { "提示", QVTradeUtils::kNetworkFailure })) << button;
            EXPECT_FALSE(entry->isBusy());
        }
    }
    community.setFault(Fault::None);
    // Failed requests keep the fields, in contrast to the refused retrieval at the start, which
    // empties them.
    EXPECT_EQ(textOf("user"), user);
}

TEST_F(QVTradeMainViewTest, ThePickedExchangeGivesItsServerAndProducts)
{
    fakes::FakeTradingServer second;
    second.addAccount("two", "pw2");
    // The existing entries are kept and the second server's added, so the first exchange stays
    // reachable in the same test.
    ns::Value connect = *ns::Configuration::shared().value("net.connectTo");
    for (const auto& entryText : second.connectTo("second.test"))
        connect.push_back(entryText);
    ns::Configuration::shared().set("net.connectTo", connect);
    demo.addExchange({ "粤贵所", "PMEC", "second.test", { { "CU", "现货铜" } }, &second });
    demo.addExchange({ "坏所", "BAD", "evil.test", {}, nullptr });
    // A new view load asks for the configuration again.
    navigation->popToRootViewController(false);
    entry = std::make_shared<QVTradeMainView>();
    enter();
    // Three names: the exchange already configured and the two added above.
    ASSERT_TRUE(waitFor([&] { return entry->exchangeNameArray().size() == 3; }));

    second.setPriceSource([] { return std::string("CU|67210|67250|67400|67000|1765500000|20|10\r\n"); });
    // A session on the first exchange: its products, its server's prices.
    loginToTabs();
    auto products = std::dynamic_pointer_cast<QVTradeCenterView>(
        entry->tabBarController()->viewControllers()[QVTradeMainView::kProductsTab]);
    ASSERT_TRUE(products);
    EXPECT_EQ(products->codeArray(), (std::vector<std::string> { "AG", "OIL" }));
    // The AG price must have arrived before the switch; otherwise the later check that it is gone
    // would prove nothing.
    ASSERT_TRUE(waitFor([] { return QVTradeData::manager()->productDataWithCode("AG") != nullptr; }));
    leaveTabs();

    auto list = std::dynamic_pointer_cast<ui::TableView>(t::findByOutlet(entry->view(), "excodeTableView"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isHidden());
    pressOutlet("exchangeBtn");
    EXPECT_FALSE(list->isHidden());
    t::writePNG(*window, screentest::pngPath("trading_exchanges.png"));
    // Rows follow the order of the configuration: 0 is the first exchange, 1 is 粤贵所 and 2 is 坏所.
    entry->didSelectRow(*list, { 0, 1 });
    EXPECT_TRUE(list->isHidden());
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey("CurrentExchange"), "粤贵所");
    EXPECT_EQ(QVTradeData::manager()->host(), "second.test");
    EXPECT_EQ(QVTradeData::manager()->productCodeArray(), (std::vector<std::string> { "CU" }));
    // The old prices go at the moment of the pick, before a login to the new server.
    EXPECT_EQ(QVTradeData::manager()->productDataWithCode("AG"), nullptr) << "the first server's prices stay";
    login("two", "pw2");
    ASSERT_TRUE(waitFor([&] { return onTabs(); }));
    // One login at each server shows that the second went to the picked host and not to the first
    // one again.
    EXPECT_EQ(second.calls("login").size(), 1u);
    EXPECT_EQ(count("login"), 1u);
    settle();
    // The same tabs, with the second exchange's products and prices.
    EXPECT_EQ(products->codeArray(), (std::vector<std::string> { "CU" }));
    EXPECT_EQ(products->listTableView()->numberOfRows(0), 1);
    ASSERT_TRUE(waitFor([] { return QVTradeData::manager()->productDataWithCode("CU") != nullptr; }));
    EXPECT_EQ(QVTradeData::manager()->productDataWithCode("AG"), nullptr);
    leaveTabs();

    // A host off the allow-list is refused with a clear message; nothing is sent.
    pressOutlet("exchangeBtn");
    entry->didSelectRow(*list, { 0, 2 });
    login("two", "pw2");
    Alert alert = nextAlert();
    EXPECT_EQ(alert.message, "交易服务器 evil.test 不在允许的列表中");
    EXPECT_EQ(second.calls("login").size(), 1u);
    // The second server is a local and is gone before TearDown runs, so the screen is taken down
    // while it still exists.
    entry->destroy();
}

TEST_F(QVTradeMainViewTest, AHundredVisitsLeaveNothingBehind)
{
    navigation->popToRootViewController(false);
    settle();
    // The baseline is taken with the entry screen popped, so each visit has to remove the
    // observers it adds.
    std::size_t observers = ns::NotificationCenter::defaultCenter().observerCount();
    for (int visit = 0; visit < 100; ++visit) {
        enter();
        loginToTabs();
        // An assertion failing inside loginToTabs ends that helper alone. Without this check the
        // loop would go on through the remaining visits, waiting in vain in each.
        if (HasFatalFailure())
            return;
        leaveTabs();
        navigation->popViewController(false);
        settle();
    }
    EXPECT_TRUE(waitFor([&] { return count("logout") == 100; })) << count("logout") << " logouts";
    EXPECT_EQ(count("login"), 100u);
    expectSessionEnded();
    EXPECT_EQ(ns::NotificationCenter::defaultCenter().observerCount(), observers);
    // One-shot timers get ten seconds to run out; a negative fire time then means that no timer is
    // pending.
    ns::RunLoop::main().advance(10);
    EXPECT_LT(ns::RunLoop::main().nextTimerFireTime(), 0) << "a timer is left";
}

}  // namespace
