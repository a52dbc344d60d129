/*
 * Runs the home menu: it wires the layout, requests the composite news and lays the page out
 * around the reply. The constructor fills the feature and advert tables and binds their outlets;
 * viewDidLoad then records the layout's frames, connects both tables and sends the request. A good
 * reply replaces the notice, top news and reminders together, and mainNewsRefresh redraws from
 * them. Taps are resolved by comparing the sender with the buttons held in the tables. The text
 * adverts are separate from the news and change only in homeAdvertCheck.
 */
#include "quotes/MainView.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "AFLib/libs/http/Reachability.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"
#include "quotes/M1005MainView.h"
#include "quotes/MainRemindCell.h"
#include "quotes/MainTopNewsCell.h"
#include "quotes/MarketSelfView.h"
#include "shell/AccountScreens.h"
#include "shell/AppAdvert.h"
#include "shell/AppCorvane.h"
#include "shell/AppServices.h"
#include "shell/NewsArticlePage.h"
#include "shell/TradingScreens.h"
#include "shell/web/NoticeWebView.h"
#include "shell/web/QVExpertsView.h"
#include "shell/web/QVGoldTradeView.h"
#include "shell/web/VEVazuzoAdvert.h"

#include <cmath>

namespace {

// Weak, so that this global doesn't keep a closed menu alive; manager() gives null once the menu
// it names is gone.
std::weak_ptr<MainView> s_manager;

// Copies the list under the key. A missing key or a value that isn't an array gives an empty
// vector, so callers need no check of their own.
std::vector<ns::Value> arrayOf(const ns::Value& reply, const char* key)
{
    std::vector<ns::Value> items;
    if (const ns::Value* list = ns::find(reply, key); list && list->is_array())
        for (const ns::Value& item : *list)
            items.push_back(item);
    return items;
}

// Lets a screen type be handed over as a plain factory function, as in made<QVExpertsView>.
template <typename Screen>
std::shared_ptr<Screen> made()
{
    return std::make_shared<Screen>();
}

}  // namespace

