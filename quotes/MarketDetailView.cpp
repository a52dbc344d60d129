/*
 * Runs the detail screen of one instrument: a price header, the time-share chart, the K-line chart
 * with its indicator, and a list of live ticks. initDataWithKey takes the instrument, initView
 * builds the charts and menus once the layout is there, and refresh fills the header and asks the
 * shared market manager for the series. Replies come back through the load-end methods, which
 * redraw the charts and, for the time-share, start the timer. Pushed quotes enter through
 * handleUdpNotification while the screen is visible and update the held quote, the tick list and
 * both series. The time-share series lives in the shared AFMarketData model, while the K-line
 * series are kept here by period. The methods expect the main thread, and the delegates can be set
 * only once a shared pointer owns the screen.
 */
#include "quotes/MarketDetailView.h"

#include "AFLib/AFDbManager.h"
#include "AFLib/AFFingerView.h"
#include "AFLib/AFKLineQuartzView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFQuote.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFTimeQuartzView.h"
#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AFVolumeQuartzView.h"
#include "AFLib/AppSetting.h"
#include "AFLib/MarketKpiInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "quotes/KLineTickMerger.h"
#include "quotes/PatternLabel.h"
#include "quotes/QuoteChange.h"
#include "shell/AccountScreens.h"
#include "shell/AppAdvert.h"
#include "shell/AppServices.h"
#include "shell/SVWaitingView.h"
#include "shell/web/QVBbsView.h"

#include <cmath>

