/*
 * Runs the entry screen of the trading client: a button action sends a request through
 * QVTradeHttp, and the answer comes back as a delegate call that stops the animation and then
 * fills the fields, shows an alert or opens the tabs. The exchange choice is shared through
 * UserDefaults, where "ExchangeInfo" holds the configured list and "CurrentExchange" the chosen
 * name; QVTradeData::initData() has to follow a change of either. Login also depends on
 * QVTradeData, which must hold the account kind, user and password before the request goes out. An
 * accepted login leads to showTradeView(), and destroy() undoes the session when the screen
 * appears again or the server drops it.
 */
#include "trading/QVTradeMainView.h"

#include "AFLib/AFMarketNetData.h"
#include "community/CommunityRequest.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TableViewCell.h"
#include "trading/QVTradeCenterView.h"
#include "trading/QVTradeCredentials.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHistroyView.h"
#include "trading/QVTradeHoldView.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeMarketView.h"
#include "trading/QVTradeOrderView.h"
#include "trading/QVTradeUtils.h"

namespace {

// Weak, so this pointer never keeps the screen alive: manager() gives null before the first
// viewDidLoad() and after the screen is gone.
std::weak_ptr<QVTradeMainView> s_manager;

constexpr const char* kCellIdentifier = "cellIdentifier";
// The marker bar has two places side by side: the real one covers x 60 to 160, and the demo one
// starts where it ends, at 60 + 100 = 160. Change the width and the second x together.
constexpr double kRealBarX = 60;
constexpr double kDemoBarX = 160;
constexpr double kBarWidth = 100;
constexpr double kBarHeight = 4;

// Gives "" for a missing key and for null, booleans, arrays and objects, so callers need only test
// for empty. Numbers are turned into text: an "excode" of 5 reads as "5".
std::string textOf(const ns::Value& object, const char* key)
{
    const ns::Value* value = ns::find(object, key);
    return value && (value->is_string() || value->is_number()) ? ns::description(*value) : std::string();
}

// A field missing from the layout reads as "", which loginAction() then refuses like an empty
// entry.
std::string fieldText(const std::shared_ptr<ui::TextField>& field) { return field ? field->text() : std::string(); }

}  // namespace

QVTradeMainView::QVTradeMainView()
    : QVTradeBaseView(kLayoutName)
{
    // An outlet may stay null; the methods below test each one before calling into it, and new
    // code should do the same.
    bindOutlet("tradeBut1", m_tradeBut1);
    bindOutlet("tradeBut2", m_tradeBut2);
    bindOutlet("selectImageView", m_selectImageView);
    bindOutlet("user", m_user);
    bindOutlet("password", m_password);
    bindOutlet("registerBtn", m_registerBtn);
    bindOutlet("retrieveBtn", m_retrieveBtn);
    bindOutlet("exchangeBtn", m_exchangeBtn);
    bindOutlet("excodeTableView", m_excodeTableView);
    // The handlers capture a bare this, so they are valid only while this object lives.
    bindAction("backAction:", [this] { backAction(); });
    bindAction("tradeButAction:", [this](ui::Control& sender) { tradeButAction(sender); });
    bindAction("loginAction:", [this] { loginAction(); });
    bindAction("registerAction:", [this] { registerAction(); });
    bindAction("retrievePwdAction:", [this] { retrievePwdAction(); });
    bindAction("chooseExchange:", [this] { chooseExchange(); });
}

// Covers a screen that is released without viewWillDisappear() having removed its observers.
QVTradeMainView::~QVTradeMainView() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<QVTradeMainView> QVTradeMainView::manager() { return s_manager.lock(); }

void QVTradeMainView::viewDidLoad()
{
    ns::requireMainThread();
    QVTradeBaseView::viewDidLoad();
    s_manager = std::static_pointer_cast<QVTradeMainView>(sharedSelf());
    m_excodeArray.clear();
    m_exchangeNameArray.clear();
    // initView() comes before requestConfig() because it registers the config delegate that
    // receives the answer.
    initView();
    requestConfig();
    // Each load of the view starts from the default exchange, whatever was stored before;
    // initData() follows so that it runs with this name in place.
    ns::UserDefaults::standard().setObject(kDefaultExchange, "CurrentExchange");
    QVTradeData::manager()->initData();
}