MainView::MainView()
    : AppViewController(kLayoutName)
{
    // The index is captured by value because the returned action outlives this constructor. The
    // menu comes in as an argument when the action runs.
    auto tab = [](std::size_t index) { return [index](MainView& m) { m.selectTab(index); }; };
    // One entry per feature button: the outlet's name in the layout and what a tap does. The
    // button itself stays null until the layout is loaded. A new feature needs only an entry here
    // and an outlet of that name, whose action in the layout is "butAction:".
    m_features = {
        { "but_market", tab(1) },
        { "but_news", tab(2) },
        { "but_calendar", tab(3) },
        { "but_live",
            [](MainView& m) {
                AppCorvane::event("M_LIVE");
                m.openHeld(m.m_m1005MainView, made<M1005MainView>);
            } },
        { "but_self", [](MainView& m) { m.open(std::make_shared<MarketSelfView>()); } },
        { "but_answer",
            [](MainView& m) {
                AppCorvane::event("M_ANSWER");
                m.openHeld(m.m_qvExpertsView, made<QVExpertsView>);
            } },
        { "but_gold_analyst",
            [](MainView& m) {
                AppCorvane::event("M_GOLD_ANALYST");
                m.openHeld(m.m_qvGoldTradeView, made<QVGoldTradeView>);
            } },
        { "but_gold_price",
            [](MainView& m) {
                AppCorvane::event("M_GOLD_PRICE");
                m.openHeld(m.m_qvGoldPriceView, m.m_makeGoldPrice);
            } },
        { "but_mintai",
            [](MainView& m) {
                // This screen needs its advert key before it opens, so it is made here and not by
                // a factory. The object is made once and kept, but its data is set again on every
                // tap.
                if (!m.m_veVazuzoAdvert)
                    m.m_veVazuzoAdvert = std::make_shared<VEVazuzoAdvert>();
                m.m_veVazuzoAdvert->initDataWithAdvertKey(VEVazuzoAdvert::kLiveAnalysisKey, 1);
                m.openHeld(m.m_veVazuzoAdvert);
            } },
        { "but_forex",
            [](MainView& m) {
                // The login flag is read at each tap, so a login or logout takes effect without
                // rebuilding the menu. Without a login the login screen opens instead, and if no
                // account screens are registered the tap does nothing.
                if (ns::UserDefaults::standard().boolForKey("QV_USER_IS_LOGIN")) {
                    m.openHeld(m.m_tradeMainView, [] {
                        auto trading = AppServices::shared().tradingScreens();
                        return trading ? trading->tradeMainView() : nullptr;
                    });
                } else if (auto accounts = AppServices::shared().accountScreens()) {
                    m.open(accounts->loginScreen(false));
                }
            } },
        { "but_forum", tab(4) },
        { "but_tools",
            [](MainView& m) {
                AppCorvane::event("M_TOOL");
                m.openHeld(m.m_qvToolsView, m.m_makeTools);
            } },
    };
    // The bindings refer to the button fields inside the vector's elements. The table must
    // therefore be complete before this loop and must not grow or shrink afterwards, or the
    // bindings would point at moved elements.
    for (Feature& feature : m_features)
        bindOutlet(feature.outlet, feature.button);
    bindAction("butAction:", [this](ui::Control& sender) { butAction(sender); });
    bindAction("noticeButAction:", [this] { noticeButAction(); });
    bindAction("advertButAction:", [this](ui::Control& sender) { advertButAction(sender); });

    // The adverts and the outlet names below are matched by position: T1 is the foot line, T2 the
    // top news line and T3 the reminder line. Change the two lists together; a fourth advert
    // without a fourth pair would read past the end of the names.
    m_textAdverts = { { "ADVERT_HOME_T1" }, { "ADVERT_HOME_T2" }, { "ADVERT_HOME_T3" } };
    const char* const lines[][2] = { { "footAdvertLab", "footAdvertBut" }, { "topNewsAdvertLab", "topNewsAdvertBut" },
        { "remindAdvertLab", "remindAdvertBut" } };
    for (std::size_t i = 0; i < m_textAdverts.size(); ++i) {
        bindOutlet(lines[i][0], m_textAdverts[i].label);
        bindOutlet(lines[i][1], m_textAdverts[i].button);
    }
    bindOutlet("longScrollView", m_longScrollView);
    bindOutlet("longUIView", m_longUIView);
    bindOutlet("butUIView", m_butUIView);
    bindOutlet("noticeUIView", m_noticeUIView);
    bindOutlet("noticeLab", m_noticeLab);
    bindOutlet("noticeBut", m_noticeBut);
    bindOutlet("footAdvertUIViw", m_footAdvertUIViw);
    bindOutlet("topNewsUIView", m_topNewsUIView);
    bindOutlet("topNewsTableView", m_topNewsTableView);
    bindOutlet("remindUIView", m_remindUIView);
    bindOutlet("remindLab", m_remindLab);
    bindOutlet("remindTableView", m_remindTableView);
}

// The notifier exists only if initView ran, so a menu that was never loaded has nothing to stop.
MainView::~MainView()
{
    if (m_reachability)
        m_reachability->stopNotifier();
}

std::shared_ptr<MainView> MainView::manager() { return s_manager.lock(); }

// Works only while a shared_ptr owns the menu, so it can't be used in the constructor or the
// destructor. This is why the tables are connected in initView.
std::shared_ptr<MainView> MainView::self() { return std::static_pointer_cast<MainView>(shared_from_this()); }

void MainView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    // Set before initView, so that manager() already finds this menu while its content is being
    // requested.
    s_manager = self();
    initView();
}

void MainView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    ns::logf(" home view  viewWillAppear");
    // Paired with endLogPageView in viewWillDisappear under the same page name; keep the two in
    // step.
    AppCorvane::beginLogPageView(kPageName);
}

void MainView::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillDisappear(animated);
    AppCorvane::endLogPageView(kPageName);
}