namespace {

constexpr double kScreenWidth = 320;
// Height of the footer, also left free by the mask under an open menu. The menu positions in
// initView subtract a literal 44 for the same strip, so the two have to change together.
constexpr double kFootHeight = 44;
constexpr double kMenuCornerRadius = 6;
constexpr double kKpiStripSeconds = 0.25;
constexpr const char* kTickCellIdentifier = "TimeHandCellIdentifier";
// Tags by which cellForRow finds the three labels again in a reused cell; they have to differ from
// each other.
constexpr int kTickTimeTag = 5005;
constexpr int kTickLastTag = 5006;
constexpr int kTickVolumeTag = 5007;
// This title doubles as the state of the watch-list button: codeSelfAction adds the code when the
// button shows it and removes the code otherwise.
constexpr const char* kAddSelf = "+自选";

// A scale value; one that rounds to zero shows no minus sign.
std::string scaleText(double value, int digits)
{
    std::string text = AFFingerView::priceText(value, digits);
    // The text counts as zero when it holds nothing but minus signs, zeros and points. With two
    // digits "-0.00" becomes "0.00", while "-0.05" has a 5 in it and keeps its sign.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}
constexpr const char* kRemoveSelf = "-自选";
const ui::Color kActivePageColor = ui::Color::fromRGB255(22, 126, 251);
const ui::Color kEvenRowColor = ui::Color::fromRGB255(50, 50, 56);
const ui::Color kOddRowColor = ui::Color::fromRGB255(35, 35, 40);

// The period menu, button by button.
constexpr const char* kKLineTypes[] = { "min1", "min5", "min15", "min30", "min60", "hr2", "hr4", "day", "week" };
// The time-share axis labels (left, centre, right) and the market's session
// times they show.
constexpr const char* kTimeAxisOutlets[] = { "timeLeftLab", "timeCenterLab", "timeRightLab" };
// Keys of the quote row, matched by index with kTimeAxisOutlets: refresh writes the value of key i
// into axis label i.
constexpr const char* kTimeAxisKeys[] = { "Start", "Middle", "End" };
// The pages and the footer's page buttons, in page order: time-share,
// K-line, ticks.
constexpr const char* kPageOutlets[] = { "timeUIView", "klineUIView", "handUIView" };
constexpr const char* kFootPageOutlets[] = { "footTimeBut", "footKlineBut", "footTimeHandBut" };

// A price of the quote row as a number (0 when the row has none).
double numberOf(const ns::Value& row, const char* key)
{
    const ns::Value* value = ns::find(row, key);
    return value ? ns::doubleValue(*value) : 0.0;
}

// A field of the quote row as text, or `held` when the row does not carry it.
std::string pushedOr(const ns::Value& quote, const char* key, const std::string& held)
{
    const ns::Value* value = ns::find(quote, key);
    // A field that is present but null counts as missing, so the held value survives it.
    if (!value || value->is_null())
        return held;
    // A string is taken as it stands; another kind of value, such as a number, is turned into text
    // first.
    return value->is_string() ? value->get<std::string>() : ns::description(*value);
}

}  // namespace

// Ties the layout's outlets and actions to this object by name. Nothing here touches a view,
// because the labels and buttons are filled in only when the layout loads. self() cannot be used
// yet, as no shared pointer owns the object during construction; that is why delegates are set in
// initView.
MarketDetailView::MarketDetailView()
    : AppViewController(kLayoutName)
{
    // The layout contains a PatternLabel for the last price, so the class is registered before the
    // layout is loaded.
    PatternLabel::registerLayoutClass();
    bindOutlet("firstUIView", m_firstUIView);
    bindOutlet("codeNameLab", m_codeNameLab);
    bindOutlet("codeLastLab", m_codeLastLab);
    bindOutlet("codeUpDownLab", m_codeUpDownLab);
    bindOutlet("codeUpDownRateLab", m_codeUpDownRateLab);
    bindOutlet("codeOpenLab", m_codeOpenLab);
    bindOutlet("codeHighLab", m_codeHighLab);
    bindOutlet("codeLowLab", m_codeLowLab);
    bindOutlet("codeLastCloseLab", m_codeLastCloseLab);
    bindOutlet("codeTimeLab", m_codeTimeLab);
    bindOutlet("codeBuyLab", m_codeBuyLab);
    bindOutlet("codeSellLab", m_codeSellLab);
    bindOutlet("codeSelfBut", m_codeSelfBut);
    bindOutlet("marketAdvertBut", m_marketAdvertBut);
    for (std::size_t i = 0; i < m_pageViews.size(); ++i)
        bindOutlet(kPageOutlets[i], m_pageViews[i]);
    bindOutlet("timeScrollView", m_timeScrollView);
    bindOutlet("timeVolumeScrollView", m_timeVolumeScrollView);
    // Numbered outlets count from 1 in the layout and from 0 here: index 0 binds "timeLab1". The
    // array sizes decide how many names are looked up.
    for (std::size_t i = 0; i < m_timeLabs.size(); ++i)
        bindOutlet(ns::format("timeLab%d", int(i + 1)), m_timeLabs[i]);
    bindOutlet("timeMaxVolumeLab", m_timeMaxVolumeLab);
    for (std::size_t i = 0; i < m_timeAxisLabs.size(); ++i)
        bindOutlet(kTimeAxisOutlets[i], m_timeAxisLabs[i]);
    bindOutlet("timeMessageLab", m_timeMessageLab);
    bindOutlet("klineScrollView", m_klineScrollView);
    bindOutlet("kpiScrollView", m_kpiScrollView);
    for (std::size_t i = 0; i < m_klineMALabs.size(); ++i)
        bindOutlet(ns::format("klineMALab%d", int(i + 1)), m_klineMALabs[i]);
    bindOutlet("klineTypeLab", m_klineTypeLab);
    for (std::size_t i = 0; i < m_klineLabs.size(); ++i)
        bindOutlet(ns::format("klineLab%d", int(i + 1)), m_klineLabs[i]);
    bindOutlet("kpiTypeLab", m_kpiTypeLab);
    bindOutlet("kpiLab1", m_kpiLab1);
    bindOutlet("kpiLab2", m_kpiLab2);
    bindOutlet("kpiInfoUIView", m_kpiInfoUIView);
    bindOutlet("klinePlusBut", m_klinePlusBut);
    bindOutlet("klineMinusBut", m_klineMinusBut);
    bindOutlet("klineMessageLab", m_klineMessageLab);
    bindOutlet("handUITableView", m_handUITableView);
    bindOutlet("klineTypeUIView", m_klineTypeUIView);
    for (std::size_t i = 0; i < m_klineTypeButs.size(); ++i)
        bindOutlet(ns::format("klineTypeBut%d", int(i + 1)), m_klineTypeButs[i]);
    bindOutlet("kpiTypeUIView", m_kpiTypeUIView);
    for (std::size_t i = 0; i < m_kpiTypeButs.size(); ++i)
        bindOutlet(ns::format("kpiTypeBut%d", int(i + 1)), m_kpiTypeButs[i]);
    bindOutlet("footUIView", m_footUIView);
    for (std::size_t i = 0; i < m_footPageButs.size(); ++i)
        bindOutlet(kFootPageOutlets[i], m_footPageButs[i]);
    bindOutlet("footKlineTypeBut", m_footKlineTypeBut);
    bindOutlet("footKlineKpiBut", m_footKlineKpiBut);

    // The layout's actions run while the screen is alive: the view, which
    // holds them, belongs to the screen.
    bindAction("backAction:", std::function<void()>([this] { backAction(); }));
    bindAction("footButAction:", [this](ui::Control& sender) { footButAction(sender); });
    bindAction("footButLineAction:", [this](ui::Control& sender) { footButLineAction(sender); });
    bindAction("klineTypeAction:", [this](ui::Control& sender) { klineTypeAction(sender); });
    bindAction("kpiTypeAction:", [this](ui::Control& sender) { kpiTypeAction(sender); });
    bindAction("klinePlusMinusAction:", [this](ui::Control& sender) { klinePlusMinusAction(sender); });
    bindAction("codeSelfAction:", std::function<void()>([this] { codeSelfAction(); }));
    bindAction("PricewarningButClick:", std::function<void()>([this] { PricewarningButClick(); }));
    bindAction("handanBtn:", std::function<void()>([this] { handanBtn(); }));
    bindAction("shoutBill:", std::function<void()>([this] { shoutBill(); }));
    bindAction("marketAdvertButAction:", std::function<void()>([this] { marketAdvertButAction(); }));
}

// Leaves neither an observer nor a running timer behind if the screen goes away without
// viewWillDisappear. stopTimer checks for the main thread, so the last reference has to be
// released there.
MarketDetailView::~MarketDetailView()
{
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    stopTimer();
}

// Needs a shared pointer that already owns the screen; without one shared_from_this throws
// std::bad_weak_ptr.
std::shared_ptr<MarketDetailView> MarketDetailView::self()
{
    return std::static_pointer_cast<MarketDetailView>(shared_from_this());
}

// Hands out the stored series for a period, or null when there is none. It is not read-only:
// kLineLastLineDataRefresh merges ticks into the object it gets from here.
std::shared_ptr<AFKLineBars> MarketDetailView::kLineBarSeries(const std::string& kLineType) const
{
    ns::requireMainThread();
    return m_kLineAllTypeDictionary.bars(kLineType);
}

ns::Value MarketDetailView::kLineBars(const std::string& kLineType) const
{
    std::shared_ptr<AFKLineBars> bars = kLineBarSeries(kLineType);
    return bars ? AFKLineBarList::toValue(*bars) : ns::Value();
}

std::string MarketDetailView::price(double value) const { return AFFingerView::priceText(value, m_digits); }

// ---- Opening

void MarketDetailView::initDataWithKey(const std::string& excode, const ns::Value& codeDict)
{
    ns::requireMainThread();
    m_excode = excode;
    // Anything but an object is replaced by an empty one, so the lookups that follow, and those
    // refresh makes later, work on an object and find no keys.
    m_codeDict = codeDict.is_object() ? codeDict : ns::Value::object();
    m_codeName = ns::stringForKey(m_codeDict, "Name");
    m_codeCode = ns::stringForKey(m_codeDict, "Code");
    // Filled by position, so the order has to follow the members of the quote: last, open, high,
    // low, previous close, time.
    m_quote = { numberOf(m_codeDict, "Last"), numberOf(m_codeDict, "Open"), numberOf(m_codeDict, "High"),
        numberOf(m_codeDict, "Low"), numberOf(m_codeDict, "LastClose"),
        ns::longLongValue(pushedOr(m_codeDict, "QuoteTime", "")) };
    // The row only chooses how many digits a price shows (0 to 8); it never
    // becomes part of a format text.
    std::string decimal = pushedOr(m_codeDict, "Decimal", "");
    m_digits = AFFingerView::decimalDigits(decimal);
    // The doubled percent sign yields a literal one: with two digits the text becomes "%.2f". It
    // is logged below; the prices on this screen are formatted by price(), from m_digits.
    m_priceFormat = ns::format("%%.%df", m_digits);
    ns::log(ns::format(" code_decimal = %@, code_decimal_format = %@", decimal, m_priceFormat));
    m_draw = ns::intValue(pushedOr(m_codeDict, "Draw", "0"));
    AFMarketData::data()->setDraw(m_draw);
    // A screen opened again for another instrument starts afresh: no reply
    // asked for the one before is taken, and its series is cleared first.
    m_kLineAllTypeDictionary.clear();
    m_timeSeriesCleared = false;
    // Only marks the reset as due. needInitUIView carries it out at the next viewDidLoad or
    // viewDidAppear, when the views exist.
    m_isNeedInitView = true;
}

// ---- Life cycle

void MarketDetailView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    // The first view of the layout stands for all of them. Without it the set-up stops here, the
    // charts are never created, and viewDidAppear leaves early on the missing K-line chart.
    if (!m_firstUIView) {
        ns::log(" MarketDetailView: no layout, the screen stays empty");
        return;
    }
    // The order matters: initView creates the charts, needInitUIView empties them for the new
    // instrument, and refresh then requests data to draw in them.
    initView();
    AFMarketNetData::manager()->setDetaileDataDelegate(std::static_pointer_cast<AFMarketDetaileDataDelegate>(self()));
    needInitUIView();
    refresh();
}

