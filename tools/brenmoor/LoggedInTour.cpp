/*
 * Walks the application as a person with an account would, by finding buttons, labels and outlets
 * on the visible screen and tapping or typing into them through the ScreenTour it is given. The
 * steps run in a fixed order and share the tour's current screen and m_loggedIn, which logIn sets
 * and logOut clears. A step that finds its way blocked records a skip or a fail and normally lets
 * the walk go on; a false handed on from one of the tour's own calls ends it. The helpers at the
 * end find a shown view, act on it and wait on the main run loop.
 */
#include "LoggedInTour.h"

#include "ScreenTour.h"

#include "AFLib/AFMarketNetData.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "shell/AccountSession.h"
#include "shell/AppServices.h"
#include "shell/PriceWarningService.h"
#include "ui/ModalAlertView.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

namespace uitest = ui::testing;

// Shot names by tab position, in the order of the trading client's tab bar. openAndClosePosition
// picks tabs by bare number (0 products, 2 holdings, 4 history), so a change of order here has to
// be matched there.
const std::vector<std::string> kTradeTabs { "trade-products", "trade-quotes", "trade-holdings", "trade-orders",
    "trade-history" };

// Where the community games are reached.
constexpr const char* kMeTabWay = "tab 我 → ";

// The K-line game's round: 60 bars, one every 2 s, on a loaded machine.
constexpr double kGameRoundSeconds = 300;

// What a loaded machine may take long over (a price to move, a series to
// come, a check to run): a bound, not a pace.
constexpr double kLongWaitSeconds = 120;

// The price warning's market: it trades round the clock, so its prices
// move at any hour (the list's first market rests two hours a day).
constexpr const char* kAllDayMarket = "WGJS";

// The booking the tour types into the 开户 tab's form.
constexpr const char* kBookingName = "张三";
// Digits only: typeIntoWebField compares the field's text with this string exactly, so a number
// the page regroups while it is typed would end the step in a fail.
constexpr const char* kBookingPhone = "13800000000";

}  // namespace

LoggedInTour::LoggedInTour(ScreenTour& tour)
    : m_tour(tour)
{
}

// logIn has to come first, because registeredForUsers and binaryOption read the m_loggedIn it
// sets, and logOut last, because it ends the session the others use. A step that had to skip a
// shot still returns true.
bool LoggedInTour::run(ns::ErrorOut error)
{
    // Pointers to member functions that share one signature, ErrorOut in and bool out: a new step
    // joins the walk by its place in this list.
    for (auto step : { &LoggedInTour::logIn, &LoggedInTour::registeredForUsers, &LoggedInTour::liveCallPages,
             &LoggedInTour::bookingForm, &LoggedInTour::priceWarning, &LoggedInTour::trade, &LoggedInTour::binaryOption,
             &LoggedInTour::kLineGame, &LoggedInTour::vote, &LoggedInTour::share, &LoggedInTour::logOut }) {
        // What a step left showing (a service's message) would take the
        // next step's taps.
        dismissAlerts();
        // The first false ends the walk at once, logOut included, so a login made earlier can
        // outlast it in this home; logIn's check for an existing user picks that up on the next
        // walk.
        if (!(this->*step)(error))
            return false;
    }
    // Says that the walk reached its end, not that each screen was shot: what was skipped or
    // failed is recorded with the tour.
    return true;
}

// ---- Steps ------------------------------------------------------------------

bool LoggedInTour::logIn(ns::ErrorOut error)
{
    const std::string wayIn = "tab 我 → 登录";
    auto& settings = ns::Configuration::shared();
    // Read up front but tested only after the check for an existing user, because a home that is
    // still logged in needs no account in the settings.
    std::string mobile = settings.string(std::string(kAccountKey) + ".mobile");
    std::string password = settings.string(std::string(kAccountKey) + ".password");
    m_tour.backToRoot();
    auto tab = m_tour.tabTitled("我");
    m_tour.beginLoad();
    if (!tab || !m_tour.selectTab(*tab)) {
        m_tour.skip("login", wayIn, "no tab titled \"我\"");
        return true;
    }
    if (AccountSession::isProductSiteUser()) {
        // Still logged in from a window run with this home.
        m_loggedIn = true;
        // The same shot name as after a fresh login, so the logged-in tab is found under one name
        // either way. The shot "login" is not made on this path.
        return m_tour.shoot("me-tab-logged-in", "tab 我, logged in (earlier, with this home)", {}, error);
    }
    // m_loggedIn is left as it was, and the steps that need a user then record their own skips;
    // the rest of the walk works without one.
    if (mobile.empty() || password.empty()) {
        m_tour.skip("login", wayIn, "the settings name no simulator account");
        return true;
    }
    // The tab's own load has to end before the tap on 登录 starts the next one.
    ScreenTour::waitForLoad(m_tour.timeout());
    m_tour.beginLoad();
    if (!m_tour.opensScreen([&] { return m_tour.tapText({ "登录" }); })) {
        m_tour.skip("login", wayIn, "tab 我 shows no 登录");
        return true;
    }
    // Kept for comparison: after the button is tapped, another visible controller is the sign that
    // the login screen closed.
    auto login = m_tour.visible();
    // Evaluated left to right, so the password is typed only once the mobile field has taken its
    // text. type replaces what the screen filled in by itself.
    if (!type("mobileTF", mobile) || !type("passwordTF", password)) {
        m_tour.skip("login", wayIn, "the login screen has no mobile and password fields");
        return true;
    }
    if (!m_tour.shoot("login", wayIn + " (filled in)", {}, error))
        return false;
    auto button = shownOutlet("loginBut");
    m_tour.beginLoad();
    if (!button || !uitest::tap(*button)) {
        m_tour.skip("me-tab-logged-in", wayIn, "the login screen has no 登录 button");
        return true;
    }
    // Ends on whichever comes first, the screen closing or an alert. The result is not read: if
    // the time runs out with neither, the session check below decides.
    waitUntil([&] { return m_tour.visible() != login || alert(); });
    // A login the server refuses, or that does not hold, a person sees fail.
    if (auto refused = alert()) {
        // fail is called while the alert is still up and the alert is closed afterwards; the
        // result is held in walked so that closing the alert comes between.
        bool walked = m_tour.fail("me-tab-logged-in", wayIn, "the login was refused: " + refused->message(), error);
        dismissAlerts();
        return walked;
    }
    // The session decides, not the closing of the screen: a login screen can go away without a
    // user being logged in.
    m_loggedIn = AccountSession::isProductSiteUser();
    if (!m_loggedIn)
        return m_tour.fail("me-tab-logged-in", wayIn, "the login did not end logged in", error);
    return m_tour.shoot("me-tab-logged-in", wayIn + " → back, logged in", {}, error);
}

// With a user, the tour itself walks these screens. Without one, each is named as skipped, so the
// record still accounts for it and the walk goes on.
bool LoggedInTour::registeredForUsers(ns::ErrorOut error)
{
    if (m_loggedIn)
        return m_tour.tourRegisteredForUsers(error);
    for (const std::string& name : m_tour.registeredForUsers())
        m_tour.skip(name, "--screen " + name + ", logged in", "not logged in");
    return true;
}