void QVTradeMainView::initView()
{
    // Only x differs between the two marker places; y is taken from the layout, so moving the bar
    // there needs no change here.
    double barY = m_selectImageView ? m_selectImageView->frame().origin.y : 0;
    m_imageViewRectReal = { { kRealBarX, barY }, { kBarWidth, kBarHeight } };
    m_imageViewRectDemo = { { kDemoBarX, barY }, { kBarWidth, kBarHeight } };
    auto http = QVTradeHttp::manager();
    http->setLoginDelegate(weakAs<QVTradeLoginDelegate>());
    http->setRegisterDelegate(weakAs<QVTradeRegisterDelegate>());
    http->setRetrievePwdDelegate(weakAs<QVTradeRetrievePwdDelegate>());
    http->setConfigDelegate(weakAs<QVTradeConfigDelegate>());
    for (const auto& field : { m_user, m_password })
        if (field)
            field->setDelegate(weakAs<ui::TextFieldDelegate>());
    if (m_password)
        m_password->setSecureTextEntry(true);
    if (m_excodeTableView) {
        m_excodeTableView->setDataSource(weakAs<ui::TableViewDataSource>());
        m_excodeTableView->setDelegate(weakAs<ui::TableViewDelegate>());
        m_excodeTableView->setHidden(true);
    }
    // Demo is the preselected kind; the stored kind and the marker's place are set together here,
    // as in tradeButAction().
    QVTradeData::manager()->setLGOIN_TYPE(QVTradeData::kDemoAccount);
    if (m_selectImageView)
        m_selectImageView->setFrame(m_imageViewRectDemo);
}

void QVTradeMainView::requestConfig()
{
    // Login, register and password retrieval can all ask for the configuration again, so repeated
    // taps while one request is out send nothing more. The two config callbacks clear the flag.
    if (m_configInFlight)
        return;
    m_configInFlight = true;
    QVTradeHttp::manager()->getTradeConfig();
}

void QVTradeMainView::viewWillAppear(bool animated)
{
    QVTradeBaseView::viewWillAppear(animated);
    auto self = std::static_pointer_cast<QVTradeMainView>(sharedSelf());
    auto& center = ns::NotificationCenter::defaultCenter();
    // Added on every appearance and removed in viewWillDisappear(); keep the two paired, or the
    // observers pile up.
    center.addObserver<QVTradeMainView>(self, ui::Application::kWillResignActiveNotification, nullptr,
        [](QVTradeMainView&, const ns::Notification&) { ns::log(" trade entry: resign active"); });
    center.addObserver<QVTradeMainView>(self, ui::Application::kWillEnterForegroundNotification, nullptr,
        [](QVTradeMainView&, const ns::Notification&) { ns::log(" trade entry: foreground"); });
    auto demo = QVTradeCredentials::remembered(QVTradeData::kDemoAccount);
    setFields(demo.user, demo.password);
    // Coming back from the tabs ends their session here. This also runs on the first appearance
    // and again after httpTradeActiveError(), so destroy() must bear being called with nothing
    // open.
    destroy();
}

void QVTradeMainView::viewWillDisappear(bool animated)
{
    QVTradeBaseView::viewWillDisappear(animated);
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    endEditing();
}

void QVTradeMainView::touchesBegan(const std::vector<ui::Touch>& touches)
{
    // A touch outside the controls closes both the keyboard and an open exchange list.
    endEditing();
    tapGesture();
    QVTradeBaseView::touchesBegan(touches);
}

void QVTradeMainView::endEditing()
{
    if (isViewLoaded())
        view()->endEditing(true);
}

void QVTradeMainView::destroy()
{
    ns::log(" ********** destroy ********* ");
    // The HTTP client goes first, so the logout is dealt with before QVTradeData is cleared. The
    // tabs are only stopped, not dropped: m_tabs keeps them for the next login, and is empty
    // before the first one.
    QVTradeHttp::manager()->destroy();
    QVTradeData::manager()->destroy();
    for (const auto& tab : m_tabs)
        tab->destroy();
}

// ---- Actions