void MarketDetailView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    // The manager is shared between screens, so this screen puts itself forward again each time it
    // comes back, before any request is made.
    AFMarketNetData::manager()->setDetaileDataDelegate(std::static_pointer_cast<AFMarketDetaileDataDelegate>(self()));
}

void MarketDetailView::viewDidAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewDidAppear(animated);
    if (!m_kLineQuartzView)
        return;  // the layout did not load
    // The flag keeps the screen registered once at most, since a second registration could handle
    // each batch twice. viewWillDisappear removes the observer and clears the flag.
    if (!m_observing) {
        m_observing = true;
        ns::NotificationCenter::defaultCenter().addObserver<MarketDetailView>(
            self(), AFUdpManager::kNotifDetail, nullptr,
            [](MarketDetailView& screen, const ns::Notification& n) { screen.handleUdpNotification(n); });
    }
    AFMarketNetData::manager()->setDetaileDataDelegate(std::static_pointer_cast<AFMarketDetaileDataDelegate>(self()));
    // Does nothing on a plain return to the screen, as viewDidLoad has already used up the flag;
    // it resets the pages only after another initDataWithKey. refresh runs either way: it loads
    // the time-share again and takes the K-line from the stored series if there is one.
    needInitUIView();
    refresh();
    ns::log(" ********** MaettDetailView viewDidAppear ********** ");
}

// Stops everything that could change the screen while it is hidden: the pushed quotes, the timer
// and the crosshair. The observer returns in viewDidAppear; the timer returns when the time-share
// load started there has ended.
void MarketDetailView::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillDisappear(animated);
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    m_observing = false;
    stopTimer();
    fingerViewDestory();
}

void MarketDetailView::viewDidDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewDidDisappear(animated);
    destory();
}

// Releases what the charts hold and empties the tick list. The chart objects themselves stay, so
// viewDidAppear can fill them again. The null checks cover a screen whose layout did not load.
void MarketDetailView::destory()
{
    for (AFQuartzView* chart : std::initializer_list<AFQuartzView*> {
             m_quartzTimeView.get(), m_quartzVolumeView.get(), m_kLineQuartzView.get(), m_kpiQuartzView.get() })
        if (chart)
            chart->distory();
    m_timeHandArray.clear();
    // The table reads its row count from m_timeHandArray, so it has to reload whenever the list is
    // emptied.
    if (m_handUITableView)
        m_handUITableView->reloadData();
}

// ---- Set-up

void MarketDetailView::initView()
{
    auto root = view();
    AFSetting::load(AFUtils::currentResolution());
    m_subviewH = kSubviewH;
    // On this resolution the pages grow by kTallExtra, and what sits at their lower edge, the time
    // axis and the lower indicator label, moves down by the same amount. m_subviewH is settled
    // here because the page frames and the crosshair view below use it.
    if (AFUtils::currentResolution() == 3) {
        m_subviewH = kSubviewH + kTallExtra;
        for (const auto& label : m_timeAxisLabs)
            label->setFrame(label->frame().offsetBy(0, kTallExtra));
        m_kpiLab2->setFrame(m_kpiLab2->frame().offsetBy(0, kTallExtra));
        m_footUIView->setFrame({ 0, 464, kScreenWidth, kFootHeight });
    }
    for (const auto& page : m_pageViews) {
        page->setFrame({ 0, kSubviewY, kScreenWidth, m_subviewH });
        m_firstUIView->addSubview(page);
        page->setHidden(page != m_pageViews.front());  // the time-share page first
    }

    // The menus pop up from the footer with rounded corners. Each shows the
    // size its layout gives it (the platform's menus are masked to that),
    // which ends on the footer: a frame as tall as the menu's origin alone
    // would ask for would cover the footer and the menu's own button.
    double screenHeight = AppSetting::manager()->appScreenHeight();
    ns::log(ns::format(" view_h = %f", screenHeight));
    for (const auto& menu : { m_klineTypeUIView, m_kpiTypeUIView }) {
        menu->layer().cornerRadius = kMenuCornerRadius;
        menu->setClipsToBounds(true);
        menu->setHidden(true);
    }
    auto place = [](const std::shared_ptr<ui::View>& menu, double x, double y) {
        menu->setFrame({ x, y, menu->bounds().width(), menu->bounds().height() });
    };
    // The first menu starts 220 points above the bottom of the screen (44 + 184 - 8), the second
    // 179 points (44 + 186 - 51). On a screen 480 high that gives y = 260 and y = 301.
    place(m_klineTypeUIView, 130, screenHeight - 44 - 184 + 8);
    place(m_kpiTypeUIView, 176, screenHeight - 44 - 186 + 51);

    // While a menu is open a clear mask over the screen closes it on a tap.
    ui::Rect bounds = root->bounds();
    // The mask ends above the footer, so the footer's buttons still take taps while a menu is open
    // and the button that opened a menu can close it again.
    m_footMaskUIView = std::make_shared<ui::View>(ui::Rect { 0, 0, bounds.width(), bounds.height() - kFootHeight });
    m_footMaskUIView->setHidden(true);
    // The screen owns the mask and the mask owns the recognizer. A strong pointer in the callback
    // would close that ring and the screen would never be freed.
    std::weak_ptr<MarketDetailView> weak = self();
    m_footMaskUIView->addGestureRecognizer(ui::TapGestureRecognizer::make([weak](ui::GestureRecognizer&) {
        if (auto screen = weak.lock())
            screen->footTapGestureEvent();
    }));
    // Added in this order so that the menus lie above the mask; with the mask on top, a tap on a
    // menu button would only close the menu.
    root->addSubview(m_footMaskUIView);
    root->addSubview(m_klineTypeUIView);
    root->addSubview(m_kpiTypeUIView);

    m_handUITableView->setShowsHorizontalScrollIndicator(false);
    m_handUITableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_handUITableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    m_handUITableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));

    AFMarketNetData::manager()->setDetaileDataDelegate(std::static_pointer_cast<AFMarketDetaileDataDelegate>(self()));
    // Has to come before the crosshair view is set up, because that view is handed to the K-line
    // chart created here.
    initQuartzView();

    // Covers the page area and stays hidden until the crosshair is in use; fingerViewDestory takes
    // its hidden state as the sign that there is nothing to close.
    m_afFingerView = std::make_shared<AFFingerView>(ui::Rect { 0, kSubviewY, 270, m_subviewH });
    m_afFingerView->setDelegate(std::static_pointer_cast<AFFingerViewDelegate>(self()));
    m_afFingerView->setHidden(true);
    m_firstUIView->addSubview(m_afFingerView);
    m_kLineQuartzView->setAfFingerView(m_afFingerView);

    m_svWaitingView = std::make_shared<SVWaitingView>();
    m_svWaitingView->initView();
    m_firstUIView->addSubview(m_svWaitingView);
    // The footer stays usable during a load: the period can change meanwhile.
    m_firstUIView->bringSubviewToFront(*m_footUIView);

    for (const auto& button : { m_footKlineTypeBut, m_footKlineKpiBut }) {
        button->setTitleColor(ui::Color::red(), ui::Control::Highlighted);
        // The disabled colour shows on the time-share and tick pages, where footActiveButColor
        // switches these two buttons off.
        button->setTitleColor(ui::Color::gray(), ui::Control::Disabled);
    }
}