void MainView::initView()
{
    // Both base frames must be read before anything resizes the views, because every later layout
    // is computed from them. Running this again after the reminders have grown the page would take
    // the grown frames as the base and add the growth twice.
    ns::requireMainThread();
    if (m_longUIView)
        m_longViewBaseRect = m_longUIView->frame();
    if (m_remindUIView)
        m_remindViewBaseRect = m_remindUIView->frame();
    if (m_longUIView && m_longScrollView) {
        m_longUIView->setBackgroundColor(ui::Color::clear());
        m_longScrollView->addSubview(m_longUIView);
        // The page starts at its layout size; mainNewsRefresh changes this together with the frame
        // of the long view.
        m_longScrollView->setContentSize(m_longViewBaseRect.size);
        m_longScrollView->setShowsHorizontalScrollIndicator(false);
        m_longScrollView->setShowsVerticalScrollIndicator(false);
    }
    for (const auto& panel : { m_butUIView, m_noticeUIView, m_topNewsUIView, m_remindUIView }) {
        if (!panel)
            continue;
        panel->layer().borderWidth = 1;
        panel->layer().borderColor = cg::Color::fromRGB255(219, 219, 219);
    }
    for (const auto& table : { m_topNewsTableView, m_remindTableView }) {
        if (!table)
            continue;
        table->setDataSource(self());
        table->setDelegate(self());
    }
    // The watched host is only logged; the content loads once, below.
    m_reachability = Reachability::reachabilityWithHostname(
        ns::Configuration::shared().string("home.reachabilityHost", "127.0.0.1"));
    if (m_reachability) {
        // The blocks hop to the main queue and capture nothing, so they stay valid even if one
        // runs after the menu is gone.
        m_reachability->setReachableBlock(
            [](Reachability&) { gcd::Queue::main()->async([] { ns::logf("net REACHABLE!"); }); });
        m_reachability->setUnreachableBlock(
            [](Reachability&) { gcd::Queue::main()->async([] { ns::logf("net UNREACHABLE!"); }); });
        m_reachability->startNotifier();
    }
    // Comes last, since the reply's layout needs the base frames and the table connections made
    // above.
    mainNewsShow();
}

// ---- Composite news

// The key signs the last six digits of the time with the news-home key.
std::string MainView::newsUrl(const std::string& time)
{
    const auto& settings = ns::Configuration::shared();
    // The time "1700000123" is signed as "000123"; a text of six characters or fewer is used
    // whole.
    std::string lastSix = time.size() > 6 ? time.substr(time.size() - 6) : time;
    std::string key = AFUtils::signature({ lastSix, settings.string("dataServer.homeNewsSigningKey") });
    // The full time is sent, not just the signed digits. It is percent-encoded only here, while
    // the signature is computed from the raw text.
    return settings.string("dataServer.baseUrl") + kPath + "?time=" + AFUtils::percentEncode(time)
        + "&key=" + key;
}

void MainView::mainNewsShow()
{
    ns::requireMainThread();
    // The time comes from AppSetting and not from the device clock directly; the same text is both
    // signed and sent.
    std::string time = ns::stringForKey(AppSetting::manager()->httpUnixTime(), "time");
    std::string url = newsUrl(time);
    ns::logf("mainNewsShow urlStr = %@", url);
    // The callback holds the menu weakly: a reply arriving after the menu is closed is dropped,
    // and a slow request doesn't keep the screen alive.
    std::weak_ptr<MainView> weak = self();
    AFNetManager::httpRequestAsync(
        url,
        [weak](std::optional<std::string> body, std::optional<ns::Error>) {
            // The error isn't looked at. A failed request shows itself as a missing body, which
            // newsReply ignores.
            if (auto menu = weak.lock())
                menu->newsReply(body);
        },
        ns::Configuration::shared().real("dataServer.homeNewsTimeout", kNewsTimeout));
}

// Takes over a reply only once it has passed every check. A missing body, text that isn't a JSON
// object or a refused code returns early and leaves the content on screen as it was. It ends in
// mainNewsRefresh, which demands the main thread, so the reply must be delivered there.
void MainView::newsReply(const std::optional<std::string>& body)
{
    if (!body)
        return;
    std::optional<ns::Value> reply = ns::JsonSerialization::JSONObjectWithData(*body);
    if (!reply || !reply->is_object())
        return;
    // The server writes the code as a number or as text.
    const ns::Value* code = ns::find(*reply, "code");
    // Both 0 and "0" are accepted. A missing code, "00" or a value of another type is not.
    bool accepted = code
        && ((code->is_number() && ns::longLongValue(*code) == 0)
            || (code->is_string() && code->get<std::string>() == "0"));
    if (!accepted)
        return;
    const ns::Value* notice = ns::find(*reply, "notice");
    // A notice that is missing or isn't an object becomes a null value, so the former notice
    // doesn't outlive a reply without one.
    m_noticeDict = notice && notice->is_object() ? *notice : ns::Value();
    m_topNewsArray = arrayOf(*reply, "top_news");
    m_remindArray = arrayOf(*reply, "remind");
    mainNewsRefresh();
}