// A warning a unit of the price either side of the last, set in the editor
// of a quote: the market crosses one of them before long, the checker
// fires it, and the fired warnings' list shows it.
bool LoggedInTour::priceWarning(ns::ErrorOut error)
{
    // The name the market data gives for the code, or the code WGJS itself where it gives none.
    // openWarningEditor derives the button title it taps in the same way.
    const std::string wayIn = "tab 行情 → " + AFMarketNetData::nameWithExcode(kAllDayMarket).value_or(kAllDayMarket)
        + " → a quote → 预警";
    // openWarningEditor returns an empty string when the editor is open and otherwise the reason
    // it is not, which goes into the skip as it stands.
    if (std::string missing = openWarningEditor(); !missing.empty()) {
        m_tour.skip("price-warning-editor", wayIn, missing);
        return true;
    }
    // A missing outlet, or one that is not a label, gives an empty price, so the number test below
    // covers that case too.
    auto lastLabel = std::dynamic_pointer_cast<ui::Label>(shownOutlet("LastLabel"));
    std::string price = lastLabel ? lastLabel->text() : "";
    // Written as a negated "greater than", so that a value that is not a number is refused along
    // with zero and negative ones.
    if (!(ns::doubleValue(price) > 0)) {
        m_tour.skip("price-warning-editor", wayIn, "the editor shows no price (\"" + price + "\")");
        return true;
    }
    const double last = ns::doubleValue(price);
    std::size_t point = price.find('.');
    // Takes the unit from the way the price is written. "1234.56" has 7 characters with the point
    // at index 4, so 7 - 4 - 1 = 2 decimals and a unit of 0.01; "1234" has no point, so 0 decimals
    // and a unit of 1.
    int decimals = point == std::string::npos ? 0 : int(price.size() - point - 1);
    double unit = std::pow(10.0, -decimals);
    // The levels are typed with as many decimals as the price shows: from 1234.56 come "1234.57"
    // and "1234.55", with no rounding tail of the addition.
    const std::string pattern = "%." + std::to_string(decimals) + "f";
    auto fixed = [&](double value) { return ns::format(pattern, value); };
    for (auto [check, field, value] : { std::tuple { "UpToButton", "UpToDatatextFild", last + unit },
             std::tuple { "DownToButton", "DownToTextfield", last - unit } }) {
        // A condition kept from an earlier warning is on already (tag 1).
        auto button = shownOutlet(check);
        // The tests act as they are evaluated: the condition is switched on, then its level is
        // typed, and the first that fails names what is missing. A button whose tag is already 1
        // is not tapped; an empty string means both were done.
        std::string missing = !button                       ? "no " + std::string(check)
            : !(button->tag() == 1 || uitest::tap(*button)) ? std::string(check) + " cannot be tapped"
            : !type(field, fixed(value))                    ? "no typing into " + std::string(field)
                                                            : "";
        if (!missing.empty()) {
            m_tour.skip("price-warning-editor", wayIn, "the editor has " + missing);
            return true;
        }
    }
    if (!m_tour.shoot("price-warning-editor", wayIn + " (涨到, 跌到 a unit off)", {}, error))
        return false;
    // Kept to see the editor close, which is taken as the sign that the warning was saved.
    auto editor = m_tour.visible();
    // The first entry of the stored messages as text, or an empty string when there are none. A
    // fired warning is noticed by this text changing.
    auto newest = [] {
        ns::Value messages = ns::UserDefaults::standard().arrayForKey("price_message");
        return messages.empty() ? std::string() : messages.front().dump();
    };
    // Read before 确定 is tapped, because a warning may fire as soon as it is saved; read later, its
    // message would count as an old one and fired would not hold.
    const std::string before = newest();
    if (!tapButton("确定") || !waitUntil([&] { return m_tour.visible() != editor; })) {
        bool walked = m_tour.fail("price-warnings-fired", wayIn + " → 确定", "the warning was not saved", error);
        dismissAlerts();
        return walked;
    }
    // The quote's screen shows the price move: once it reaches a level, the
    // checker's next look fires that warning (the newest message). That look
    // is asked for at once rather than waited for (one every 20 s).
    auto fired = [&] { return newest() != before; };
    const std::string listWay = wayIn + " → 确定; then 首页 → second page → 价格预警";
    // A missing label reads as 0, which "now > 0" keeps from passing as a huge move. The factor
    // 0.999 allows for floating point: 1234.57 - 1234.56 can come out a hair under 0.01, and with
    // this unit 0.00999 is already enough.
    auto reached = [&] {
        auto label = std::dynamic_pointer_cast<ui::Label>(shownOutlet("codeLastLab"));
        double now = label ? ns::doubleValue(label->text()) : 0;
        return now > 0 && std::abs(now - last) >= unit * 0.999;
    };
    // A market that stands still says nothing about the application, so this is a skip. Once the
    // price has moved, a warning that does not fire is a fail.
    if (!waitUntil(reached, kLongWaitSeconds)) {
        m_tour.skip("price-warnings-fired", listWay, "the quote's price did not reach a warning's level");
        return true;
    }
    // Without the service nothing is asked for here, and the wait below then has only the regular
    // check to count on.
    if (auto warnings = AppServices::shared().priceWarnings())
        warnings->startCheckData();
    if (!waitUntil(fired, kLongWaitSeconds))
        return m_tour.fail("price-warnings-fired", listWay, "the price reached a level, but no warning fired", error);
    // The fired warning's alert comes with its notification; the list is
    // drawn without it.
    waitUntil([&] { return alert() != nullptr; }, 2);
    // Called whether or not the alert came within the two seconds: with nothing showing it returns
    // at once.
    dismissAlerts();
    m_tour.backToRoot();
    m_tour.beginLoad();
    if (!ScreenTour::openRegisteredScreen("M1004Message")) {
        m_tour.skip("price-warnings-fired", listWay, "no list of fired warnings");
        return true;
    }
    if (!m_tour.shoot("price-warnings-fired", listWay, {}, error))
        return false;
    // The other condition is still on: it would fire over a later screen
    // when the market crosses it. The editor's 删除所有预警 turns it off.
    m_tour.backToRoot();
    // Goes the whole way to the editor again, since backToRoot left it. Each part runs only if the
    // one before it worked, and the outcome is not judged, because both shots of this step are
    // already made.
    if (openWarningEditor().empty() && tapButton("删除所有预警") && waitUntil([&] { return alert() != nullptr; }))
        answerAlert({ "确认" });
    return true;
}