void MarketDetailView::initQuartzView()
{
    // The chart fills its scroll view and the content is exactly as large as the visible area, so
    // there is nothing to scroll sideways. The bounds are read once; a scroll view resized later
    // would need this again.
    auto place = [](const std::shared_ptr<ui::ScrollView>& scroller, const std::shared_ptr<AFQuartzView>& chart) {
        chart->setFrame(scroller->bounds());
        chart->setBackgroundColor(ui::Color::clear());
        scroller->addSubview(chart);
        scroller->setContentSize(scroller->bounds().size);
    };
    m_quartzTimeView = std::make_shared<AFTimeQuartzView>();
    m_quartzVolumeView = std::make_shared<AFVolumeQuartzView>();
    m_kLineQuartzView = std::make_shared<AFKLineQuartzView>();
    m_kpiQuartzView = std::make_shared<AFKpiQuartzView>();
    m_kLineQuartzView->setDelegate(std::static_pointer_cast<AFKLineQuartzViewDelegate>(self()));
    m_kpiQuartzView->setDelegate(std::static_pointer_cast<AFKpiQuartzViewDelegate>(self()));
    place(m_timeScrollView, m_quartzTimeView);
    place(m_timeVolumeScrollView, m_quartzVolumeView);
    place(m_klineScrollView, m_kLineQuartzView);
    place(m_kpiScrollView, m_kpiQuartzView);
    // The K-line chart is given the indicator chart so that the two can work together. Both have
    // to exist by now, and both report back to this screen as their delegate.
    m_kLineQuartzView->setKpiQuartzView(m_kpiQuartzView);
    m_klineScrollView->setShowsHorizontalScrollIndicator(false);
    m_kpiScrollView->setShowsHorizontalScrollIndicator(false);
    // MarketKpiInfo is shared, so it is pointed at this screen's view and chart here;
    // kpiQuartzViewDrawEnd and afFinagerMoveX then ask it to write the indicator figures.
    MarketKpiInfo::manager()->setKpiInfoView(m_kpiInfoUIView);
    MarketKpiInfo::manager()->setKpi(m_kpiQuartzView);
}

// Puts the pages back to their first state, once for each initDataWithKey. It relies on the views
// built by initView and returns at once when no reset is due.
void MarketDetailView::needInitUIView()
{
    if (!m_isNeedInitView)
        return;
    m_isNeedInitView = false;
    m_activeFootBut = kTimePage;
    footActiveButColor();
    initTimeUIView();
    // Sets the period to "day" and the indicator to 0 before the two charts below are emptied, as
    // both calls pass these values on.
    initKLineUIView();
    m_kLineQuartzView->initKLineArray(std::make_shared<const AFKLineBars>(), m_kLineType, false);
    m_kpiQuartzView->initKLineArray(AFKLineBars(), m_kpiType, false);
    m_timeHandArray.clear();
    m_handUITableView->reloadData();
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(AppAdvert::marketKeyWithExcode(m_excode));
    if (m_advertDict.is_object())
        m_marketAdvertBut->setTitle(ns::stringForKey(m_advertDict, "title"));
    else
        m_marketAdvertBut->setHidden(true);
}

void MarketDetailView::initTimeUIView()
{
    for (const auto& label : m_timeLabs)
        label->setText("0000.00");
    m_timeMaxVolumeLab->setText("0000.00");
    for (const auto& label : m_timeAxisLabs)
        label->setText("00.00");
}

void MarketDetailView::initKLineUIView()
{
    // Dropping the stored series makes kLineUIViewShow ask the server again, even if the same
    // period was shown before.
    m_kLineAllTypeDictionary.clear();
    m_kLineType = "day";
    m_kpiType = 0;
    m_klineTypeLab->setText("日线");
    m_footKlineTypeBut->setTitle("日线");
    m_kpiTypeLab->setText("MACD");
    m_footKlineKpiBut->setTitle("MACD");
}

// ---- Refresh and header

void MarketDetailView::refresh()
{
    ns::requireMainThread();
    codeInfoRefreshWithIsUdp(false);
    AFSetting::AF_SET_KLINE_DEFAULT();
    for (std::size_t i = 0; i < m_timeAxisLabs.size(); ++i)
        m_timeAxisLabs[i]->setText(ns::stringForKey(m_codeDict, kTimeAxisKeys[i]));
    codeIsSelf();
    timeDataLoad();
    kLineUIViewShow();
}

// Writes the held quote into the header. A pushed update flashes the last price; any other refresh
// ends a flash still running, so the label settles on its plain colour.
void MarketDetailView::codeInfoRefreshWithIsUdp(bool isUdp)
{
    ns::requireMainThread();
    double last = m_quote.last;
    double lastClose = m_quote.lastClose;
    m_codeNameLab->setText(m_codeName);
    m_codeLastLab->setText(price(last));
    m_codeOpenLab->setText(price(m_quote.open));
    m_codeHighLab->setText(price(m_quote.high));
    m_codeLowLab->setText(price(m_quote.low));
    m_codeLastCloseLab->setText(price(lastClose));
    m_codeTimeLab->setText(AFUtils::unixTimeHand(std::to_string(m_quote.time)));

    // As the quote rows show them, so one quote shows one rate.
    QuoteChange change = QuoteChange::of(float(last), float(lastClose));
    m_codeUpDownLab->setText(price(change.change));
    m_codeUpDownRateLab->setText(change.rateText());

    // Sign of the move against the previous close: 101.5 against 100 gives 1 and red, 98 gives -1
    // and green, and an equal price gives 0 and white. The sign also goes to the flashing label.
    m_result = last > lastClose ? 1 : (last < lastClose ? -1 : 0);
    m_codeColor = m_result > 0 ? ui::Color::red() : (m_result < 0 ? ui::Color::green() : ui::Color::white());
    for (const auto& label : { std::static_pointer_cast<ui::Label>(m_codeLastLab), m_codeUpDownLab, m_codeUpDownRateLab })
        label->setTextColor(m_codeColor);

    if (isUdp)
        m_codeLastLab->flashPrice(m_result, m_codeColor);
    else
        m_codeLastLab->endFlash(m_codeColor);
}

// ---- Time-share