// Redraws from the stored notice and lists and requests nothing itself. The reminder part needs
// the table, its panel, the page and the scroll view, because their sizes change together; if one
// is absent, none of them is touched.
void MainView::mainNewsRefresh()
{
    ns::requireMainThread();
    m_tempDict = m_noticeDict;
    if (m_noticeLab)
        m_noticeLab->setText(ns::stringForKey(m_noticeDict, "title"));
    if (!m_topNewsArray.empty() && m_topNewsTableView)
        m_topNewsTableView->reloadData();
    if (!m_remindTableView || !m_remindUIView || !m_longUIView || !m_longScrollView)
        return;
    if (!m_remindArray.empty()) {
        if (m_remindLab)
            m_remindLab->setHidden(true);
        m_remindTableView->setHidden(false);
        // Three reminders need 3 * 66 = 198 points. The layout already provides 43, so the panel
        // and the page grow by 155; a single reminder makes them grow by 23.
        double h = std::trunc(double(m_remindArray.size()) * kRowHeight);
        double d = h - kRemindBaseHeight;
        ui::Rect table = m_remindTableView->frame();
        // The table takes the full height, while the panel and the page take their base height
        // plus the growth. Starting from the base frames, not the current ones, keeps repeated
        // refreshes from adding up.
        m_remindTableView->setFrame(ui::Rect(table.origin, { table.size.width, h }));
        ui::Rect remind = m_remindViewBaseRect;
        m_remindUIView->setFrame(ui::Rect(remind.origin, { remind.size.width, remind.size.height + d }));
        ui::Rect page = m_longViewBaseRect;
        m_longUIView->setFrame(ui::Rect(page.origin, { page.size.width, page.size.height + d }));
        // The scroll range must follow the page's new height, or the rows at the bottom couldn't
        // be scrolled into view.
        m_longScrollView->setContentSize({ page.size.width, page.size.height + d });
        m_remindTableView->reloadData();
    } else {
        // Without reminders the label stands in for the table, and the base frames undo any growth
        // left from an earlier reply.
        if (m_remindLab)
            m_remindLab->setHidden(false);
        m_remindTableView->setHidden(true);
        m_remindUIView->setFrame(m_remindViewBaseRect);
        m_longUIView->setFrame(m_longViewBaseRect);
        m_longScrollView->setContentSize(m_longViewBaseRect.size);
    }
}

// ---- Tables

int MainView::numberOfRows(ui::TableView& table, int)
{
    // Both tables share this data source and are told apart by the tags set in the layout. A table
    // with another tag has no rows.
    ns::requireMainThread();
    if (table.tag() == kTopNewsTag)
        return int(m_topNewsArray.size());
    if (table.tag() == kRemindTag)
        return int(m_remindArray.size());
    return 0;
}

std::shared_ptr<ui::TableViewCell> MainView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    std::size_t row = std::size_t(indexPath.row);
    if (table.tag() == kTopNewsTag && row < m_topNewsArray.size()) {
        // The cast gives null when there is nothing to reuse, and a new row is then loaded. If
        // that fails too, null is returned to the table.
        auto cell = std::dynamic_pointer_cast<MainTopNewsCell>(table.dequeueReusableCell(MainTopNewsCell::kReuseIdentifier));
        if (!cell)
            cell = MainTopNewsCell::loadFromLayout();
        m_tempDict = m_topNewsArray[row];
        if (cell)
            cell->initDict(m_tempDict);
        return cell;
    }
    if (table.tag() == kRemindTag && row < m_remindArray.size()) {
        auto cell = std::dynamic_pointer_cast<MainRemindCell>(table.dequeueReusableCell(MainRemindCell::kReuseIdentifier));
        if (!cell)
            cell = MainRemindCell::loadFromLayout();
        m_tempDict = m_remindArray[row];
        if (cell)
            cell->initDict(m_tempDict);
        return cell;
    }
    return nullptr;
}