// Goes from the quote list through the market to its first quote and on to the 预警 editor. Returns
// an empty string with the editor in front, otherwise what was missing. priceWarning uses it
// twice, to set the two conditions and to delete them.
std::string LoggedInTour::openWarningEditor()
{
    std::string market = AFMarketNetData::nameWithExcode(kAllDayMarket).value_or(kAllDayMarket);
    if (!m_tour.showQuoteList())
        return "no quote list";
    if (!tapButton(market))
        return "the quote list has no " + market;
    // The condition is a table that has rows, because the next thing needed is a row to tap.
    ScreenTour::waitForLoad([this] { return m_tour.shownTableWithRows() != nullptr; }, m_tour.timeout());
    // Asked for again after the wait, which may have run out: the table can be null here, and
    // cells is then empty and ends the method with a reason.
    auto table = m_tour.shownTableWithRows();
    // Its rows are made when it is laid out, as a display would before the
    // finger comes.
    if (table)
        table->layoutIfNeeded();
    auto cells = table ? table->visibleCells() : std::vector<std::shared_ptr<ui::TableViewCell>> {};
    if (cells.empty() || !m_tour.opensScreen([&] { return m_tour.tapShownPart(*cells.front()); }))
        return "no quote to open";
    // The quote's own load ends first, so that the beginLoad below stands for the editor alone.
    ScreenTour::waitForLoad(m_tour.timeout());
    m_tour.beginLoad();
    if (!m_tour.opensScreen([&] { return tapButton("预警"); }))
        return "the quote has no 预警 button";
    // Until the editor has slid in, a finger lands on the quote under it.
    ScreenTour::waitForLoad(m_tour.timeout());
    return "";
}

// Opens the trading client, logs in to its demo account, shoots its tabs and leaves them in front
// for openAndClosePosition. The account comes from settings of its own, and m_loggedIn is not
// asked: the community login plays no part here.
bool LoggedInTour::trade(ns::ErrorOut error)
{
    auto& settings = ns::Configuration::shared();
    std::string user = settings.string(std::string(kTradeAccountKey) + ".user");
    std::string password = settings.string(std::string(kTradeAccountKey) + ".password");
    std::string wayIn = "--screen MainView → 外汇交易";
    m_tour.backToRoot();
    // The comma expression calls beginLoad between the end of MainView's load and the tap, and
    // only if MainView opened; its value is that of opensScreen.
    bool opened = ScreenTour::openRegisteredScreen("MainView") && ScreenTour::waitForLoad(m_tour.timeout())
        && (m_tour.beginLoad(), m_tour.opensScreen([&] { return m_tour.tapText({ "外汇交易" }); }));
    if (!opened) {
        // The first way may have stopped with MainView already open, so the second starts from the
        // root. wayIn changes with it, so that the record names the way really taken.
        m_tour.backToRoot();
        m_tour.beginLoad();
        wayIn = "--screen QVTradeMainView";
        if (!ScreenTour::openRegisteredScreen("QVTradeMainView")) {
            m_tour.skip("trade-login", wayIn, "the trading client's screens cannot be made here");
            return true;
        }
    }
    if (!m_tour.shoot("trade-login", wayIn, {}, error))
        return false;
    // Tested only after the login screen was shot, so that shot exists without an account as well.
    if (user.empty() || password.empty()) {
        m_tour.skip("trade-products", wayIn, "the settings name no demo trading account");
        return true;
    }
    // The login screen, kept to tell below that the login led to another one.
    auto door = m_tour.visible();
    // The order counts: 模拟账户 is tapped before the two fields are looked for, and type accepts only
    // outlets that are shown.
    if (!m_tour.tapText({ "模拟账户" }) || !type("user", user) || !type("password", password)) {
        m_tour.skip("trade-products", wayIn, "the trading login has no demo account form");
        return true;
    }
    wayIn += " → 模拟账户 → 登录";
    m_tour.beginLoad();
    if (!m_tour.tapText({ "登录" })) {
        m_tour.skip("trade-products", wayIn, "the trading login has no 登录 button");
        return true;
    }
    // As in logIn, either another screen or an alert ends the wait.
    waitUntil([&] { return m_tour.visible() != door || alert(); });
    if (auto refused = alert()) {
        bool walked =
            m_tour.fail("trade-products", wayIn, "the trading login was refused: " + refused->message(), error);
        dismissAlerts();
        return walked;
    }
    auto* tabs = m_tour.visible() ? m_tour.visible()->tabBarController() : nullptr;
    if (!tabs) {
        m_tour.skip("trade-products", wayIn, "no trading tabs after the login");
        return true;
    }
    auto bar = tabs->tabBar();
    // Bounded by both the bar's items and the names in kTradeTabs, so neither is read past its end
    // when their numbers differ. Without a bar the loop does not run.
    for (std::size_t i = 0; bar && i < bar->items().size() && i < kTradeTabs.size(); ++i) {
        // The first tab's load began with the tap on 登录, for which beginLoad was already called.
        if (i > 0)
            m_tour.beginLoad();
        tabs->setSelectedIndex(i);
        std::string tabWay = wayIn + " → tab " + bar->items()[i].title;
        // Loaded once idle: a tab may have no rows (no pending order).
        if (!m_tour.shoot(kTradeTabs[i], tabWay, {}, error))
            return false;
    }
    return openAndClosePosition(wayIn, error);
}

// Opens a position from the products tab, closes one from the holdings tab and ends on the
// history. Each part builds on the one before, so a missing ticket or button is recorded once and
// the parts after it are left out.
bool LoggedInTour::openAndClosePosition(const std::string& tabsWay, ns::ErrorOut error)
{
    auto* tabs = m_tour.visible() ? m_tour.visible()->tabBarController() : nullptr;
    if (!tabs)
        return true;
    // Open: the products tab's first 买入.
    tabs->setSelectedIndex(0);
    // Selecting the tab may load its products anew, and the 买入 buttons are looked for only after
    // that.
    ScreenTour::waitForLoad(m_tour.timeout());
    std::string wayIn = tabsWay + " → tab 1 → 买入";
    m_tour.beginLoad();
    if (!m_tour.opensScreen([&] { return tapButton("买入"); })) {
        m_tour.skip("trade-open-ticket", wayIn, "the products tab has no 买入 button");
        return true;
    }
    if (!m_tour.shoot("trade-open-ticket", wayIn, {}, error))
        return false;
    // The ticket goes, and the holdings tab shows the new position.
    if (!sendTicket("trade-opened", wayIn, error))
        return false;

    // Close: the holdings tab's first 交易, 市价平仓.
    m_tour.beginLoad();
    // setSelectedIndex counts from 0 while the ways in the record count from 1: index 2 here is
    // "tab 3" there, and index 4 below is "tab 5".
    tabs->setSelectedIndex(2);
    wayIn = tabsWay + " → tab 3 → 交易 → 市价平仓";
    if (!m_tour.shoot("trade-holdings-after-open", tabsWay + " → tab 3", {}, error))
        return false;
    if (!m_tour.tapText({ "交易" }) || !waitUntil([&] { return alert() != nullptr; })) {
        m_tour.skip("trade-close-ticket", wayIn, "no position to close");
        return true;
    }
    // Taken while the position's sheet is up: the closing ticket is a screen of its own, so a
    // visible controller other than this one shows that it came.
    auto holdings = m_tour.visible();
    m_tour.beginLoad();
    if (!answerAlert({ "市价平仓" }) || !waitUntil([&] { return m_tour.visible() != holdings; })) {
        m_tour.skip("trade-close-ticket", wayIn, "the position's sheet has no 市价平仓");
        dismissAlerts();
        return true;
    }
    if (!m_tour.shoot("trade-close-ticket", wayIn, {}, error))
        return false;
    if (!sendTicket("trade-closed", wayIn, error))
        return false;
    tabs->setSelectedIndex(4);
    ScreenTour::waitForLoad(m_tour.timeout());
    m_tour.beginLoad();
    // The result is not checked: where there is no 刷新 to tap, the shot shows the history as the
    // tab loaded it.
    tapButton("刷新");
    return m_tour.shoot("trade-history-after-close", tabsWay + " → tab 5 → 刷新", {}, error);
}

