/*
 * Shows one market's quotes in a table and keeps them live, with a top bar and a slide-in panel
 * for changing market. A choice goes through kindDateLoadWithExcode to the shared AFMarketNetData,
 * whose delegate call leads to loadEnded, which redraws the table and calls udpStart. Three codes
 * carry the state: m_excode is the market chosen, m_loadingExcode the one requested, m_shownExcode
 * the one whose rows stand in the table, empty for none. The rows stay in the service and are read
 * through excodeListArray. Appearing starts this cycle; disappearing ends the feed, except on the
 * way to the detail screen.
 */
#include "quotes/MarketView.h"

#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "quotes/M1005Udp.h"
#include "quotes/MarketCell.h"
#include "quotes/MarketDetailView.h"
#include "quotes/MarketWatchList.h"
#include "shell/AccountScreens.h"
#include "shell/AppAdvert.h"
#include "shell/AppCorvane.h"
#include "shell/AppServices.h"
#include "shell/SVWaitingView.h"
#include "shell/SharedActions.h"
#include "shell/web/QVBbsView.h"

namespace {

constexpr double kRowHeight = 44;
constexpr double kHeaderHeight = 44;
// Twice kScreenWidth, which is why the table sits inside a sideways scroller.
constexpr double kListWidth = 640;
constexpr double kScreenWidth = 320;
// Taken off the height of both scrollers, and off the banner's y, when currentResolution() is not
// 3.
constexpr double kShortPhoneCut = 88;
constexpr double kBarHeight = 40;
// The marker lies along the bottom edge of the bar: 36 + 4 gives kBarHeight, 40.
constexpr double kMarkerY = 36;
constexpr double kMarkerHeight = 4;
constexpr double kPanelHeight = 500;
constexpr double kMarkerSeconds = 0.3;
constexpr double kPanelShowSeconds = 0.3;
constexpr double kPanelCloseSeconds = 0.5;
constexpr double kBounceSeconds = 0.15;
constexpr double kBounceScale = 0.8;
const ui::Color kPanelColor = ui::Color::fromRGB255(56, 56, 56);
const ui::Color kSeparatorColor = ui::Color::fromRGB255(46, 46, 46);
const ui::Color kBackgroundColor = ui::Color::fromRGB255(35, 35, 40);

// The panel's buttons, kindBut1 ... kindBut26, in order.
constexpr const char* kPanelMarkets[MarketView::kPanelButtonCount] = {
    "WGJS",  "WH",    "GJZS",   "LME",  "NYMEX", "COMEX", "IPE",   "NYBOT", "SGE",
    "JZCEC", "TJPME", "QILUCE", "TMRE", "HBOT",  "DYYCE", "BJBCE", "YRDCE", "SZPEC",
    "BPEX",  "XMPEX", "CCDPT",  "HNCEC", "JZMEX", "QDGJ", "HXCE",  "HFCE",
};
// The top bar, in order.
constexpr const char* kTopBarMarkets[] = { "CUSTOM", "JZCEC", "SGE", "WGJS", "LME",
                                           "COMEX",  "WH",    "NYMEX", "IPE", "GJZS" };

// excodeListArray returns a reference, so the empty answer needs an object that outlives the call.
const std::vector<AFQuote>& noRows()
{
    static const std::vector<AFQuote> none;
    return none;
}

// A code without a known name is shown as the code itself, so a button or the title does not end
// up blank for want of one.
std::string marketName(const std::string& excode)
{
    return AFMarketNetData::nameWithExcode(excode).value_or(excode);
}

// The watch list passes as a market here, but it has its own rows, its own load-end callback, its
// own failure flag and its own subscription code. The places that differ branch on this test.
bool isCustom(const std::string& excode) { return excode == AFMarketNetData::kCustomExcode; }

}  // namespace