void MarketDetailView::showLoadMessage(const std::shared_ptr<ui::Label>& label, bool unusable)
{
    label->setText(unusable ? kNoDataMessage : "");
    label->setHidden(!unusable);
}

void MarketDetailView::timeDataLoad()
{
    ns::requireMainThread();
    m_svWaitingView->startAnim();
    // Stays set until marketTimeDataLoadEnd, so that reloadFailedSeries does not send a second
    // request while one is under way.
    m_timeLoading = true;
    if (!m_timeSeriesCleared) {
        // The shared model may still hold the series of the instrument shown
        // before; it never appears under this header, even when the load fails.
        m_timeSeriesCleared = true;
        // Cleared only before the first load after initDataWithKey. Later loads keep the old curve
        // on the screen until their reply arrives.
        AFMarketData::data()->initServerTimeListArray(ns::Value::array());
        marketTimeViewRefresh();
    }
    AFMarketNetData::manager()->timeDataLoadWithExcode(m_excode, m_codeCode);
}

// Runs for a failed load as well as for a good one: a missing or empty series counts as failed,
// shows the message and is asked for again by reloadFailedSeries. The timer starts in both cases,
// because it drives that retry too.
void MarketDetailView::marketTimeDataLoadEnd()
{
    ns::requireMainThread();
    m_svWaitingView->stopAnim();
    auto model = AFMarketData::data();
    m_timeLoading = false;
    m_timeLoadFailed = !model->hasTimeSeries() || model->timePoints().empty();
    showLoadMessage(m_timeMessageLab, m_timeLoadFailed);
    marketTimeViewRefresh();
    startTimer();
}

void MarketDetailView::marketTimeViewRefresh()
{
    ns::requireMainThread();
    m_quartzTimeView->setNeedsDisplay();
    m_quartzVolumeView->setNeedsDisplay();
    timeDataRefresh();
}

void MarketDetailView::timeDataRefresh()
{
    ns::requireMainThread();
    auto model = AFMarketData::data();
    double high = model->timeHigh();
    double low = model->timeLow();
    // A high of 0 means there is no range to divide, so each label shows a zero price.
    if (high == 0) {
        for (const auto& label : m_timeLabs)
            label->setText(price(0));
    } else {
        // The labels step down from the high by a quarter of the range: with high 110 and low 100
        // the first three read 110, 107.5 and 105. The last label takes the low itself, free of
        // rounding.
        for (std::size_t i = 0; i < m_timeLabs.size(); ++i)
            m_timeLabs[i]->setText(price(i + 1 == m_timeLabs.size() ? low : high - (high - low) * 0.25 * double(i)));
    }
    m_timeMaxVolumeLab->setText(ns::format("%0.0f", double(model->timeMaxVolume())));
}

// ---- K-line

void MarketDetailView::kLineUIViewShow()
{
    ns::requireMainThread();
    std::shared_ptr<AFKLineBars> bars = kLineBarSeries(m_kLineType);
    if (bars && !bars->empty()) {
        showLoadMessage(m_klineMessageLab, false);
        marketKLineViewRefreshWithArray(bars, false);
        return;
    }
    kLineDataLoad();
}

void MarketDetailView::kLineDataLoad()
{
    ns::requireMainThread();
    m_svWaitingView->startAnim();
    // Noted before the request goes out, because marketKLineBarsLoadEnd takes a reply only for a
    // period that was asked for.
    m_kLineAllTypeDictionary.requested(m_kLineType);
    AFMarketNetData::manager()->kLineDataLoadWithExcode(m_excode, m_codeCode, m_kLineType);
}

// The bars are moved out of the caller's object, whose contents must not be relied on afterwards.
void MarketDetailView::marketKLineBarsLoadEnd(const std::string& kLineType, AFKLineBars& bars)
{
    ns::requireMainThread();
    m_svWaitingView->stopAnim();
    // Filed under the period it answers, whatever is shown now; a reply this
    // screen did not ask for is not taken.
    std::shared_ptr<AFKLineBars> stored = m_kLineAllTypeDictionary.file(kLineType, std::move(bars));
    // A reply for another period is kept but not drawn: if the user has gone from "day" to "week"
    // meanwhile, the daily bars wait in the store until kLineUIViewShow finds them.
    if (!stored || kLineType != m_kLineType)
        return;
    showLoadMessage(m_klineMessageLab, stored->empty());
    marketKLineViewRefreshWithArray(stored, false);
}

void MarketDetailView::marketKLineViewRefreshWithArray(const std::shared_ptr<AFKLineBars>& bars, bool isLast)
{
    ns::requireMainThread();
    // With nothing to draw the charts keep what they show; clearing them is the work of
    // needInitUIView.
    if (!bars || bars->empty())
        return;
    m_kLineQuartzView->initKLineArray(bars, m_kLineType, isLast);
    m_kpiQuartzView->initKLineArray(*bars, m_kpiType, isLast);
}

// Writes the price scale and the three averages of the newest bar. This also replaces the averages
// that afFinagerMoveX wrote for the bar under the finger.
void MarketDetailView::kLineQuartzViewDataRefresh()
{
    ns::requireMainThread();
    auto model = AFMarketData::data();
    double high = model->lastKLineHigh();
    double low = model->lastKLineLow();
    // Same division as in timeDataRefresh: quarter steps down from the high, and the low itself on
    // the last label.
    for (std::size_t i = 0; i < m_klineLabs.size(); ++i)
        m_klineLabs[i]->setText(price(i + 1 == m_klineLabs.size() ? low : high - (high - low) * 0.25 * double(i)));
    m_klineMALabs[0]->setText("5=" + price(m_kLineQuartzView->lastMa5()));
    m_klineMALabs[1]->setText("10=" + price(m_kLineQuartzView->lastMa10()));
    m_klineMALabs[2]->setText("20=" + price(m_kLineQuartzView->lastMa20()));
}