void QVTradeMainView::backAction()
{
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

void QVTradeMainView::tradeButAction(ui::Control& sender)
{
    // Any sender other than the first button counts as demo.
    bool real = &sender == m_tradeBut1.get();
    QVTradeData::manager()->setLGOIN_TYPE(real ? QVTradeData::kRealAccount : QVTradeData::kDemoAccount);
    ui::Rect target = real ? m_imageViewRectReal : m_imageViewRectDemo;
    auto bar = m_selectImageView;
    // The animation block holds its own copies of the bar and the target, so it does not depend on
    // this screen staying alive.
    if (bar)
        ui::View::animate(kBarMoveSeconds, [bar, target] { bar->setFrame(target); });
}

void QVTradeMainView::userChange()
{
    auto pair = QVTradeCredentials::remembered(QVTradeData::manager()->LGOIN_TYPE());
    setFields(pair.user, pair.password);
}

void QVTradeMainView::setFields(const std::string& user, const std::string& password)
{
    if (m_user)
        m_user->setText(user);
    if (m_password)
        m_password->setText(password);
}

void QVTradeMainView::loginAction()
{
    endEditing();
    std::string user = fieldText(m_user);
    std::string password = fieldText(m_password);
    if (user.empty()) {
        QVTradeUtils::alertWithMsg("用户名不能为空!");
        return;
    }
    if (password.empty()) {
        QVTradeUtils::alertWithMsg("密码不能为空!");
        return;
    }
    auto data = QVTradeData::manager();
    if (data->host().empty()) {
        // No usable trading server: say so instead of failing silently, and
        // ask for the configuration again.
        QVTradeUtils::alertWithMsg(data->hostProblem());
        requestConfig();
        return;
    }
    startAnim();
    // httpTradeLogin() takes no arguments, so user and password must be in QVTradeData before the
    // call.
    data->setUSER(user);
    data->setPASSWORD(password);
    QVTradeHttp::manager()->httpTradeLogin();
}

void QVTradeMainView::httpTradeLoginFinash(const std::string& reply)
{
    stopAnim();
    // "OK" is the one success reply; anything else is treated as an error code and translated for
    // the alert.
    if (reply == "OK") {
        auto data = QVTradeData::manager();
        // The pair is remembered only once the server has accepted it, and separately for real and
        // demo accounts.
        QVTradeCredentials::remember(data->LGOIN_TYPE(), { fieldText(m_user), fieldText(m_password) });
        showTradeView();
        data->startTimer();
        return;
    }
    QVTradeUtils::alertWithMsg(QVTradeUtils::messageForCode(reply));
}

void QVTradeMainView::httpTradeLoginFailure()
{
    stopAnim();
    QVTradeUtils::alertWithMsg(QVTradeUtils::kNetworkFailure);
}

void QVTradeMainView::httpTradeActiveError(const std::string& code)
{
    // Other heartbeat codes are ignored; only a lost session, "-1019", ends the visit.
    if (code != QVTradeHttp::kSessionLost)
        return;
    destroy();
    // Pops only when another screen is on top; if the user is already here, the alert alone is
    // enough.
    if (auto* navigation = navigationController(); navigation && navigation->topViewController().get() != this)
        navigation->popToViewController(*this, true);
    QVTradeUtils::alertWithMsg(QVTradeUtils::messageForCode(code));
}

// ---- Exchanges

void QVTradeMainView::httpTradeConfigFinish(const ns::Value& reply)
{
    // Cleared before the reply is examined, so that a reply without exchanges does not block the
    // next request.
    m_configInFlight = false;
    const ns::Value* exchanges = ns::find(reply, "trade_config");
    // Without an array the stored list and the rows shown stay as they were.
    if (!exchanges || !exchanges->is_array()) {
        ns::log(" trade configuration without exchanges");
        return;
    }
    auto& defaults = ns::UserDefaults::standard();
    defaults.setObject(*exchanges, "ExchangeInfo");
    defaults.synchronize();
    m_excodeArray.clear();
    m_exchangeNameArray.clear();
    for (const ns::Value& exchange : *exchanges) {
        // An exchange without a name could not be shown or chosen, so it is left out. Skipping
        // before both pushes keeps the two arrays in step: the same index means the same exchange.
        if (!exchange.is_object() || textOf(exchange, "name").empty())
            continue;
        m_excodeArray.push_back(textOf(exchange, "excode"));
        m_exchangeNameArray.push_back(textOf(exchange, "name"));
    }
    m_configLoaded = true;
    if (m_excodeTableView)
        m_excodeTableView->reloadData();
    // The exchange shown must be one the configuration has.
    std::string current = defaults.stringForKey("CurrentExchange").value_or("");
    bool known =
        std::find(m_exchangeNameArray.begin(), m_exchangeNameArray.end(), current) != m_exchangeNameArray.end();
    // With "C" stored and the names "A" and "B" loaded, "A" is chosen. If the stored name is in
    // the list, or the list is empty, the choice stands and only initData() runs; setExchange()
    // calls it itself.
    if (!known && !m_exchangeNameArray.empty())
        setExchange(m_exchangeNameArray.front());
    else
        QVTradeData::manager()->initData();
}

void QVTradeMainView::httpTradeConfigFailure()
{
    // No alert here: a user without a trading server is told so by loginAction(), which then asks
    // again.
    m_configInFlight = false;
    ns::log(" trade configuration not loaded");
}

void QVTradeMainView::setExchange(const std::string& name)
{
    // Title and stored name change together, because excodeOfShownExchange() goes by the title.
    // The name must be stored before initData() runs.
    if (m_exchangeBtn)
        m_exchangeBtn->setTitle(name);
    ns::UserDefaults::standard().setObject(name, "CurrentExchange");
    // The chosen exchange's server and products from now on.
    QVTradeData::manager()->initData();
}

void QVTradeMainView::chooseExchange()
{
    endEditing();
    if (!m_excodeTableView)
        return;
    m_excodeTableView->reloadData();
    // The same button opens and closes the list; the rows are refreshed first, so it never opens
    // with outdated names.
    m_excodeTableView->setHidden(!m_excodeTableView->isHidden());
    if (!m_excodeTableView->isHidden())
        view()->bringSubviewToFront(*m_excodeTableView);
}

void QVTradeMainView::tapGesture()
{
    if (m_excodeTableView && !m_excodeTableView->isHidden())
        m_excodeTableView->setHidden(true);
}

// Zero until a configuration with named exchanges has arrived.
int QVTradeMainView::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_exchangeNameArray.size()); }