MarketView::MarketView()
    : AppViewController(kLayoutName)
{
    bindOutlet("navScrollView", m_navScrollView);
    bindOutlet("navView", m_navView);
    for (int i = 0; i < kPanelButtonCount; ++i)
        bindOutlet(ns::format("kindBut%d", i + 1), m_kindButs[std::size_t(i)]);
    bindOutlet("butScrollView", m_butScrollView);
    bindOutlet("navUIImageView", m_navUIImageView);
    bindOutlet("navBut", m_navBut);
    bindOutlet("kindNameLab", m_kindNameLab);
    bindOutlet("kindScrollView", m_kindScrollView);
    bindOutlet("kindListTableView", m_kindListTableView);
    bindOutlet("tableHeadView1", m_tableHeadView1);
    bindOutlet("tableHeadView1_item_separator", m_tableHeadView1ItemSeparator);
    bindOutlet("marketAdvertBut", m_marketAdvertBut);
    bindOutlet("marketNavT1AdvertBut", m_marketNavT1AdvertBut);
    bindOutlet("marketNavT2AdvertBut", m_marketNavT2AdvertBut);
    bindOutlet("newsUIView", m_newsUIView);
    bindOutlet("newsTile", m_newsTile);
    bindOutlet("newsBut", m_newsBut);

    // The layout's actions run while the screen is alive: the view, which
    // holds them, belongs to the screen.
    bindAction("kindButAction:", [this](ui::Control& sender) { kindButAction(sender); });
    bindAction("navButAction:", std::function<void()>([this] { navButAction(); }));
    bindAction("handanClick:", std::function<void()>([this] { handanClick(); }));
    bindAction("shoutBill:", std::function<void()>([this] { shoutBill(); }));
    bindAction("newsShowAction:", std::function<void()>([this] { newsShowAction(); }));
    bindAction("marketAdvertButAction:", std::function<void()>([this] { marketAdvertButAction(); }));
    bindAction("marketNavAdvertButAction:", [this](ui::Control& sender) { marketNavAdvertButAction(sender); });
}

// The timer's block holds the screen weakly, so a late firing would do nothing; cancelling drops
// it from the run loop at once.
MarketView::~MarketView()
{
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_newsHideTimer)
        ns::RunLoop::main().cancelTimer(m_newsHideTimer);
}

// Works only while a shared_ptr owns the screen, so it must not be called from the constructor.
// Delegates, observers and weak captures are all made from it.
std::shared_ptr<MarketView> MarketView::self()
{
    return std::static_pointer_cast<MarketView>(shared_from_this());
}

std::shared_ptr<ui::Button> MarketView::kindBut(int number) const
{
    ns::requireMainThread();
    // Numbers count from 1 as in the layout: kindBut(1) is element 0, kindBut(26) is element 25,
    // and 0 or 27 gives null.
    return number >= 1 && number <= kPanelButtonCount ? m_kindButs[std::size_t(number - 1)] : nullptr;
}

// ---- Set-up

void MarketView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(kBackgroundColor);
    initView();
}