// Shared by the opening and the closing ticket: sends it, answers the confirmation if one comes,
// shoots the server's answer under the given name and waits for the ticket to go. A missing 确定 is
// a skip that returns true, so the caller goes on to its next part.
bool LoggedInTour::sendTicket(const std::string& screen, const std::string& wayIn, ns::ErrorOut error)
{
    auto ticket = m_tour.visible();
    m_tour.beginLoad();
    if (!m_tour.tapText({ "确定" })) {
        m_tour.skip(screen, wayIn, "the ticket has no 确定 button");
        return true;
    }
    // A confirmation first, then the server's answer, drawn over the ticket.
    waitUntil([&] { return alert() || m_tour.visible() != ticket; });
    // The number of buttons tells a question from a message: an alert with a single button is
    // already the server's answer and has to stay up for the shot.
    if (alert() && alert()->numberOfButtons() > 1)
        answerAlert({ "确定", "是" });
    // If no answer comes, the wait runs out and the shot is taken all the same, showing what a
    // person would be left with.
    waitUntil([&] { return alert() != nullptr; });
    if (!m_tour.shoot(screen, wayIn + " → 确定", {}, error))
        return false;
    dismissAlerts();
    // The caller selects another tab next, so the ticket should be gone and its requests done.
    // Running out of time is not reported here.
    waitUntil([&] { return m_tour.visible() != ticket && ns::InFlight::mainLoopIdle(); });
    return true;
}

// Shoots the game with or without a user; the bet and the positions after it need one. The bet is
// always 看涨, on an expiry picked from the list where the screen has that field.
bool LoggedInTour::binaryOption(ns::ErrorOut error)
{
    const std::string wayIn = kMeTabWay + std::string("二元期权");
    bool opened = false;
    if (!shootFromMeTab("二元期权", "binary-option", opened, error))
        return false;
    if (!opened)
        return true;
    if (!m_loggedIn) {
        m_tour.skip("binary-option-bet", wayIn, "not logged in");
        return true;
    }
    // The furthest expiry of the list: the service takes no bet on one
    // that is too near.
    if (auto expiry = shownOutlet("expirationTime")) {
        // The finger lands on the field: the button over it opens the list.
        uitest::tap(*m_tour.window(), expiry->convertPointToWindow(expiry->bounds().mid()));
        auto list = std::dynamic_pointer_cast<ui::TableView>(shownOutlet("expirationTimeTableView"));
        // Its rows are made when it is laid out, as a display would before
        // the finger comes.
        if (list)
            list->layoutIfNeeded();
        auto cells = list ? list->visibleCells() : std::vector<std::shared_ptr<ui::TableViewCell>> {};
        if (cells.empty() || !m_tour.tapShownPart(*cells.back())) {
            m_tour.skip("binary-option-bet", wayIn, "the expiry list shows no time to pick");
            return true;
        }
    }
    m_tour.beginLoad();
    if (!m_tour.tapText({ "看涨" })) {
        m_tour.skip("binary-option-bet", wayIn, "the game has no 看涨 button");
        return true;
    }
    // "下单成功" on the screen, or the service's answer in an alert.
    waitUntil([&] {
        // Looked up afresh on each pass and tested for being shown, because a label with this text
        // may stand hidden in the view.
        auto done = uitest::findByText(m_tour.visibleView(), "下单成功");
        return alert() || (done && ScreenTour::isShown(*done));
    });
    if (!m_tour.shoot("binary-option-bet", wayIn + " → 看涨", {}, error))
        return false;
    // Only after the shot, since the service's answer may be in the alert; it has to go before the
    // next tap.
    dismissAlerts();
    m_tour.beginLoad();
    if (!m_tour.opensScreen([&] { return tapInWindow({ "我的持仓" }); })) {
        m_tour.skip("binary-option-positions", wayIn + " → 我的持仓", "no way to the positions");
        return true;
    }
    return m_tour.shoot("binary-option-positions", wayIn + " → 我的持仓", {}, error);
}

// Goes from the game's home to a running round with a position bought, and on to the round's end
// and its share only when the tour's options ask for it. The game's view is kept in a local, and
// the searches for its texts and outlets stay inside that view.
bool LoggedInTour::kLineGame(ns::ErrorOut error)
{
    std::string wayIn = kMeTabWay + std::string("K线游戏");
    bool opened = false;
    if (!shootFromMeTab("K线游戏", "kline-game-home", opened, error))
        return false;
    if (!opened)
        return true;
    wayIn += " → 开始游戏";
    m_tour.beginLoad();
    if (!m_tour.opensScreen([&] { return m_tour.tapText({ "开始游戏" }); })) {
        m_tour.skip("kline-game", wayIn, "the game's home has no 开始游戏");
        return true;
    }
    if (!m_tour.shoot("kline-game", wayIn, {}, error))
        return false;
    // The introduction on the first plays; the round starts (做多 shows)
    // once the series has come, or the game says why it cannot.
    auto game = m_tour.visibleView();
    // Empty unless the panel is really shown: the label's text counts for nothing while its panel
    // is hidden.
    auto message = [&] {
        auto panel = uitest::findByOutlet(game, "alertMsgUIView");
        auto label = std::dynamic_pointer_cast<ui::Label>(uitest::findByOutlet(game, "alertMsgLab"));
        return panel && ScreenTour::isShown(*panel) && label ? label->text() : std::string();
    };
    // This condition also acts: on each pass it taps 开始游戏 if that shows in the game's view, which
    // clears the introduction whenever it turns up. The tap's result is ignored, as the button is
    // often not there.
    auto started = [&] {
        tapInWindow({ "开始游戏" }, game);
        return buttonShows("做多") || !message().empty();
    };
    bool ready = waitUntil(started, kLongWaitSeconds);
    m_tour.beginLoad();
    // A message from the game ends the wait too, so ready can be true without a round. The tap on
    // 做多 is then the test, and the skip quotes the message.
    if (!ready || !tapInWindow({ "做多" }, game)) {
        m_tour.skip("kline-game-playing", wayIn,
            message().empty() ? "the round did not start (no 做多)" : "the game says: " + message());
        return true;
    }
    // The text 全仓做多 on the screen is the proof that the tap opened a position; the tap alone is
    // not.
    auto holding = [&] {
        auto position = uitest::findByText(game, "全仓做多");
        return position && ScreenTour::isShown(*position);
    };
    if (!waitUntil(holding, kLongWaitSeconds)) {
        m_tour.skip("kline-game-playing", wayIn + " → 做多", "做多 opened no position");
        return true;
    }
    if (!m_tour.shoot("kline-game-playing", wayIn + " → 做多", {}, error))
        return false;
    // The round's end and its share are the full tour's only.
    if (!m_tour.options().gameRound)
        return true;
    // Not checked: what the walk waits for next is the score at the round's end, whatever became
    // of this tap.
    tapInWindow({ "平仓" }, game);
    auto result = [&] {
        auto score = uitest::findByOutlet(game, "endInfoScore");
        return score && ScreenTour::isShown(*score);
    };
    wayIn += " → 做多 → 平仓 → the 60th bar";
    // At one bar every 2 s, 60 bars take 120 s; the limit of 300 s leaves 180 s for a slow
    // machine.
    if (!waitUntil(result, kGameRoundSeconds)) {
        m_tour.skip("kline-game-result", wayIn, "the round did not end");
        return true;
    }
    // The result comes with the round's last bar, not with a tap.
    m_tour.beginLoad();
    if (!m_tour.shoot("kline-game-result", wayIn, {}, error))
        return false;
    return kLineGameShare(wayIn + " → 分享", error);
}