std::shared_ptr<ui::TableViewCell> QVTradeMainView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < m_exchangeNameArray.size())
        cell->textLabel()->setText(m_exchangeNameArray[path.row]);
    return cell;
}

void QVTradeMainView::didSelectRow(ui::TableView& table, const ui::IndexPath& path)
{
    table.deselectRow(path, false);
    // A row that the list does not have changes nothing and leaves the list open.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= m_exchangeNameArray.size())
        return;
    setExchange(m_exchangeNameArray[path.row]);
    table.setHidden(true);
}

std::string QVTradeMainView::excodeOfShownExchange() const
{
    std::string name = m_exchangeBtn ? m_exchangeBtn->titleForState(ui::Control::Normal) : std::string();
    ns::Value exchanges = ns::UserDefaults::standard().objectForKey("ExchangeInfo");
    ns::log(ns::format("registerAction exchangeArray=%@", exchanges.is_array() ? int(exchanges.size()) : 0));
    if (!exchanges.is_array())
        return {};
    // Matches the button's title against the stored configuration, not the arrays in memory. The
    // first entry of that name wins, and one without a code gives "", which sendCommunity() treats
    // as no configuration.
    for (const ns::Value& exchange : exchanges)
        if (exchange.is_object() && textOf(exchange, "name") == name)
            return textOf(exchange, "excode");
    return {};
}

// ---- Demo register and password retrieval

void QVTradeMainView::registerAction() { sendCommunity(true); }

void QVTradeMainView::retrievePwdAction() { sendCommunity(false); }

void QVTradeMainView::sendCommunity(bool registering)
{
    endEditing();
    std::string excode = excodeOfShownExchange();
    if (excode.empty()) {
        // Nothing to ask for without a configured exchange.
        QVTradeUtils::alertWithMsg("未取得交易所配置，请稍后再试!");
        requestConfig();
        return;
    }
    m_excode = excode;
    // Stopped again by the finish and failure callbacks of both requests; a new outcome path must
    // call stopAnim() too.
    startAnim();
    if (registering)
        QVTradeHttp::manager()->httpTradeRegisterWithExcode(excode);
    else
        QVTradeHttp::manager()->httpTradeRetrievePasswordWithExcode(excode);
}