// Runs once the layout's views exist. The order matters: frames are corrected first, because the
// table's height and the banner's resting place are read from them further down.
void MarketView::initView()
{
    auto root = view();
    m_svWaitingView = std::make_shared<SVWaitingView>();
    m_svWaitingView->initView();
    root->addSubview(m_svWaitingView);

    m_kindScrollView->setShowsHorizontalScrollIndicator(false);
    m_navScrollView->setShowsVerticalScrollIndicator(false);
    if (AFUtils::currentResolution() != 3) {
        for (const auto& scroller : { m_kindScrollView, m_navScrollView }) {
            ui::Rect frame = scroller->frame();
            frame.size.height -= kShortPhoneCut;
            scroller->setFrame(frame);
        }
        m_newsUIView->setFrame(m_newsUIView->frame().offsetBy(0, -kShortPhoneCut));
    }

    // The eight columns are wider than the screen: the table scrolls sideways
    // inside its scroller.
    double listHeight = m_kindScrollView->frame().height();
    // The table is exactly as high as its scroller, so the scroller moves it only sideways and the
    // table does the vertical scrolling itself.
    m_kindListTableView->setFrame({ 0, 0, kListWidth, listHeight });
    m_kindScrollView->setContentSize(m_kindListTableView->frame().size);

    m_navView->setFrame({ 0, 0, kScreenWidth, kPanelHeight });
    m_navScrollView->setContentSize(m_navView->frame().size);
    m_navView->setBackgroundColor(kPanelColor);
    m_navScrollView->setBackgroundColor(kPanelColor);
    // The panel starts hidden; listViewShow reveals it.
    m_navScrollView->setHidden(true);

    m_kindListTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_tableHeadView1ItemSeparator->setBackgroundColor(kSeparatorColor);
    // The header is the table's section header, placed by the table.
    m_tableHeadView1->removeFromSuperview();
    m_kindListTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    m_kindListTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));

    // Fills the array from which initKindsScrollView makes its buttons, so it has to come first.
    initMarketKind();
    m_butScrollView->setShowsHorizontalScrollIndicator(false);
    initKindsScrollView();

    m_newsUIView->layer().cornerRadius = 2;
    // Without clipping, the banner's contents would be drawn over its rounded corners.
    m_newsUIView->setClipsToBounds(true);
    m_newsTile->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_newsTile->setNumberOfLines(0);
    m_newsUIView->setHidden(true);
    // The resting frame, taken after the shift for short screens. handleEvent bounces from this
    // one and not from the current frame, so a news item arriving in mid-bounce does not leave the
    // banner shrunken.
    m_bannerFrame = m_newsUIView->frame();

    // A market handed over before the first showing is kept.
    if (m_excode.empty())
        m_excode = kDefaultExcode;

    // The screen owns the view that holds the recognizer; a strong capture would close a cycle and
    // the screen would never be freed.
    std::weak_ptr<MarketView> weak = self();
    auto swipe = ui::SwipeGestureRecognizer::make(ui::SwipeGestureRecognizer::Left | ui::SwipeGestureRecognizer::Right,
                                                  [weak](ui::GestureRecognizer&) {
                                                      if (auto screen = weak.lock())
                                                          screen->handleSwipe();
                                                  });
    m_navView->addGestureRecognizer(swipe);
}

void MarketView::initMarketKind()
{
    // The panel looks its market up by button name, the top bar by position, hence a dictionary
    // for one and an array for the other.
    m_kindButMarketDict = ns::Value::object();
    for (int i = 0; i < kPanelButtonCount; ++i)
        m_kindButMarketDict[ns::format("kindBut%d", i + 1)] = kPanelMarkets[i];
    m_kindButMarketArray.assign(std::begin(kTopBarMarkets), std::end(kTopBarMarkets));
}

// Builds the bar anew from m_kindButMarketArray, so it can be run again after that array changes.
void MarketView::initKindsScrollView()
{
    // Walks a copy, because removing a subview changes the list being walked.
    for (const auto& subview : std::vector(m_butScrollView->subviews()))
        subview->removeFromSuperview();
    // The old marker went with the other subviews; forgetting it makes setNewsTypeButtonPointer
    // create one in the emptied bar.
    m_selectTitleUIImageView.reset();
    m_selectIndex = 0;
    // Left margin of the bar. Button i starts at 10 + i * kButtonWidth, and the 20 in the content
    // width below leaves the same margin on the right.
    m_xOffset = 10;
    std::weak_ptr<MarketView> weak = self();
    for (std::size_t i = 0; i < m_kindButMarketArray.size(); ++i) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect { m_xOffset + kButtonWidth * double(i), 0, kButtonWidth, kBarHeight });
        // typeButAction reads the tag back as an index into m_kindButMarketArray, so the array's
        // order must not change without rebuilding the buttons.
        button->setTag(int(i));
        button->setTitle(marketName(m_kindButMarketArray[i]));
        button->setTitleColor(ui::Color::white());
        button->titleLabel()->setFont(ui::Font::systemFont(14));
        button->addAction(
            [weak](ui::Control& sender) {
                if (auto screen = weak.lock())
                    screen->typeButAction(sender);
            },
            ui::Control::TouchUpInside);
        m_butScrollView->addSubview(button);
    }
    m_butScrollView->setContentSize({ 20 + kButtonWidth * double(m_kindButMarketArray.size()), 36 });
    setNewsTypeButtonPointer();
}