void MarketDetailView::kpiQuartzViewDrawEnd()
{
    ns::requireMainThread();
    const AFKpiQuartzView& kpi = *m_kpiQuartzView;
    // Stays at 0 to 0 for an unknown indicator. VOL leaves it unused, since its labels are written
    // separately below.
    std::pair<double, double> bounds { 0, 0 };
    switch (m_kpiType) {
    case AFKpiQuartzView::MACD: bounds = { kpi.macdMax(), kpi.macdMin() }; break;
    case AFKpiQuartzView::VOL: break;
    case AFKpiQuartzView::RSI: bounds = { kpi.rsiMax(), kpi.rsiMin() }; break;
    case AFKpiQuartzView::BOLL: bounds = { kpi.boolMax(), kpi.boolMin() }; break;
    case AFKpiQuartzView::KDJ: bounds = { kpi.kdjMax(), kpi.kdjMin() }; break;
    case AFKpiQuartzView::OBV: bounds = { kpi.obvMax(), kpi.obvMin() }; break;
    case AFKpiQuartzView::CCI: bounds = { kpi.cciMax(), kpi.cciMin() }; break;
    case AFKpiQuartzView::PSY: bounds = { kpi.psyMax(), kpi.psyMin() }; break;
    default: break;
    }
    if (m_kpiType == AFKpiQuartzView::VOL) {
        // Volumes are shown in units of 万, ten thousand: 123456 reads "12.35万".
        m_kpiLab1->setText(ns::format("%.2f万", double(kpi.volMax()) / 10000));
        m_kpiLab2->setText("0万");
    } else {
        // MACD and BOLL are in prices: an FX MACD lives in the fourth
        // decimal, so their scale takes the instrument's digits (at least 2).
        bool inPrices = m_kpiType == AFKpiQuartzView::MACD || m_kpiType == AFKpiQuartzView::BOLL;
        // An instrument with 4 digits gets 4 here and one with 0 still gets 2. The other
        // indicators are not prices and keep 2.
        int digits = inPrices ? std::max(2, m_digits) : 2;
        m_kpiLab1->setText(scaleText(bounds.first, digits));
        m_kpiLab2->setText(scaleText(bounds.second, digits));
    }
    MarketKpiInfo::manager()->kpiInfoDataRefreshWithKpiType(m_kpiType);
}

// ---- Minute timer

void MarketDetailView::startTimer()
{
    ns::requireMainThread();
    stopTimer();
    std::weak_ptr<MarketDetailView> weak = self();
    m_timer = ns::Timer::scheduled(kTimerSeconds, true, [weak](ns::Timer&) {
        if (auto screen = weak.lock())
            screen->onTimer();
    });
    m_timerCount = 0;
    m_timeAddPoint = false;
}

void MarketDetailView::stopTimer()
{
    ns::requireMainThread();
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void MarketDetailView::onTimer()
{
    ns::requireMainThread();
    ++m_timerCount;
    // Every kTimeAddMinute-th call marks a new time-share point as due. The point itself is made
    // by addTimeSharePoint with the next accepted quote, because the timer has no price of its
    // own.
    if (m_timerCount % kTimeAddMinute == 0)
        m_timeAddPoint = true;
    reloadFailedSeries();
}

// Asks again only for what failed: the time-share when its last load ended without points and none
// is running, and the K-line when the store says the shown period needs it. Called from the timer
// and from incoming quotes.
void MarketDetailView::reloadFailedSeries()
{
    ns::requireMainThread();
    if (m_timeLoadFailed && !m_timeLoading)
        timeDataLoad();
    if (m_kLineAllTypeDictionary.needsReload(m_kLineType))
        kLineDataLoad();
}

// ---- Live ticks

void MarketDetailView::handleUdpNotification(const ns::Notification& notification)
{
    ns::requireMainThread();
    // Every quote of this instrument in the batch, oldest first, moves the
    // figures, the tick list and the charts; the labels and the tick table
    // are redrawn once, with the newest.
    bool heard = false;
    for (const AFQuote& quote : AFUdpManager::quotesOf(notification)) {
        // Read before takePushedQuote overwrites the held price; afterwards the two could no
        // longer be compared.
        double previousLast = m_quote.last;
        if (!takePushedQuote(quote))
            continue;
        heard = true;
        addTimeSharePoint(m_quote.last != previousLast);
        // The newest tick goes to the front, so a batch with 5.1 and then 5.2 leaves 5.2 in the
        // top row. Cutting the list to kTickRows drops the oldest ticks at its end.
        m_timeHandArray.insert(m_timeHandArray.begin(), Tick { m_quote.time, m_quote.last });
        if (m_timeHandArray.size() > std::size_t(kTickRows))
            m_timeHandArray.resize(std::size_t(kTickRows));
        kLineLastLineDataRefresh();
    }
    // A batch without an accepted quote for this instrument leaves the labels and the table
    // untouched, and it does not count as a sign that quotes flow again.
    if (!heard)
        return;
    codeInfoRefreshWithIsUdp(true);
    m_handUITableView->reloadData();
    // Quotes flow again: the market server is likely back too. At most one
    // retry every kRetrySeconds, so a server that answers no series is not
    // asked on every tick.
    double now = ns::Clock::current().monotonic();
    if (now - m_lastRetry >= kRetrySeconds) {
        m_lastRetry = now;
        reloadFailedSeries();
    }
}

bool MarketDetailView::takePushedQuote(const AFQuote& quote)
{
    // An empty code is refused first; otherwise a screen without a code would accept quotes that
    // carry none either.
    if (quote.code().empty() || quote.code() != m_codeCode)
        return false;
    // Quotes that carry an open of 0 are not trading; a quote without an
    // open keeps the one held.
    if (quote.has(AFQuote::Open) && quote.price(AFQuote::Open) == 0) {
        ns::log(" open is 0 ");
        return false;
    }
    // Each figure is replaced only when the push carries it, so a quote with just a last price
    // keeps the held open, high and low. The previous close is not taken from pushes and stays as
    // initDataWithKey set it.
    for (auto [field, held] : { std::pair { AFQuote::Last, &m_quote.last }, std::pair { AFQuote::Open, &m_quote.open },
             std::pair { AFQuote::High, &m_quote.high }, std::pair { AFQuote::Low, &m_quote.low } })
        if (quote.has(field))
            *held = quote.price(field);
    if (quote.has(AFQuote::QuoteTime))
        m_quote.time = ns::longLongValue(quote.text(AFQuote::QuoteTime));
    return true;
}

// Feeds the held quote into the shared time-share series. When the timer has marked a point as
// due, one is added even at an unchanged price; between those marks only a changed price reaches
// the series.
void MarketDetailView::addTimeSharePoint(bool priceChanged)
{
    auto model = AFMarketData::data();
    // Returns before the flag is read, so a point that is due is not used up while there is no
    // series to add it to.
    if (!model->hasTimeSeries())
        return;  // no series has arrived yet
    bool appendNew = m_timeAddPoint;
    if (m_timeAddPoint) {
        m_timeAddPoint = false;
        ns::log("---- 开始插入新的分时数据 ----");
    } else if (!priceChanged) {
        return;
    }
    model->pushTimePoint(
        AFTimePoint::ofQuote(m_quote.open, m_quote.high, m_quote.low, m_quote.last, 1, m_quote.time), appendNew);
    marketTimeViewRefresh();
}

// Works the held price and time into the series of the shown period. The merge changes the stored
// bars in place, so the next tick builds on them and they are still there after a change of
// period.
void MarketDetailView::kLineLastLineDataRefresh()
{
    ns::requireMainThread();
    std::shared_ptr<AFKLineBars> bars = kLineBarSeries(m_kLineType);
    if (!bars || bars->empty())
        return;  // the tick waits for the period's series
    KLineTickMerger::Result merged = KLineTickMerger::merge(*bars, m_kLineType, m_quote.last, m_quote.time);
    if (merged == KLineTickMerger::Result::None)
        return;
    ns::log(" --------- udp kLine 重新绘制 --------- ");
    // Passes true for isLast, as only the newest part of the series has moved; a full load, a
    // change of period or a zoom passes false.
    marketKLineViewRefreshWithArray(bars, true);
    if (m_afFingerView)
        m_afFingerView->kLineLastRefresh();
}

// ---- Tick table

int MarketDetailView::numberOfRows(ui::TableView&, int) { return int(m_timeHandArray.size()); }

std::optional<double> MarketDetailView::heightForRow(ui::TableView&, const ui::IndexPath&) { return kTickRowHeight; }

// Builds the three labels once for each new cell and finds them by tag when the cell is reused, so
// scrolling does not pile up labels.
std::shared_ptr<ui::TableViewCell> MarketDetailView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    auto cell = table.dequeueReusableCell(kTickCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kTickCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
        const std::pair<int, double> columns[] = { { kTickTimeTag, 10 }, { kTickLastTag, 120 }, { kTickVolumeTag, 230 } };
        for (const auto& [tag, x] : columns) {
            auto label = std::make_shared<ui::Label>(ui::Rect { x, 1, 80, 30 });
            label->setTag(tag);
            label->setTextColor(ui::Color::white());
            label->setFont(ui::Font::systemFont(14));
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setBackgroundColor(ui::Color::clear());
            cell->contentView()->addSubview(label);
        }
    }
    int row = indexPath.row;
    // Guards the list access, because the table may ask for a row after the list has been
    // shortened or emptied.
    if (row >= 0 && std::size_t(row) < m_timeHandArray.size()) {
        const Tick& tick = m_timeHandArray[std::size_t(row)];
        auto text = [&](int tag, std::string value) {
            if (auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(tag)))
                label->setText(std::move(value));
        };
        text(kTickTimeTag, AFUtils::unixTimeHand(std::to_string(tick.time)));
        text(kTickLastTag, price(tick.last));
        text(kTickVolumeTag, "1");
    }
    // Set on every call, as a reused cell may come from a row of the other colour.
    cell->contentView()->setBackgroundColor(row % 2 == 0 ? kEvenRowColor : kOddRowColor);
    return cell;
}