// Opens the panel of peers from the round's result, shares with the first one that can be tapped
// and waits for the link. A missing panel, an untappable peer and a link that was not made are
// skips, not fails.
bool LoggedInTour::kLineGameShare(const std::string& wayIn, ns::ErrorOut error)
{
    auto game = m_tour.visibleView();
    const std::vector<std::string> peers { "觅聊好友", "朋友圈", "微博" };
    // Searches the whole window, as the panel need not lie inside the game's view. The layout on
    // each pass gives newly added views their places before isShown judges them.
    auto peerShows = [&] {
        m_tour.window()->layoutIfNeeded();
        for (const auto& peer : peers)
            if (auto caption = uitest::findByText(m_tour.window(), peer); caption && ScreenTour::isShown(*caption))
                return true;
        return false;
    };
    m_tour.beginLoad();
    if (!tapInWindow({ "分享" }, game) || !waitUntil(peerShows)) {
        m_tour.skip("kline-game-share", wayIn, "the result's 分享 shows no peer to share with");
        return true;
    }
    if (!m_tour.shoot("kline-game-share-panel", wayIn, {}, error))
        return false;
    m_tour.beginLoad();
    // The search itself taps: tapCaption returns true for the first peer whose icon takes the
    // finger, and the search stops there, so only one peer is shared with. The end iterator means
    // that none could be tapped.
    auto peer = std::find_if(peers.begin(), peers.end(), [&](const std::string& p) { return tapCaption(p); });
    // The picture is uploaded and its link made; a failure shows the
    // game's message.
    waitUntil([&] { return !ScreenTour::isBusy(); }, kLongWaitSeconds);
    auto failure = uitest::findByText(game, "分享链接生成失败, 请稍后再试!");
    if (peer == peers.end() || (failure && ScreenTour::isShown(*failure))) {
        m_tour.skip("kline-game-share", wayIn,
            peer == peers.end() ? "no peer could be tapped" : "the link was not made: 分享链接生成失败");
        return true;
    }
    // peer can be dereferenced here because the branch above has returned for the end iterator.
    return m_tour.shoot("kline-game-share", wayIn + " → " + *peer, {}, error);
}

// Two ways lead to the same web page. One that cannot be walked is recorded and the loop goes on
// with the other, and the step ends at the root.
bool LoggedInTour::liveCallPages(ns::ErrorOut error)
{
    struct Road {
        const char* screen;
        const char* wayIn;
        int tab;  // the list's (1) or the home grid's (0)
        const char* button;
    };
    for (const Road& road : { Road { "quote-list-live-calls", "tab 行情 → 开户", -1, "开户" },
             Road { "home-live-calls", "首页 → 喊单直播", 0, "喊单直播" } }) {
        // In the comma expression backToRoot runs first, and the result of selectTab alone says
        // whether the tab is shown.
        bool shown = road.tab < 0 ? m_tour.showQuoteList() : (m_tour.backToRoot(), m_tour.selectTab(0));
        ScreenTour::waitForLoad(m_tour.timeout());
        m_tour.beginLoad();
        if (!shown || !m_tour.opensScreen([&] { return tapButton(road.button); })) {
            m_tour.skip(road.screen, road.wayIn, std::string("no ") + road.button + " to tap");
            continue;
        }
        // Asked before the shot, because a screen can open with its page empty or wrong, and a
        // picture of that would pass for a good one.
        if (std::string wrong = webPageShows("喊单直播"); !wrong.empty()) {
            m_tour.skip(road.screen, road.wayIn, wrong);
            continue;
        }
        if (!m_tour.shoot(road.screen, road.wayIn, {}, error))
            return false;
    }
    m_tour.backToRoot();
    return true;
}

// Returns an empty string when both the page's own title and a label of the screen around it equal
// the given title, otherwise what was found instead. It waits for the page itself, so callers need
// not.
std::string LoggedInTour::webPageShows(const std::string& title)
{
    // The address is tested as well, because a web view that has not begun to load is not loading
    // either.
    auto loaded = [this] {
        auto web = shownWebView();
        return web && !web->isLoading() && !web->url().empty();
    };
    if (!waitUntil(loaded, kLongWaitSeconds))
        return "no web page loaded";
    auto web = shownWebView();
    if (!web->page() || web->pageTitle() != title)
        return "the page shows \"" + web->pageTitle() + "\": " + web->pageText().substr(0, 80);
    // The page's title was settled above; this looks for a native label among the screen's views.
    auto label = uitest::findByText(m_tour.visibleView(), title);
    if (!label || !ScreenTour::isShown(*label))
        return "the screen's title is not " + title;
    return "";
}