// Slides the marker under button m_selectIndex, creating it on first use. The bar scrolls only
// once the slide has ended.
void MarketView::setNewsTypeButtonPointer()
{
    if (!m_selectTitleUIImageView) {
        m_selectTitleUIImageView = std::make_shared<ui::ImageView>(
            ui::Rect { m_xOffset, kMarkerY, kButtonWidth, kMarkerHeight });
        m_selectTitleUIImageView->setImage(ui::Image::named("news_selected_blue.png"));
        m_butScrollView->addSubview(m_selectTitleUIImageView);
    }
    double x = m_xOffset + kButtonWidth * m_selectIndex;
    std::weak_ptr<MarketView> weak = self();
    ui::View::animate(
        kMarkerSeconds,
        [marker = m_selectTitleUIImageView, x] {
            marker->setFrame({ x, kMarkerY, kButtonWidth, kMarkerHeight });
        },
        [weak, x](bool) {
            // The rectangle begins 120 points left of the marker, so that neighbours on the left
            // come into view along with the selected button.
            if (auto screen = weak.lock())
                screen->m_butScrollView->scrollRectToVisible({ x - 120, 0, kScreenWidth, kBarHeight }, true);
        });
}

// Derives the marker's place from m_excode, for choices that were not made on the bar. LME taken
// from the panel gives index 4; NYBOT is not on the bar, so both index and marker keep their old
// values.
void MarketView::setNewsTypeButtonPointerWithKind()
{
    auto found = std::find(m_kindButMarketArray.begin(), m_kindButMarketArray.end(), m_excode);
    if (found == m_kindButMarketArray.end())
        return;  // not on the top bar: the marker stays
    m_selectIndex = int(found - m_kindButMarketArray.begin());
    setNewsTypeButtonPointer();
}

// ---- Choosing a market

void MarketView::typeButAction(ui::Control& sender)
{
    ns::requireMainThread();
    int tag = sender.tag();
    if (tag < 0 || tag >= int(m_kindButMarketArray.size()))
        return;
    m_selectIndex = tag;
    const std::string& code = m_kindButMarketArray[std::size_t(tag)];
    // The market is already the chosen one: no request is sent and its rows stay.
    if (code == m_excode) {
        ns::log(" ****** typeButAction same key ******");
        return;
    }
    kindDateLoadWithExcode(code);
    // kindDateLoadWithExcode moves the marker too, but not when it returns early because this
    // market is already loading, so it is placed here as well.
    setNewsTypeButtonPointer();
}

void MarketView::kindButAction(ui::Control& sender)
{
    ns::requireMainThread();
    // Stays 1 when the sender is none of the panel's buttons, which then counts as kindBut1, the
    // WGJS market.
    int number = 1;
    for (int i = 0; i < kPanelButtonCount; ++i) {
        if (m_kindButs[std::size_t(i)].get() == &sender) {
            number = i + 1;
            break;
        }
    }
    std::string code = ns::stringForKey(m_kindButMarketDict, ns::format("kindBut%d", number));
    if (code == m_excode) {
        ns::log(" ****** kindButAction same key ******");
        // Nothing to load, so the panel has to be closed here; otherwise kindDateLoadWithExcode
        // closes it when it starts a request.
        listViewClose();
        return;
    }
    kindDateLoadWithExcode(code);
}

// Takes the panel button's number as text: "4" becomes the key kindBut4 and so LME. A number that
// yields no code is ignored.
void MarketView::showkindTypeWithType(const std::string& type)
{
    ns::requireMainThread();
    std::string code = ns::stringForKey(m_kindButMarketDict, "kindBut" + type);
    if (code.empty())
        return;
    if (code == m_excode) {
        ns::log(" ****** kindButAction same key ******");
        listViewClose();
        return;
    }
    kindDateLoadWithExcode(code);
}

void MarketView::navButAction() { listViewShow(); }

void MarketView::handleSwipe() { listViewClose(); }