// ---- Pages and menus

void MarketDetailView::footButAction(ui::Control& sender)
{
    ns::requireMainThread();
    fingerViewDestory();
    footSubUIViewHidden();
    for (std::size_t i = 0; i < m_footPageButs.size(); ++i) {
        if (&sender == m_footPageButs[i].get())
            m_activeFootBut = int(i) + kTimePage;
    }
    footActiveButColor();
}

void MarketDetailView::footActiveButColor()
{
    ns::requireMainThread();
    // All buttons go back to white first, so the one highlighted before needs no tracking.
    for (const auto& button : m_footPageButs)
        button->setTitleColor(ui::Color::white());
    if (m_activeFootBut < kTimePage || m_activeFootBut > kTickPage)
        return;  // a swipe beyond the pages: they stay as they are
    for (std::size_t i = 0; i < m_pageViews.size(); ++i)
        m_pageViews[i]->setHidden(int(i) + kTimePage != m_activeFootBut);
    // The period and indicator menus act on the K-line page only, so their buttons are off
    // elsewhere.
    m_footKlineTypeBut->setEnabled(m_activeFootBut == kKLinePage);
    m_footKlineKpiBut->setEnabled(m_activeFootBut == kKLinePage);
    // The range check above keeps this index within the array.
    m_footPageButs[std::size_t(m_activeFootBut - kTimePage)]->setTitleColor(kActivePageColor);
}

void MarketDetailView::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    ns::requireMainThread();
    double x = scrollView.contentOffset().x;
    // An offset of 0 is ignored, so purely vertical scrolling, such as that of the tick table
    // whose delegate is this screen, cannot change the page.
    if (x == 0)
        return;
    double width = scrollView.frame().width();
    if (width <= 0)
        return;
    // Rounds to the nearest page, changing over at the middle. With a width of 320, x = 100 gives
    // -1 + 2 = 1, x = 320 gives 0 + 2 = 2 and x = 500 gives 1 + 2 = 3. Numbers outside the pages
    // are caught by footActiveButColor.
    m_activeFootBut = int(std::floor((x - width * 0.5) / width)) + 2;
    footActiveButColor();
}

void MarketDetailView::footButLineAction(ui::Control& sender)
{
    ns::requireMainThread();
    // Closes the other menu, flips this one and shows the mask exactly when this one is open. So
    // two menus are not open together, and a second tap on the same button closes its menu.
    auto toggle = [this](const std::shared_ptr<ui::View>& open, const std::shared_ptr<ui::View>& other) {
        other->setHidden(true);
        bool show = open->isHidden();
        open->setHidden(!show);
        m_footMaskUIView->setHidden(!show);
    };
    if (&sender == m_footKlineTypeBut.get())
        toggle(m_klineTypeUIView, m_kpiTypeUIView);
    else if (&sender == m_footKlineKpiBut.get())
        toggle(m_kpiTypeUIView, m_klineTypeUIView);
}

void MarketDetailView::footSubUIViewHidden()
{
    ns::requireMainThread();
    m_footMaskUIView->setHidden(true);
    m_klineTypeUIView->setHidden(true);
    m_kpiTypeUIView->setHidden(true);
}

void MarketDetailView::footTapGestureEvent() { footSubUIViewHidden(); }

void MarketDetailView::klineTypeAction(ui::Control& sender)
{
    ns::requireMainThread();
    fingerViewDestory();
    klineTypeSelectButAction(sender);
}

void MarketDetailView::klineTypeButAction()
{
    ns::requireMainThread();
    fingerViewDestory();
    m_footMaskUIView->setHidden(true);
    m_klineTypeUIView->setHidden(true);
}

// Closes the menu in any case, then switches the period if the sender is a period button and its
// period is not already shown. The button's index picks the name, so the third button means
// "min15" and the buttons have to stay in the order of kKLineTypes.
void MarketDetailView::klineTypeSelectButAction(ui::Control& sender)
{
    AFSetting::AF_SET_KLINE_DEFAULT();
    klineTypeButAction();
    std::string type;
    for (std::size_t i = 0; i < m_klineTypeButs.size(); ++i)
        if (m_klineTypeButs[i].get() == &sender)
            type = kKLineTypes[i];
    if (type.empty() || type == m_kLineType)
        return;
    m_kLineType = type;
    // The cast holds because type is set only when the sender is one of the period buttons.
    std::string title = static_cast<ui::Button&>(sender).titleForState(ui::Control::Normal);
    m_klineTypeLab->setText(title);
    m_footKlineTypeBut->setTitle(title);
    kLineUIViewShow();
}