// The 开户 tab's booking form, typed into as a person would (a tap on each
// field, then the keys) and sent with Return.
bool LoggedInTour::bookingForm(ns::ErrorOut error)
{
    const std::string wayIn = "tab 开户 → 姓名, 手机 typed";
    m_tour.backToRoot();
    auto tab = m_tour.tabTitled("开户");
    if (!tab || !m_tour.selectTab(*tab)) {
        m_tour.skip("kaihu-booking-typed", wayIn, "no tab titled \"开户\"");
        return true;
    }
    // The field "name" has to be on the page, so the wait is for the form and not just for any
    // page that has finished loading.
    auto formShows = [this] {
        auto web = shownWebView();
        return web && !web->isLoading() && web->textFieldFrame("name");
    };
    // From here on a person would see each step go wrong.
    if (!waitUntil(formShows, kLongWaitSeconds))
        return m_tour.fail("kaihu-booking-typed", wayIn, "the tab shows no booking form", error);
    m_tour.beginLoad();
    // The phone is typed only if the name went in, so wrong holds the first thing that failed.
    std::string wrong = typeIntoWebField("name", kBookingName);
    if (wrong.empty())
        wrong = typeIntoWebField("phone", kBookingPhone);
    if (!wrong.empty())
        return m_tour.fail("kaihu-booking-typed", wayIn, wrong, error);
    if (!m_tour.shoot("kaihu-booking-typed", wayIn, {}, error))
        return false;
    auto web = shownWebView();
    m_tour.beginLoad();
    // Goes to the web view with the phone field as the last one typed into; no submit button is
    // looked for.
    uitest::type(web, "\n");
    // The form's own page is also a loaded one, so the address has to show the submit page before
    // this counts as an answer. The web view is asked for on each pass, not held.
    auto answered = [&] {
        auto page = shownWebView();
        return page && !page->isLoading() && page->url().find("yykh_submit") != std::string::npos;
    };
    const std::string sentWay = wayIn + " → Return";
    if (!waitUntil(answered, kLongWaitSeconds))
        return m_tour.fail("kaihu-booking-sent", sentWay, "the form was not sent", error);
    // The server's answer names whom it booked: what it got.
    const std::string answer = shownWebView()->pageText();
    // The name has to be followed by the full-width comma, as the answer greets whom it booked. An
    // answer page without that greeting is a fail, quoted up to a length of 120.
    if (answer.find(kBookingName + std::string("，")) == std::string::npos)
        return m_tour.fail(
            "kaihu-booking-sent", sentWay, "the booking was not taken: " + ns::clipped(answer, 120), error);
    return m_tour.shoot("kaihu-booking-sent", sentWay, {}, error);
}

// The 我 tab's 退出登录, then 账号: with nobody logged in, the login.
bool LoggedInTour::logOut(ns::ErrorOut error)
{
    const std::string wayIn = "tab 我 → 退出登录 → 确定";
    m_tour.backToRoot();
    auto tab = m_tour.tabTitled("我");
    if (!tab || !m_tour.selectTab(*tab)) {
        m_tour.skip("me-tab-logged-out", wayIn, "no tab titled \"我\"");
        return true;
    }
    ScreenTour::waitForLoad(m_tour.timeout());
    // The button sits in the list's footer, below the rows.
    for (auto& table : uitest::findAllOfClass<ui::TableView>(m_tour.visibleView()))
        if (ScreenTour::isShown(*table)) {
            // The same scroll to the list's end as in openFromMeTab, done for the shown tables
            // only.
            table->setContentOffset({ 0, std::max(0.0, table->contentSize().height - table->bounds().size.height) });
            table->layoutIfNeeded();
        }
    m_tour.beginLoad();
    // Three things in order: the button is tapped, the question appears, 确定 is clicked. Whichever
    // does not happen ends the step as a skip, with the user still logged in.
    if (!tapButton("退出登录") || !waitUntil([&] { return alert() != nullptr; }) || !answerAlert({ "确定" })) {
        m_tour.skip("me-tab-logged-out", wayIn, "the 我 tab has no 退出登录 to confirm");
        return true;
    }
    // Both have to be false: a logout that ends only one of the two states is a fail.
    if (AccountSession::isLoggedIn() || AccountSession::isProductSiteUser())
        return m_tour.fail("me-tab-logged-out", wayIn, "the logout left the user logged in", error);
    // Cleared only once the session confirms it, so that after a failed logout the flag still
    // tells the truth.
    m_loggedIn = false;
    if (!m_tour.shoot("me-tab-logged-out", wayIn, {}, error))
        return false;
    const std::string accountWay = wayIn + " → 账号";
    if (!openFromMeTab("账号")) {
        m_tour.skip("account-after-logout", accountWay, "the 我 tab has no row 账号 that opens a screen");
        return true;
    }
    // mobileTF is the field logIn types into, so finding it shown identifies the login screen.
    if (!shownOutlet("mobileTF"))
        return m_tour.fail("account-after-logout", accountWay, "账号 did not open the login", error);
    return m_tour.shoot("account-after-logout", accountWay + " (the login)", {}, error);
}

// Casts the vote 看涨, types a comment and sends it, then shoots the results. It does not ask
// m_loggedIn: the screen is tried as it comes, and a vote that cannot be cast is a skip.
bool LoggedInTour::vote(ns::ErrorOut error)
{
    const std::string wayIn = kMeTabWay + std::string("美元指数预测");
    bool opened = false;
    if (!shootFromMeTab("美元指数预测", "dollar-vote", opened, error))
        return false;
    if (!opened)
        return true;
    m_tour.beginLoad();
    if (!m_tour.tapText({ "看涨" })) {
        // One vote a day: the home and the simulator's run folder remember
        // this user's vote from an earlier walk, and the screen opens on
        // the results.
        bool results = uitest::findByText(m_tour.visibleView(), "预测结果") != nullptr;
        m_tour.skip("dollar-vote-results", wayIn + " → 看涨",
            results ? "no vote to cast (already voted today, in an earlier walk with this home)"
                    : "the vote screen has no 看涨 button");
        return true;
    }
    // The comment dialog, with its image buttons (submit is the first):
    // typed into and sent.
    auto dialog = [this] {
        // Searched in the whole window, where a dialog may lie outside the screen's view. A hidden
        // dialog is returned as null, the same as none.
        auto found = uitest::findByClass<ui::ModalAlertView>(m_tour.window());
        return found && ScreenTour::isShown(*found) ? found : nullptr;
    };
    // Requests still in flight have to end as well before anything is typed into the dialog.
    if (!waitUntil([&] { return dialog() != nullptr && ns::InFlight::mainLoopIdle(); })) {
        m_tour.skip("dollar-vote-comment", wayIn + " → 看涨", "no comment dialog");
        return true;
    }
    // A dialog without a text view is not an error: the comment stays empty and is sent like that.
    if (auto editor = uitest::findByClass<ui::TextView>(dialog()))
        uitest::type(editor, "看好美元");
    if (!m_tour.shoot("dollar-vote-comment", wayIn + " → 看涨", {}, error))
        return false;
    auto before = m_tour.visible();
    auto buttons = uitest::findAllOfClass<ui::Button>(dialog());
    m_tour.beginLoad();
    // Picked by tag 0, since an image button offers no title to match.
    auto submit = std::find_if(buttons.begin(), buttons.end(), [](const auto& b) { return b->tag() == 0; });
    if (submit == buttons.end() || !uitest::tap(**submit)) {
        m_tour.skip("dollar-vote-results", wayIn + " → 看涨", "the comment dialog has no submit button");
        return true;
    }
    // Not checked: whether the results screen, an alert or still the dialog is in front, the shot
    // records it.
    waitUntil([&] { return m_tour.visible() != before || alert(); });
    return m_tour.shoot("dollar-vote-results", wayIn + " → 看涨 → the comment → submit", {}, error);
}