void MarketView::listViewShow()
{
    ns::requireMainThread();
    // Shown before the animation starts, since a hidden panel would not be seen sliding in.
    m_navScrollView->setHidden(false);
    ui::View::animate(kPanelShowSeconds, [panel = m_navScrollView] {
        ui::Rect frame = panel->frame();
        frame.origin.x = 0;
        panel->setFrame(frame);
    });
}

// Moves the panel one screen width to the left and hides it only when the slide has ended, so that
// the movement stays visible.
void MarketView::listViewClose()
{
    ns::requireMainThread();
    std::weak_ptr<ui::ScrollView> weakPanel = m_navScrollView;
    ui::View::animate(
        kPanelCloseSeconds,
        [panel = m_navScrollView] {
            ui::Rect frame = panel->frame();
            frame.origin.x = -kScreenWidth;
            panel->setFrame(frame);
        },
        [weakPanel](bool) {
            if (auto panel = weakPanel.lock())
                panel->setHidden(true);
        });
}

// ---- Loading

void MarketView::marketDataLoadWithExcode(const std::string& excode) { m_excode = excode; }

// The common way into a load, for taps, routes and appearances. With WGJS shown and LME tapped,
// m_excode and m_loadingExcode become LME, m_shownExcode becomes empty and the table has no rows
// until loadEnded sets it to LME. Asking again for the market already shown leaves its rows in
// place while the request runs.
void MarketView::kindDateLoadWithExcode(const std::string& excode)
{
    ns::requireMainThread();
    // Before its first showing the screen has no views yet (a pushed route
    // may ask first): the code waits for that showing, which loads it.
    if (!isViewLoaded()) {
        marketDataLoadWithExcode(excode);
        return;
    }
    // Started even if the request turns out to be running already; loadEnded stops it in both
    // cases.
    m_svWaitingView->startAnim();
    m_excode = excode;
    AppCorvane::marketEvent(excode);
    m_kindNameLab->setText(marketName(excode));
    // The quote service calls back its one list delegate: another screen
    // that loaded since (the trading tab) took the running load's end.
    std::shared_ptr<AFMarketNetData> data = AFMarketNetData::manager();
    // Compared with the current delegate below: if another screen has taken that place, the end of
    // the running load will not be reported here, and waiting for it would leave the waiting view
    // turning.
    auto me = std::static_pointer_cast<AFMarketListDataDelegate>(self());
    if (m_isLoading && m_loadingExcode == excode && data->listDataDelegate() == me) {
        ns::log(" isLoading .... you need wait");
        return;
    }
    data->setListDataDelegate(me);
    // A load of another market may still run: its reply is dropped by the
    // quote service (a newer list load) or ignored here (another kind).
    m_isLoading = true;
    m_loadingExcode = excode;
    listViewClose();
    setNewsTypeButtonPointerWithKind();
    if (excode != m_shownExcode) {
        // The rows of the market shown before never stand under this name,
        // not even when the new load fails.
        m_shownExcode.clear();
        // Must follow the clearing of m_shownExcode, which makes excodeListArray answer with no
        // rows, and precede listDataDestroy, so that the table has let go of the old rows before
        // the service drops them.
        m_kindListTableView->reloadData();
        if (!isCustom(excode))
            data->listDataDestroy();
    }
    data->listDataLoadWithExcode(excode);
}

// End of an ordinary market's load. If the watch list has been chosen meanwhile, a late market
// reply stops here and leaves the waiting view and the loading flag alone.
void MarketView::marketListDataLoadEnd()
{
    ns::requireMainThread();
    if (!m_isLoading || isCustom(m_loadingExcode))
        return;  // not the load this screen waits for
    loadEnded();
}

// Counterpart of marketListDataLoadEnd for the watch list; it ignores the call while an ordinary
// market is loading.
void MarketView::marketSelfCodeDataLoadEnd()
{
    ns::requireMainThread();
    if (!m_isLoading || !isCustom(m_loadingExcode))
        return;
    ns::log(ns::format(" customCodeListArray = %@", AFMarketNetData::manager()->marketCustomCodeData()));
    loadEnded();
}