void QVTradeMainView::httpTradeRegisterFinish(const ns::Value& reply)
{
    stopAnim();
    if (!CommunityRequest::isSuccess(reply)) {
        std::make_shared<ui::AlertView>(textOf(reply, "msg"), "", std::weak_ptr<ui::AlertViewDelegate>(), "确定")
            ->show();
        return;
    }
    // Only fills the fields: the user still has to log in, and the new pair is remembered when
    // that login succeeds.
    setFields(textOf(reply, "trade_user"), textOf(reply, "trade_password"));
}

void QVTradeMainView::httpTradeRegisterFailure()
{
    stopAnim();
    QVTradeUtils::alertWithMsg(QVTradeUtils::kNetworkFailure);
}

// Only a found password is announced; whatever the code, the fields take
// the reply's account (empty when it names none).
void QVTradeMainView::httpTradeRetrievePwdFinish(const ns::Value& reply)
{
    stopAnim();
    std::string user = textOf(reply, "trade_user");
    std::string password = textOf(reply, "trade_password");
    if (CommunityRequest::isSuccess(reply))
        std::make_shared<ui::AlertView>("我们已经努力帮您找回了密码",
            ns::format("账号:%@\n    密码:%@", user, password), std::weak_ptr<ui::AlertViewDelegate>(), "确定")
            ->show();
    setFields(user, password);
}

void QVTradeMainView::httpTradeRetrievePwdFailure()
{
    // Unlike a reply, a network failure leaves the fields as they are.
    stopAnim();
    QVTradeUtils::alertWithMsg(QVTradeUtils::kNetworkFailure);
}

// ---- The trading tabs

void QVTradeMainView::showTradeView()
{
    // Built at the first successful login and reused for later ones, so the tabs keep their state
    // between sessions and must be able to start again after destroy().
    if (m_tabs.empty()) {
        QVTradeData::manager()->initData();
        auto quotes = std::make_shared<QVTradeMarketView>();
        // The quotes tab needs its market set before it is first shown, hence the separate
        // variable of the concrete type.
        quotes->initKindKeyFromTrade(kQuotesKind);
        const std::pair<std::shared_ptr<QVTradeTabView>, const char*> tabs[] = {
            { std::make_shared<QVTradeCenterView>(), QVTradeCenterView::kTitle },
            { quotes, QVTradeMarketView::kTitle },
            { std::make_shared<QVTradeHoldView>(), QVTradeHoldView::kTitle },
            { std::make_shared<QVTradeOrderView>(), QVTradeOrderView::kTitle },
            { std::make_shared<QVTradeHistroyView>(), QVTradeHistroyView::kTitle },
        };
        // Tab images count from 1 while TabIndex counts from 0: the quotes tab, index 1, uses
        // "t_tab_2". The order of the table above must follow TabIndex.
        int number = 1;
        for (const auto& [tab, title] : tabs) {
            tab->setTitle(title);
            tab->tabBarItem().image = ui::Image::named(ns::format("t_tab_%d", number++));
            m_tabs.push_back(tab);
        }
    }
    if (!m_tabBarController) {
        m_tabBarController = std::make_shared<ui::TabBarController>();
        m_tabBarController->tabBar()->setBackgroundImage(ui::Image::named("tabbar_bg"));
        m_tabBarController->setViewControllers(
            std::vector<std::shared_ptr<ui::ViewController>>(m_tabs.begin(), m_tabs.end()));
        m_tabBarController->setDelegate(weakAs<ui::TabBarControllerDelegate>());
    }
    openHeld(m_tabBarController);
}

void QVTradeMainView::didSelectViewController(ui::TabBarController&, ui::ViewController& controller)
{
    // Choosing the quotes tab asks for its list afresh; the result goes to the list delegate
    // registered with AFMarketNetData, not to this screen. The size test guards the index while no
    // tabs exist.
    if (m_tabs.size() > kQuotesTab && &controller == m_tabs[kQuotesTab].get())
        AFMarketNetData::manager()->listDataLoadWithExcode(kQuotesKind);
}

bool QVTradeMainView::textFieldShouldReturn(ui::TextField& field)
{
    // Return moves from the user field on to the password; in the password field it closes the
    // keyboard without logging in.
    if (&field == m_user.get() && m_password)
        m_password->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}