// Opens the first article of the news list and its share panel, then goes on to mail and SMS.
// Those two are reached only after the panel was shot, so a skip on the way here leaves them out
// as well.
bool LoggedInTour::share(ns::ErrorOut error)
{
    const std::string wayIn = "首页 → 新闻 → an article → 分享";
    m_tour.backToRoot();
    m_tour.selectTab(0);
    ScreenTour::waitForLoad(m_tour.timeout());
    // The titles are alternatives for the same way in; tapText gets all four.
    if (!m_tour.opensScreen([&] { return m_tour.tapText({ "新闻", "资讯", "财经资讯", "要闻" }); })) {
        m_tour.skip("share-panel", wayIn, "no news list");
        return true;
    }
    ScreenTour::waitForLoad([this] { return m_tour.shownTableWithRows() != nullptr; }, m_tour.timeout());
    auto table = m_tour.shownTableWithRows();
    // Taken before the tap, so that the article shows as a visible controller other than the list.
    auto list = m_tour.visible();
    // Its rows are made when it is laid out, as a display would before
    // the finger comes.
    if (table)
        table->layoutIfNeeded();
    auto cells = table ? table->visibleCells() : std::vector<std::shared_ptr<ui::TableViewCell>> {};
    if (cells.empty()) {
        m_tour.skip("share-panel", wayIn, "no article in the news list");
        return true;
    }
    if (!m_tour.tapShownPart(*cells.front())) {
        m_tour.skip("share-panel", wayIn, "the first article of the list cannot be tapped");
        return true;
    }
    // The article slides in: on a busy machine that takes a while.
    if (!waitUntil([&] { return m_tour.visible() != list; })) {
        m_tour.skip("share-panel", wayIn, "tapping an article opened no screen");
        return true;
    }
    ScreenTour::waitForLoad(m_tour.timeout());
    m_tour.beginLoad();
    if (!tapButton("分享")) {
        m_tour.skip("share-panel", wayIn, "the article has no 分享 button");
        return true;
    }
    if (!m_tour.shoot("share-panel", wayIn, {}, error))
        return false;
    return shareByMailAndSms(error);
}

// The article's panel offers the installed apps only (Blipper, Mingle);
// mail and SMS are icons of the sharing client's sheet, and each opens the
// app's own composer.
bool LoggedInTour::shareByMailAndSms(ns::ErrorOut error)
{
    const std::string wayIn = "--screen CVSocialIconActionSheet → 分享";
    m_tour.backToRoot();
    if (!ScreenTour::openRegisteredScreen("CVSocialIconActionSheet")) {
        m_tour.skip("share-sheet", wayIn, "the icon sheet's screen cannot be made here");
        return true;
    }
    ScreenTour::waitForLoad(m_tour.timeout());
    // The screen each composer has to return to; being back here is the condition for opening the
    // sheet again for the next icon.
    auto sheetScreen = m_tour.visible();
    auto sheetShows = [&](const std::string& icon) {
        m_tour.window()->layoutIfNeeded();
        auto caption = uitest::findByText(m_tour.window(), icon);
        return caption && ScreenTour::isShown(*caption);
    };
    // True until the sheet has been shot. A failure before that ends the step under the name
    // "share-sheet", since SMS needs the same sheet; a failure afterwards costs only the icon it
    // concerns.
    bool first = true;
    for (const auto& [icon, screen] : { std::pair { "邮件", "share-mail" }, std::pair { "短信", "share-sms" } }) {
        const std::string iconWay = wayIn + " → " + icon;
        m_tour.beginLoad();
        // The sheet is opened anew for each icon, because a composer opened from it takes its
        // place.
        if (!tapButton("分享") || !waitUntil([&] { return sheetShows(icon); })) {
            m_tour.skip(
                first ? "share-sheet" : screen, iconWay, "the 分享 button shows no sheet with " + std::string(icon));
            if (first)
                return true;
            continue;
        }
        if (first && !m_tour.shoot("share-sheet", wayIn, {}, error))
            return false;
        first = false;
        m_tour.beginLoad();
        if (!m_tour.opensScreen([&] { return tapCaption(icon); })) {
            m_tour.skip(screen, iconWay, "the sheet's icon " + std::string(icon) + " opens no composer");
            continue;
        }
        if (!m_tour.shoot(screen, iconWay, {}, error))
            return false;
        // The composer's 取消 brings the sheet's screen back.
        if (!tapButton("取消") || !waitUntil([&] { return m_tour.visible() == sheetScreen; })) {
            // With the composer still in front, 分享 is out of reach for the next icon, so the loop
            // ends here and does not continue.
            m_tour.skip(screen, iconWay + " → 取消", "the composer does not close");
            break;
        }
    }
    m_tour.backToRoot();
    return true;
}

// ---- Helpers ----------------------------------------------------------------

bool LoggedInTour::shootFromMeTab(const std::string& row, const std::string& screen, bool& opened, ns::ErrorOut error)
{
    const std::string wayIn = kMeTabWay + row;
    // Two results: opened says whether the row led to a screen, the return value only whether the
    // walk may go on. A missing row therefore gives true with opened false, and callers test the
    // two in that order.
    opened = openFromMeTab(row);
    if (!opened) {
        m_tour.skip(screen, wayIn, "the 我 tab has no row " + row + " that opens a screen");
        return true;
    }
    return m_tour.shoot(screen, wayIn, {}, error);
}

// Starts from the root each time, so a step can call it from any screen. Returns false when the
// tab or the row is missing or the tap opens nothing; recording that is left to the caller.
bool LoggedInTour::openFromMeTab(const std::string& row)
{
    m_tour.backToRoot();
    auto tab = m_tour.tabTitled("我");
    if (!tab || !m_tour.selectTab(*tab))
        return false;
    ScreenTour::waitForLoad(m_tour.timeout());
    // The rows of the later lists end the list: scrolled into view, as a
    // finger would.
    for (auto& table : uitest::findAllOfClass<ui::TableView>(m_tour.visibleView()))
        if (ScreenTour::isShown(*table)) {
            // The offset that puts the list's end at the lower edge: content 900 high in a view of
            // 600 gives 300. Content of 400 gives -200, which the maximum turns into 0, so a short
            // list stays at its top.
            double bottom = table->contentSize().height - table->bounds().size.height;
            table->setContentOffset({ 0, std::max(0.0, bottom) });
            table->layoutIfNeeded();
        }
    // The finger lands on the row's cell (its label takes no touches).
    m_tour.beginLoad();
    return m_tour.opensScreen([&] {
        auto label = uitest::findByText(m_tour.visibleView(), row);
        // Climbs from the label through its superviews to the cell that holds it. With no label,
        // or a label outside a table, the climb ends at null and the tap counts as not made.
        const ui::View* cell = label.get();
        while (cell && !dynamic_cast<const ui::TableViewCell*>(cell))
            cell = cell->superview();
        return cell && m_tour.tapShownPart(*cell);
    });
}

// Taps the first of the texts that is shown and takes a tap, searching below root, or the whole
// window when root is null. Unlike tapButton it also accepts labels, for captions drawn on
// something else that can be tapped.
bool LoggedInTour::tapInWindow(const std::vector<std::string>& texts, std::shared_ptr<ui::View> root)
{
    if (!root)
        root = m_tour.window();
    for (const auto& text : texts) {
        auto found = uitest::findAll(root, [&](const ui::View& v) {
            if (!ScreenTour::isShown(v))
                return false;
            if (auto* button = dynamic_cast<const ui::Button*>(&v))
                return button->currentTitle() == text;
            // A label whose direct parent is a button is left out: the button already matches by
            // its title and would otherwise be found twice.
            auto* label = dynamic_cast<const ui::Label*>(&v);
            return label && label->text() == text && !dynamic_cast<const ui::Button*>(v.superview());
        });
        // The last match goes first. One that takes no tap is passed over for the match before it,
        // and then the next text is tried.
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            if (uitest::tap(**it))
                return true;
    }
    return false;
}