// Shared end of both kinds of load, successful or not. The waiting view and the loading flag are
// settled first, so the early return below cannot leave the screen stuck in loading.
void MarketView::loadEnded()
{
    m_svWaitingView->stopAnim();
    m_isLoading = false;
    std::shared_ptr<AFMarketNetData> data = AFMarketNetData::manager();
    const AFQuoteList& rows = isCustom(m_loadingExcode) ? data->customQuotes() : data->listQuotes();
    // The person learns why a market shows no rows; the next appearance or
    // market tap loads again.
    if (m_isShowing && (isCustom(m_loadingExcode) ? data->customLoadFailed() : data->listLoadFailed()))
        AFUtils::alertMessage(kNetworkFailure);
    if (!rows.isLoaded())
        return;  // no list at all: the table and the feed stay as they are
    // Set before the redraw and the subscription, since excodeListArray and udpStart both go by
    // it; with the old value the table would stay empty or read the wrong list.
    m_shownExcode = m_loadingExcode;
    m_kindListTableView->reloadData();
    udpStart();
}

// Returns the service's own rows, not a copy, so callers should read them at once and not keep the
// reference across a load.
const std::vector<AFQuote>& MarketView::excodeListArray() const
{
    ns::requireMainThread();
    if (m_shownExcode.empty())
        return noRows();
    // The typed records: a pushed quote changes them in place, where a
    // dictionary view of them would be rebuilt whole at the next read.
    std::shared_ptr<AFMarketNetData> data = AFMarketNetData::manager();
    return (isCustom(m_shownExcode) ? data->customQuotes() : data->listQuotes()).rows();
}

// Subscribes for the market whose rows are shown, not the one merely chosen, so pushed quotes
// match the table even while another load is running.
void MarketView::udpStart()
{
    ns::requireMainThread();
    // A load that ends after the screen has gone subscribes nothing: the
    // next appearance loads and subscribes again.
    if (!m_isShowing || m_shownExcode.empty())
        return;
    std::string code = m_shownExcode;
    if (isCustom(code)) {
        // The feed cannot be asked for the watch list by its own marker code; the service supplies
        // the code to subscribe with instead.
        code = AFMarketNetData::manager()->marketCustomCode();
        ns::log(ns::format(" custom udpCode = %@", code));
    }
    // feedUser() names this screen to the feed; viewWillDisappear passes the same value to udpEnd.
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeListAndDetail, code, feedUser());
}

// ---- Appearing and disappearing

void MarketView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    AppCorvane::event("M_MARKET");
    AppCorvane::beginLogPageView("Market");
    // Registered on appearing and removed on disappearing, so news items reach the banner only
    // while the screen shows.
    ns::NotificationCenter::defaultCenter().addObserver<MarketView>(
        self(), M1005Udp::kNotification, nullptr,
        [](MarketView& screen, const ns::Notification& n) { screen.handleEvent(n); });
    ns::log(" MarketView ****** viewWillAppear ****** ");
    // Has to precede the load: loadEnded alerts and udpStart subscribes only when this is set.
    m_isShowing = true;
    if (m_excode.empty())
        return;
    if (m_isGoDetailView) {
        // Used up by one return from the detail screen, so that the next ordinary appearance does
        // a full load again.
        m_isGoDetailView = false;
        ns::log(" ****** viewWillAppear isGoDetailView ****** ");
        if (watchListChanged())
            kindDateLoadWithExcode(m_excode);
        else
            udpStart();  // the subscription goes on, also after another tab ended it
        return;
    }
    kindDateLoadWithExcode(m_excode);
}

// Decides, on the way back from the detail screen, between a new load and merely resuming the feed
// for the rows still in the table.
bool MarketView::watchListChanged() const
{
    // The watch list compares its stored codes with those it loaded; other
    // markets follow the quote service's own test.
    if (isCustom(m_shownExcode))
        return MarketWatchList::changeSinceLoad() != MarketWatchList::Change::None;
    return AFMarketNetData::manager()->marketSelfCodeIsChange();
}

void MarketView::viewDidAppear(bool animated) { AppViewController::viewDidAppear(animated); }