void MarketDetailView::kpiTypeAction(ui::Control& sender)
{
    ns::requireMainThread();
    fingerViewDestory();
    kpiTypeSelectButAction(sender);
}

// Switches the indicator menu: an open one is closed together with the mask, a hidden one opens as
// a strip that grows from no width to 270 points.
void MarketDetailView::kpiTypeButAction()
{
    ns::requireMainThread();
    if (!m_kpiTypeUIView->isHidden()) {
        m_kpiTypeUIView->setHidden(true);
        m_footMaskUIView->setHidden(true);
        return;
    }
    m_kpiTypeUIView->setFrame({ 0, 200, 0, 22 });
    m_kpiTypeUIView->setHidden(false);
    ui::View::animate(kKpiStripSeconds, [menu = m_kpiTypeUIView] { menu->setFrame({ 50, 200, 270, 22 }); });
}

void MarketDetailView::kpiTypeSelectButAction(ui::Control& sender)
{
    // kpiTypeButAction is a switch, so it is called only while the menu is visible; on a hidden
    // menu it would open it.
    if (!m_kpiTypeUIView->isHidden())
        kpiTypeButAction();
    int type = 0;
    std::shared_ptr<ui::Button> chosen;
    for (std::size_t i = 0; i < m_kpiTypeButs.size(); ++i)
        if (m_kpiTypeButs[i].get() == &sender) {
            // The button's index is itself the indicator number that kpiQuartzViewDrawEnd compares
            // with the AFKpiQuartzView constants, so the buttons have to follow the order of those
            // constants. A sender that is not among them counts as the first.
            type = int(i);
            chosen = m_kpiTypeButs[i];
        }
    if (type == m_kpiType)
        return;
    m_kpiType = type;
    std::string title = chosen ? chosen->titleForState(ui::Control::Normal) : m_kpiTypeButs[0]->titleForState(ui::Control::Normal);
    m_kpiTypeLab->setText(title);
    m_footKlineKpiBut->setTitle(title);
    // Only the indicator chart changes; the bars it was given stay the same, so nothing is loaded.
    m_kpiQuartzView->changeKpiType(type);
}

// ---- Zoom and crosshair

void MarketDetailView::klinePlusMinusAction(ui::Control& sender)
{
    ns::requireMainThread();
    bool changed = false;
    if (&sender == m_klinePlusBut.get())
        changed = AFSetting::AF_DRAW_COUNT_PLUS();
    else if (&sender == m_klineMinusBut.get())
        changed = AFSetting::AF_DRAW_COUNT_MINUS();
    // Redraws only when the number of drawn bars has really changed. The bars come from the store,
    // so zooming sends no request, and a period not yet loaded is skipped by the refresh.
    if (changed)
        marketKLineViewRefreshWithArray(kLineBarSeries(m_kLineType), false);
}

void MarketDetailView::afFinagerMoveX(float x)
{
    ns::requireMainThread();
    // Has to come first: it picks the bar under x, and the bar and averages read below are those
    // of that pick.
    m_kLineQuartzView->kLineCurrentPointInfo(x);
    m_afFingerView->fingerKLineDataRefresh(m_kLineQuartzView->fingerKLine(), m_kLineType, m_digits);
    m_klineMALabs[0]->setText("5=" + price(m_kLineQuartzView->fingerMA5()));
    m_klineMALabs[1]->setText("10=" + price(m_kLineQuartzView->fingerMA10()));
    m_klineMALabs[2]->setText("20=" + price(m_kLineQuartzView->fingerMA20()));
    ns::Value info = m_kpiQuartzView->kpiCurrentPointInfo(x);
    // Without an indicator point at x the K-line figures are still updated and the indicator
    // figures stay as they were.
    if (info.is_null())
        return;
    MarketKpiInfo::manager()->kpiDatarefreshWithKpiType(m_kpiType, ns::floatValue(info["kipPointA"]),
                                                        ns::floatValue(info["kipPointB"]),
                                                        ns::floatValue(info["kipPointC"]));
}

// Can be called at any time: without a crosshair view, or with a hidden one, it does nothing.
// Page, period and indicator changes call it so that no crosshair stays over a chart that is
// changing.
void MarketDetailView::fingerViewDestory()
{
    ns::requireMainThread();
    if (!m_afFingerView || m_afFingerView->isHidden())
        return;
    m_afFingerView->setHidden(true);
    m_afFingerView->destioy();
}

// ---- Watch list

void MarketDetailView::codeIsSelf()
{
    ns::requireMainThread();
    bool stored = AFDbManager::dbManager()->isExistCode(m_codeCode);
    m_codeSelfBut->setTitle(stored ? kRemoveSelf : kAddSelf);
}

void MarketDetailView::codeSelfAction()
{
    ns::requireMainThread();
    auto db = AFDbManager::dbManager();
    if (m_codeSelfBut->titleForState(ui::Control::Normal) == kAddSelf) {
        int count = db->userSelfTableCount();
        ns::log(ns::format(" count = %i", count));
        // The limit is checked before adding, so a list that already holds kMaxWatchList entries
        // is left alone and the alert is shown instead. Removing needs no check.
        if (count < kMaxWatchList) {
            db->insertDataWithExCode(m_excode, m_codeCode);
            m_codeSelfBut->setTitle(kRemoveSelf);
            ns::log(" addAndRemoveSelf add ");
        } else {
            std::make_shared<ui::AlertView>("提示", "添加自选不能超过10个品种。", std::weak_ptr<ui::AlertViewDelegate>(),
                                            "好")
                ->show();
        }
        return;
    }
    db->deleteDataWithCode(m_codeCode);
    m_codeSelfBut->setTitle(kAddSelf);
}

// ---- Other screens

void MarketDetailView::PricewarningButClick()
{
    ns::requireMainThread();
    std::shared_ptr<AccountScreens> account = AppServices::shared().accountScreens();
    PriceWarningQuote quote { m_codeName, m_excode, m_codeCode, m_codeLastLab->text(), m_codeUpDownLab->text(),
                              m_codeUpDownRateLab->text() };
    // Without account screens there is no editor to build, and open receives null together with
    // the name of the page.
    open(account ? account->priceWarningEditor(quote) : nullptr, "the price-warning editor");
}

void MarketDetailView::handanBtn()
{
    ns::requireMainThread();
    openLoginOrAccountPage();
}

void MarketDetailView::shoutBill()
{
    ns::requireMainThread();
    open(std::make_shared<QVBbsView>(), "the forum page");
}

void MarketDetailView::marketAdvertButAction()
{
    ns::requireMainThread();
    // Shows the advert that needInitUIView looked up for this instrument, the same one whose title
    // is on the button.
    showAdvert(m_advertDict);
}

void MarketDetailView::backAction()
{
    ns::requireMainThread();
    // A screen that is not inside a navigation controller has nothing to go back to and stays.
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}