void MainView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    std::size_t row = std::size_t(indexPath.row);
    // Only top news rows open something; reminders don't react. The tap is also ignored while no
    // article page factory is set.
    if (table.tag() != kTopNewsTag || row >= m_topNewsArray.size() || !m_makeArticlePage)
        return;
    auto article = m_makeArticlePage();
    if (!article)
        return;
    // A top-news record names its fields id, title, pub_date and img; the
    // article page takes a news record.
    const ns::Value& news = m_topNewsArray[row];
    // The record is passed on only if the factory made a NewsArticlePage. Another kind of screen
    // is still presented, just without the news.
    if (auto* page = dynamic_cast<NewsArticlePage*>(article.get()))
        page->initDataWithNewsColumn(kTopNewsColumn,
            { { "NewsID", ns::stringForKey(news, "id") }, { "NewsTitle", ns::stringForKey(news, "title") },
                { "NewsTime", ns::stringForKey(news, "pub_date") },
                { "FirstColImage", ns::stringForKey(news, "img") } });
    presentViewController(article, true);
}

// ---- Buttons

std::shared_ptr<ui::Button> MainView::featureButton(const std::string& outlet) const
{
    ns::requireMainThread();
    // The comparison is between a std::string and a C string, so it goes by the text and not by
    // the pointer.
    for (const Feature& feature : m_features)
        if (outlet == feature.outlet)
            return feature.button;
    return nullptr;
}

void MainView::butAction(ui::Control& sender)
{
    ns::requireMainThread();
    // All feature buttons share this one action and are told apart by address. A button absent
    // from the layout stays null and so never matches the sender.
    for (Feature& feature : m_features) {
        if (feature.button.get() == &sender) {
            feature.action(*this);
            return;
        }
    }
}

void MainView::selectTab(std::size_t index)
{
    if (auto* tabs = tabBarController()) {
        tabs->setSelectedIndex(index);
        return;
    }
    // Opened over the tab bar rather than as one of its tabs: the tab is
    // chosen first, so that it appears as the tab bar comes back.
    auto* navigation = navigationController();
    if (!navigation)
        return;
    // Takes the first tab bar in the navigation stack and pops every screen above it, this menu
    // included. Without one, nothing happens.
    for (const auto& screen : navigation->viewControllers())
        if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(screen)) {
            tabs->setSelectedIndex(index);
            navigation->popToViewController(*tabs, true);
            return;
        }
}

void MainView::noticeButAction()
{
    ns::requireMainThread();
    // The notice page gets whatever the last accepted reply held, which is a null value before the
    // first reply or when it had no notice.
    m_tempDict = m_noticeDict;
    auto notice = std::make_shared<NoticeWebView>();
    notice->initData(m_noticeDict);
    presentViewController(notice, true);
}

void MainView::homeAdvertCheck()
{
    ns::requireMainThread();
    for (TextAdvert& advert : m_textAdverts) {
        // Every line is blanked and its button hidden first, so an advert that has since been
        // withdrawn leaves neither its old title nor a working button.
        if (advert.label)
            advert.label->setText("");
        if (advert.button)
            advert.button->setHidden(true);
    }
    for (TextAdvert& advert : m_textAdverts) {
        // The record is stored even when it isn't an object, replacing the old one. It is kept
        // because advertButAction shows this copy and doesn't ask again.
        advert.record = AppAdvert::manager()->advertCheckWithKey(advert.key);
        if (!advert.record.is_object())
            continue;
        if (advert.label)
            advert.label->setText(ns::stringForKey(advert.record, "title"));
        if (advert.button)
            advert.button->setHidden(false);
    }
}

void MainView::advertButAction(ui::Control& sender)
{
    ns::requireMainThread();
    for (const TextAdvert& advert : m_textAdverts) {
        if (advert.button.get() == &sender) {
            // The tap is counted under the advert's own key before the advert is shown.
            AppCorvane::event(advert.key);
            showAdvert(advert.record);
            return;
        }
    }
}