void MarketView::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillDisappear(animated);
    ns::log(" MarketView ****** viewWillDisappear ****** ");
    AppCorvane::endLogPageView("Market");
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    // A load may still be running; from here on its end can update the table but neither alerts
    // nor subscribes.
    m_isShowing = false;
    // On the way to the detail screen the subscription is left running; udpStart renews it on
    // return if the rows have not changed.
    if (!m_isGoDetailView)
        AFUdpManager::udpManager()->udpEnd(feedUser());
    else
        ns::log(" ****** viewWillDisappear isGoDetailView ****** ");
}

// ---- Table

int MarketView::numberOfRows(ui::TableView&, int) { return int(excodeListArray().size()); }

std::shared_ptr<ui::TableViewCell> MarketView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    // Keeps the record of the row drawn last; a row without a quote leaves the earlier record in
    // place.
    if (const AFQuote* quote = MarketCell::quoteAt(excodeListArray(), indexPath.row))
        m_tempDict = quote->toValue();
    return MarketCell::cellForQuote(table, excodeListArray(), indexPath.row);
}

std::optional<double> MarketView::heightForRow(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

std::optional<double> MarketView::heightForHeader(ui::TableView&, int) { return kHeaderHeight; }

// The same view is handed out at each call, which is why initView took it out of the layout's
// hierarchy.
std::shared_ptr<ui::View> MarketView::viewForHeader(ui::TableView&, int) { return m_tableHeadView1; }

// Opens the detail screen for the tapped row. Each reason to give up is checked before
// m_isGoDetailView is set, so a tap that leads nowhere changes no state.
void MarketView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    table.deselectRow(indexPath, false);
    const AFQuote* quote = MarketCell::quoteAt(excodeListArray(), indexPath.row);
    if (!quote)
        return;
    ns::Value row = quote->toValue();
    std::string code = m_shownExcode;
    // A watch-list row can come from different markets, and the detail screen needs the real one,
    // so it is looked up by the row's Code.
    if (isCustom(code)) {
        std::optional<std::string> excode =
            AFMarketNetData::manager()->marketCustomExcodeWithCode(ns::stringForKey(row, "Code"));
        if (!excode) {
            ns::log(ns::format(" no market for watch-list code %@", ns::stringForKey(row, "Code")));
            return;
        }
        code = *excode;
    }
    // With the flag set but no screen pushed, the next disappearance would wrongly leave the feed
    // running.
    if (!navigationController())
        return;
    // Set before the push, because viewWillDisappear reads it to decide whether to end the feed.
    m_isGoDetailView = true;
    m_tempDict = row;
    m_marketDetailView = std::make_shared<MarketDetailView>();
    m_marketDetailView->initDataWithKey(code, row);
    open(m_marketDetailView, "the quote detail");
}

// ---- Live-flash banner

void MarketView::handleEvent(const ns::Notification& notification)
{
    ns::requireMainThread();
    const ns::Value& item = notification.userInfo;
    if (!item.is_object())
        return;
    int type = ns::intValue(ns::stringForKey(item, "newstype"));
    int level = ns::intValue(ns::stringForKey(item, "importantlevel"));
    // Type 118 is dropped whatever its level, and other types need level 2 or more: type 5 with
    // level 2 is shown, with level 1 it is not.
    if (type == 118 || level < 2)
        return;
    // Kept for newsShowAction, which opens the item shown last; a newer item overwrites it
    // together with the banner's text.
    m_lastNewsId = ns::stringForKey(item, "newsid");
    m_lastNewsTitle = ns::stringForKey(item, "newstitle");
    m_lastNewsTime = ns::stringForKey(item, "publishtime");
    m_newsTile->setText(m_lastNewsTitle);
    m_newsUIView->setHidden(false);

    // A short bounce: to 0.8 of its size about its centre and back.
    ui::Rect frame = m_bannerFrame;
    // (1 - 0.8) / 2 takes a tenth off each side: a 300 by 60 banner is inset by 30 and 6 and
    // becomes 240 by 48 around the same centre.
    ui::Rect small = frame.insetBy(frame.width() * (1 - kBounceScale) / 2, frame.height() * (1 - kBounceScale) / 2);
    std::weak_ptr<ui::View> weakBanner = m_newsUIView;
    ui::View::animate(
        kBounceSeconds, [banner = m_newsUIView, small] { banner->setFrame(small); },
        [weakBanner, frame](bool) {
            if (auto banner = weakBanner.lock())
                ui::View::animate(kBounceSeconds, [banner, frame] { banner->setFrame(frame); });
        });
    // Each accepted item starts the banner's display time afresh.
    newsDelayAction();
}