// Only looks, taps nothing, and covers the whole window, so that it can be asked on each pass of a
// wait.
bool LoggedInTour::buttonShows(const std::string& title) const
{
    return !uitest::findAll(m_tour.window(), [&](const ui::View& v) {
        auto* button = dynamic_cast<const ui::Button*>(&v);
        return button && button->currentTitle() == title && ScreenTour::isShown(v);
    }).empty();
}

// The first web view that is shown, or null. Callers ask again after each wait, as the screen may
// have changed meanwhile.
std::shared_ptr<ui::WebView> LoggedInTour::shownWebView() const
{
    for (auto& web : uitest::findAllOfClass<ui::WebView>(m_tour.visibleView()))
        if (ScreenTour::isShown(*web))
            return web;
    return nullptr;
}

// Returns an empty string when the field ends up holding and drawing exactly the text, otherwise a
// description of what went wrong for the record. The field is found by its name in the page, not
// by an outlet.
std::string LoggedInTour::typeIntoWebField(const std::string& name, const std::string& text)
{
    auto web = shownWebView();
    if (!web || !web->textFieldFrame(name))
        return "the page has no field " + name;
    // Used only for comparison: if the web view has another page object after a refused tap, the
    // page was made again in between, and the message says so.
    const ui::WebPage* tapped = web->page();
    if (!uitest::tapWebField(*web, name)) {
        // Where the field was and what a finger there lands on, for the cause.
        auto field = web->textFieldFrame(name);
        // The field is looked up again because the page may have changed since the first test; its
        // place is needed for the message.
        if (!field)
            return "the field " + name + " went from the page as it was tapped";
        const ui::Point at = web->convertPointToWindow(field->mid());
        auto hit = m_tour.window()->hitTest(at);
        return ns::format("the field %@ takes no typing (at %d,%d in the window, on %@%@)", name, int(at.x), int(at.y),
            hit && hit->isDescendantOf(*web) ? "the page" : "another view",
            web->page() != tapped ? std::string("; the page was made again") : std::string());
    }
    // Nothing is cleared first, unlike in type: a field already holding "x" would end as "x张三" or
    // the like and be reported as different.
    uitest::type(web, text);
    // What the page's own field holds and draws, not what was sent to it.
    const ui::WebPage* page = web->page();
    const std::string held = page ? page->fieldText(*web->editedField()) : std::string();
    // Two separate tests: the field's own text has to equal what was typed, and the page has to
    // draw it. A field can hold a text it does not show.
    if (held != text || web->pageText().find(text) == std::string::npos)
        return "the field " + name + " shows \"" + held + "\" where \"" + text + "\" was typed";
    return "";
}

// True means that the finger went down on a control at the caption's centre, not that something
// came of it; callers wait for the effect themselves.
bool LoggedInTour::tapCaption(const std::string& caption)
{
    auto label = uitest::findByText(m_tour.window(), caption);
    if (!label || !ScreenTour::isShown(*label))
        return false;
    // The caption takes no touches: the finger lands on the icon under it.
    auto window = m_tour.window();
    ui::Point point = label->convertPointToWindow(label->bounds().mid());
    // If something other than a control lies at that point, such as a view covering the sheet, no
    // tap is sent and the caller can try another caption.
    if (!std::dynamic_pointer_cast<ui::Control>(window->hitTest(point)))
        return false;
    uitest::tap(*window, point);
    return true;
}

// Looks only inside the visible screen's view. Buttons of the same title that are hidden or cannot
// be tapped are passed over, so with several 买入 the first usable one is taken.
bool LoggedInTour::tapButton(const std::string& title)
{
    for (auto& button : uitest::findAllOfClass<ui::Button>(m_tour.visibleView()))
        if (button->currentTitle() == title && ScreenTour::isShown(*button) && m_tour.tapShownPart(*button))
            return true;
    return false;
}

// A hidden view counts as missing, so callers have one null test for both.
std::shared_ptr<ui::View> LoggedInTour::shownOutlet(const std::string& outlet) const
{
    auto view = uitest::findByOutlet(m_tour.visibleView(), outlet);
    return view && ScreenTour::isShown(*view) ? view : nullptr;
}

// Returns false when the outlet is not shown or the typing is refused. Only a text field is
// emptied first; other views keep what they hold.
bool LoggedInTour::type(const std::string& outlet, const std::string& text)
{
    auto field = shownOutlet(outlet);
    // A screen that remembers what was typed last fills it in: typed over.
    if (auto textField = std::dynamic_pointer_cast<ui::TextField>(field))
        textField->setText("");
    return field && uitest::type(field, text);
}

// A limit of zero or less stands for the tour's own time-out. The main run loop keeps running
// meanwhile, so replies and timers are served, and the result says whether the condition came to
// hold in time.
bool LoggedInTour::waitUntil(const std::function<bool()>& done, double seconds)
{
    return ns::RunLoop::main().runUntil(done, seconds > 0 ? seconds : m_tour.timeout());
}

std::shared_ptr<ui::Dialog> LoggedInTour::alert() const { return uitest::topAlert(); }

// Clicks the button whose title equals one of the given ones; the order of the titles decides, not
// that of the buttons. Returns false, with the alert untouched, when there is no alert or no such
// button.
bool LoggedInTour::answerAlert(const std::vector<std::string>& titles)
{
    // The shared pointer keeps the dialog alive while its closing is awaited below, even after the
    // screen has let it go.
    auto dialog = alert();
    if (!dialog)
        return false;
    for (const auto& title : titles)
        for (int i = 0; i < dialog->numberOfButtons(); ++i)
            if (dialog->buttonTitleAtIndex(i) == title) {
                dialog->clickButtonAtIndex(i);
                // Waits up to 2 s for the alert to go, so that the caller's next look does not
                // find this one again. The click counts as done either way.
                ns::RunLoop::main().runUntil([&] { return !dialog->isVisible(); }, 2);
                return true;
            }
    return false;
}

// Closes what is in front, one alert after another, since closing one may bring up the next. The
// limit of four keeps an alert that returns each time from holding the walk up for good.
void LoggedInTour::dismissAlerts()
{
    for (int guard = 0; guard < 4; ++guard) {
        auto dialog = alert();
        if (!dialog)
            return;
        // A negative index means that there is no cancel button: -1 becomes button 0, while a
        // cancel button at 1 stays 1.
        int index = dialog->cancelButtonIndex() >= 0 ? dialog->cancelButtonIndex() : 0;
        dialog->clickButtonAtIndex(index);
        ns::RunLoop::main().runUntil([&] { return !dialog->isVisible(); }, 2);
    }
}