void MarketView::newsDelayAction()
{
    ns::requireMainThread();
    // Zero means no timer is pending. Without the cancel, the timer of an earlier item would hide
    // a newer one too soon.
    if (m_newsHideTimer)
        ns::RunLoop::main().cancelTimer(m_newsHideTimer);
    std::weak_ptr<MarketView> weak = self();
    m_newsHideTimer = ns::performAfterDelay(kBannerSeconds, [weak] {
        if (auto screen = weak.lock()) {
            // The timer has fired, so its number is forgotten before anything can try to cancel
            // it.
            screen->m_newsHideTimer = 0;
            screen->newsDelayHidden();
        }
    });
}

void MarketView::newsDelayHidden() { m_newsUIView->setHidden(true); }

// ---- Buttons

void MarketView::handanClick()
{
    ns::requireMainThread();
    openLoginOrAccountPage();
}

void MarketView::shoutBill()
{
    ns::requireMainThread();
    open(std::make_shared<QVBbsView>(), "the forum page");
}

void MarketView::newsShowAction()
{
    ns::requireMainThread();
    // The hide timer is left running; if it fires later it finds the banner already hidden, and a
    // new item cancels it first.
    m_newsUIView->setHidden(true);
    ns::Value article { { "NewsID", m_lastNewsId }, { "NewsTitle", m_lastNewsTitle }, { "NewsTime", m_lastNewsTime },
                        { "FirstColImage", "" } };
    if (auto actions = SharedActions::manager())
        actions->kuaiXunHandle(article);
    else
        ns::log(" MarketView: no shared actions for the live-flash article");
}

void MarketView::marketAdvertButAction() { showAdvert(m_advertDict); }

void MarketView::marketNavAdvertButAction(ui::Control& sender)
{
    ns::requireMainThread();
    // Both navigation adverts share one layout action and are told apart by the button's identity;
    // another sender does nothing.
    if (&sender == m_marketNavT1AdvertBut.get())
        showAdvert(m_advertNavT1Dict);
    else if (&sender == m_marketNavT2AdvertBut.get())
        showAdvert(m_advertNavT2Dict);
}

// Looks up the three advert records and fits the buttons to them. The first key depends on
// m_excode, so that record belongs to the market chosen at the time of the call, while the other
// two are the same for all markets.
void MarketView::appMarketAdvertCheck()
{
    ns::requireMainThread();
    std::shared_ptr<AppAdvert> adverts = AppAdvert::manager();
    m_advertDict = adverts->advertCheckWithKey(AppAdvert::marketKeyWithExcode(m_excode));
    m_advertNavT1Dict = adverts->advertCheckWithKey("ADVERT_MARKET_NAV_T1");
    m_advertNavT2Dict = adverts->advertCheckWithKey("ADVERT_MARKET_NAV_T2");
    // The pairs hold references to the members, so neither buttons nor records are copied; each
    // button must stand beside its own record.
    const std::pair<const std::shared_ptr<ui::Button>&, const ns::Value&> buttons[] = {
        { m_marketAdvertBut, m_advertDict },
        { m_marketNavT1AdvertBut, m_advertNavT1Dict },
        { m_marketNavT2AdvertBut, m_advertNavT2Dict },
    };
    for (const auto& [button, record] : buttons) {
        // A record that is not an object means no advert: the button is hidden and keeps its old
        // title. The title is set before a button is shown, so an outdated one does not appear.
        bool exists = record.is_object();
        if (exists)
            button->setTitle(ns::stringForKey(record, "title"));
        button->setHidden(!exists);
    }
}
