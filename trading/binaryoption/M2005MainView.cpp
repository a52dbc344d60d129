/*
 * Runs the trading screen around one asset index shared by the process. Loading an asset fills the
 * labels and codes, empties the shared chart model, then requests minute bars and restarts the
 * tick feed and the timer. Bars and ticks both end up in AFMarketData, and marketTimeViewRefresh
 * redraws the chart and its scale from there. A bet passes submitRefusal before it reaches the
 * service, and the balance that comes back limits the next one. Timer, gesture and service
 * callbacks hold the screen weakly and do nothing once it is gone.
 */
#include "trading/binaryoption/M2005MainView.h"

#include "AFLib/AFMarketData.h"
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "community/CommunityRequest.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/ViewTransition.h"
#include "shell/AlertHandler.h"
#include "shell/AppViewController.h"
#include "shell/SVWaitingView.h"
#include "trading/binaryoption/M2005Asset.h"
#include "trading/binaryoption/M2005OrderInfoView.h"
#include "trading/binaryoption/M2005Service.h"
#include "trading/binaryoption/M2005TimeQuartzView.h"

#include <algorithm>
#include <cmath>

namespace {

// Written only through setSelectedIndex, whose wrapping lets the unchecked lookups in
// M2005Asset::all() use it as it stands. It outlives the screen, so a reopened screen starts on
// the asset last shown.
int s_selectedIndex = 0;
constexpr int kMaxDecimals = 8;
constexpr double kPopDuration = 1.0;
constexpr double kPopStay = 3.0;
constexpr double kBannerTurnDuration = 1.0;
constexpr unsigned kFallColor = 0x548416;  // RGB 84, 132, 22

// The time is parsed from its text form, so a number and a numeric string are read alike. A
// missing entry gives 0 instead of an error.
long long nowSeconds()
{
    const ns::Value pair = AppSetting::manager()->httpUnixTime();
    const ns::Value* time = ns::find(pair, "time");
    return time ? ns::longLongValue(ns::description(*time)) : 0;
}

std::string hourMinute(long long epoch) { return ns::DateFormatter("HH:mm").stringFromDate(ns::Date(double(epoch))); }

// An optional sign and digits only.
bool isPureInt(std::string_view text)
{
    // Index of the first character that must be a digit: 1 after a sign, otherwise 0. Asking for a
    // longer text refuses both an empty string and a lone "+"; "+50" passes, "5.0" does not.
    std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string_view::npos;
}

}  // namespace

M2005MainView::M2005MainView()
    : ui::ViewController(kLayoutName)
{
    bindOutlet("underlyingAssets", m_underlyingAssets);
    bindOutlet("expirationTime", m_expirationTime);
    bindOutlet("limits", m_limits);
    bindOutlet("incomeRate", m_incomeRate);
    bindOutlet("potentialIncome", m_potentialIncome);
    bindOutlet("underlyingAssetsTableView", m_underlyingAssetsTableView);
    bindOutlet("expirationTimeTableView", m_expirationTimeTableView);
    bindOutlet("timeScrollView", m_timeScrollView);
    bindOutlet("timeLab1", m_timeLab1);
    bindOutlet("timeLab2", m_timeLab2);
    bindOutlet("timeLab3", m_timeLab3);
    bindOutlet("timeLab4", m_timeLab4);
    bindOutlet("timeLab5", m_timeLab5);
    bindOutlet("timeLeftLab", m_timeLeftLab);
    bindOutlet("timeCenterLab", m_timeCenterLab);
    bindOutlet("timeRightLab", m_timeRightLab);
    bindOutlet("nowPrice", m_nowPrice);
    bindOutlet("assetNow", m_assetNow);
    bindOutlet("potentialNow", m_potentialNow);
    bindOutlet("horizontalView", m_horizontalView);
    bindOutlet("country", m_country);
    bindOutlet("lowView", m_lowView);
    bindOutlet("popView", m_popView);
    bindOutlet("assetLabel", m_assetLabel);
    bindOutlet("expiratyTimeLabel", m_expiratyTimeLabel);
    bindOutlet("investmentLabel", m_investmentLabel);
    bindOutlet("potentialLabel", m_potentialLabel);
    bindOutlet("priceLabel", m_priceLabel);
    bindOutlet("callButton", m_callButton);
    bindOutlet("putButton", m_putButton);
    bindAction("showAssetList:", [this] { showAssetList(); });
    bindAction("showExpirationTimeList:", [this] { showExpirationTimeList(); });
    // Both stepper buttons share this action and are told apart by title: "+" raises the stake,
    // while another title, or a sender that is not a button, lowers it.
    bindAction("addOrSubLimits:", [this](ui::Control& sender) {
        auto* button = dynamic_cast<ui::Button*>(&sender);
        addOrSubLimits(button && button->currentTitle() == "+");
    });
    bindAction("putOrCallAction:", [this](ui::Control& sender) { putOrCallAction(sender.tag()); });
    bindAction("EnterOrderInfo:", [this] { EnterOrderInfo(); });
    bindAction("backBtn:", [this] { backBtn(); });
}

// viewWillDisappear normally stops the timer and drops the observer. The timer already starts in
// viewDidLoad, though, so a screen that loads and never appears still has one to stop here.
M2005MainView::~M2005MainView()
{
    if (m_timer)
        m_timer->invalidate();
    if (m_observing)
        ns::NotificationCenter::defaultCenter().removeObserver(this);
}

// Works only while a shared_ptr owns the screen, so it must not be called from the constructor or
// destructor, where shared_from_this throws.
std::shared_ptr<M2005MainView> M2005MainView::self()
{
    return std::static_pointer_cast<M2005MainView>(shared_from_this());
}

int M2005MainView::selectedIndex() { return s_selectedIndex; }

void M2005MainView::setSelectedIndex(int index) { s_selectedIndex = M2005Asset::wrapped(index, 0); }

// The table holds pointers to the members, so only the label found is copied. An unknown name
// gives null, and so does a known one whose outlet is still empty.
std::shared_ptr<ui::Label> M2005MainView::label(const char* outlet) const
{
    const std::pair<const char*, const std::shared_ptr<ui::Label>*> labels[] = {
        { "nowPrice", &m_nowPrice },
        { "assetNow", &m_assetNow },
        { "potentialNow", &m_potentialNow },
        { "potentialIncome", &m_potentialIncome },
        { "timeLab1", &m_timeLab1 },
        { "timeLab2", &m_timeLab2 },
        { "timeLab3", &m_timeLab3 },
        { "timeLab4", &m_timeLab4 },
        { "timeLab5", &m_timeLab5 },
        { "timeLeftLab", &m_timeLeftLab },
        { "timeCenterLab", &m_timeCenterLab },
        { "timeRightLab", &m_timeRightLab },
        { "assetLabel", &m_assetLabel },
        { "expiratyTimeLabel", &m_expiratyTimeLabel },
        { "investmentLabel", &m_investmentLabel },
        { "potentialLabel", &m_potentialLabel },
        { "priceLabel", &m_priceLabel },
    };
    for (const auto& [name, slot] : labels) {
        if (std::string_view(name) == outlet)
            return *slot;
    }
    return nullptr;
}

// ---- Life cycle

void M2005MainView::viewDidLoad()
{
    ns::requireMainThread();
    if (!m_timeScrollView)
        return;  // the layout did not load (logged)
    if (AFUtils::currentResolution() != 3) {
        // The shorter phones: the lower block moves up and is drawn a fifth
        // shorter, and the panel moves up.
        ui::Rect low = m_lowView->frame();
        low.origin.y -= 34;
        m_lowView->setFrame(low);
        // The frame is moved before the scaling is set because, as in UIKit, a frame is no longer
        // dependable once a view carries a transform.
        m_lowView->setTransform(ui::AffineTransform::scaling(1.0, 0.8));
        ui::Rect pop = m_popView->frame();
        pop.origin.y -= 88;
        m_popView->setFrame(pop);
    }
    // Read once and kept for the life of the view; getUserInfo below and later submits sign in
    // with these two values.
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    m_nowPrice->setText(m_nowPriceFrom);

    // The earliest mark becomes the default choice. It can lie within kMinimumLead: at 10:28 it is
    // 10:30, only 120 seconds away, and a submit is refused until a later mark is picked.
    calculateTime();
    if (!m_expirationTimeArray.empty()) {
        m_selectedExpiry = m_expirationTimeArray.front();
        m_expirationTime->setText(m_selectedExpiry.text);
    }

    auto me = self();
    // Must be in place before the request that the last call of this method sends. viewDidAppear
    // sets it again, since another screen may have taken it meanwhile.
    AFMarketNetData::manager()->setDetaileDataDelegate(std::static_pointer_cast<AFMarketDetaileDataDelegate>(me));
    m_quartzTimeView = std::make_shared<M2005TimeQuartzView>(m_timeScrollView->bounds());
    m_quartzTimeView->setBackgroundColor(ui::Color::clear());
    m_quartzTimeView->setOpaque(false);
    m_timeScrollView->addSubview(m_quartzTimeView);
    m_timeScrollView->setContentSize(m_timeScrollView->bounds().size);
    needInitUIView();

    // One object serves both lists; the table callbacks tell them apart by comparing addresses.
    for (const auto& table : { m_expirationTimeTableView, m_underlyingAssetsTableView }) {
        table->setDataSource(me);
        table->setDelegate(me);
    }
    m_limits->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(me));
    getUserInfo();

    // The screen holds the banner and the banner holds its recognizers, so a strong pointer in the
    // handler would form a cycle and keep the screen alive.
    std::weak_ptr<M2005MainView> weak = me;
    for (bool right : { true, false }) {
        m_horizontalView->addGestureRecognizer(ui::SwipeGestureRecognizer::make(
            right ? ui::SwipeGestureRecognizer::Right : ui::SwipeGestureRecognizer::Left,
            [weak, right](ui::GestureRecognizer&) {
                if (auto screen = weak.lock())
                    screen->swipe(right);
            }));
    }
    m_horizontalView->setUserInteractionEnabled(true);
    // Has to exist before the asset is loaded below, because timeDataLoad starts its animation
    // without a null check. Being added after the chart, it lies on top of it.
    m_svWaitingView = std::make_shared<SVWaitingView>();
    m_svWaitingView->initView();
    m_timeScrollView->addSubview(m_svWaitingView);
    m_svWaitingView->setFrame(m_timeScrollView->bounds());

    // The shared asset is loaded at once, so the first requests name it.
    calculateAnimationParamWithIndex(s_selectedIndex);
}

void M2005MainView::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    ui::Application::shared().setStatusBarHidden(true);
}

void M2005MainView::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    ui::Application::shared().setStatusBarHidden(true);
    if (!m_timeScrollView)
        return;
    auto me = self();
    // The flag keeps a repeated appearance from registering a second observer, which would handle
    // each tick twice. viewWillDisappear clears it together with the registration.
    if (!m_observing) {
        m_observing = true;
        ns::NotificationCenter::defaultCenter().addObserver<M2005MainView>(me, AFUdpManager::kNotifDetail, nullptr,
            [](M2005MainView& screen, const ns::Notification& n) { screen.handleUdpNotification(n); });
    }
    AFMarketNetData::manager()->setDetaileDataDelegate(std::static_pointer_cast<AFMarketDetaileDataDelegate>(me));
    needInitUIView();
    // Ticks are missed while the screen is away, so the bars are requested anew at each
    // appearance. Their arrival also restarts the timer that viewWillDisappear stopped; nothing
    // else in this method does.
    showTimeLineNormalMessage();
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeDetail, m_codeCode, this);
}

void M2005MainView::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    if (m_observing) {
        ns::NotificationCenter::defaultCenter().removeObserver(this);
        m_observing = false;
    }
    // Ends the feed with the same pointer that started it.
    AFUdpManager::udpManager()->udpEnd(this);
    stopTimer();
}

void M2005MainView::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    ui::Application::shared().setStatusBarHidden(false);
    if (m_quartzTimeView)
        m_quartzTimeView->distory();
}

void M2005MainView::touchesBegan(const std::vector<ui::Touch>& touches)
{
    if (m_expirationTimeTableView)
        m_expirationTimeTableView->setHidden(true);
    ui::ViewController::touchesBegan(touches);
}

// initDataWithKey raises the flag and this method lowers it, so the placeholders are written at
// most once per loaded asset. timeDataRefresh later replaces the five scale texts.
void M2005MainView::needInitUIView()
{
    if (!m_isNeedInitView)
        return;
    m_isNeedInitView = false;
    for (const auto& lab : { m_timeLab1, m_timeLab2, m_timeLab3, m_timeLab4, m_timeLab5 })
        lab->setText("0000.00");
    for (const auto& lab : { m_timeLeftLab, m_timeCenterLab, m_timeRightLab })
        lab->setText("00.00");
}

// ---- Assets

void M2005MainView::swipe(bool right)
{
    // The banner turns as a cube, the next asset coming in from the side the
    // finger came from.
    ui::ViewTransition::begin(*m_horizontalView, ui::ViewTransition::Type::Cube,
        right ? ui::ViewTransition::Subtype::FromLeft : ui::ViewTransition::Subtype::FromRight, kBannerTurnDuration);
    // The index and labels change after the transition has begun, so the cube turns from the old
    // asset to the new one.
    setSelectedIndex(M2005Asset::wrapped(s_selectedIndex, right ? -1 : 1));
    calculateAnimationParamWithIndex(s_selectedIndex);
}

// The common path for the first load, a swipe and a pick from the list. The order matters:
// initDataWithKey must set the codes before the bar request and the feed start, as both use
// m_codeCode, and the old points must be gone before the redraw.
void M2005MainView::calculateAnimationParamWithIndex(int index)
{
    ns::requireMainThread();
    setSelectedIndex(index);
    const M2005Asset& asset = M2005Asset::all()[std::size_t(s_selectedIndex)];
    m_assetNow->setText(asset.name);
    m_potentialNow->setText(asset.rate);
    m_country->setImage(ui::Image::named(asset.image));
    m_underlyingAssets->setText(asset.name);
    // Takes the rate back out of m_potentialNow, so it has to follow the line that sets that
    // label.
    refreshPotentialIncome();
    initDataWithKey(asset.kindKey, asset.seedQuote());
    // The last asset's line goes until this one's minutes arrive.
    AFMarketData::data()->initServerTimePoints({});
    showTimeLineNormalMessage();
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeDetail, m_codeCode, this);
    marketTimeViewRefresh();
    startTimer();
}

// Fills the quote fields from the asset's seed, which stands in until live quotes arrive.
void M2005MainView::initDataWithKey(const std::string& kindKey, const ns::Value& codeDict)
{
    m_isNeedInitView = true;
    m_kindKey = kindKey;
    m_codeDict = codeDict;
    m_codeName = ns::stringForKey(codeDict, "Name");
    m_codeCode = ns::stringForKey(codeDict, "Code");
    m_codeLast = ns::stringForKey(codeDict, "Last");
    // Seeding the number as well as the text means the first tick is compared with this asset's
    // price, not with the one shown before.
    m_last = ns::doubleValue(m_codeLast);
    m_codeLastclose = ns::stringForKey(codeDict, "LastClose");
    m_codeBuy = ns::stringForKey(codeDict, "Buy");
    m_codeSell = ns::stringForKey(codeDict, "Sell");
    m_quoteTime = ns::longLongValue(ns::stringForKey(codeDict, "QuoteTime"));
    // A "Decimal" of 3 builds the format "%.3f", which timeDataRefresh uses for the scale; 12
    // would be held to 8 digits.
    m_codeDecimal = ns::stringForKey(codeDict, "Decimal");
    // The digit count goes into a format: only a small number may.
    m_codeDecimalFormat = ns::format("%%.%df", std::clamp(ns::intValue(m_codeDecimal), 0, kMaxDecimals));
    m_timeAddMinute = kTimeAddMinute;
    AFMarketData::data()->setDraw(kDraw);
}

// ---- Expiry marks

void M2005MainView::calculateTime() { m_expirationTimeArray = M2005ExpiryMarks::marksAt(nowSeconds()); }

// Opening one list closes the other, so the two are not shown together; a second tap on the same
// control hides its list again.
void M2005MainView::showAssetList()
{
    m_expirationTimeTableView->setHidden(true);
    m_underlyingAssetsTableView->setHidden(!m_underlyingAssetsTableView->isHidden());
    m_underlyingAssetsTableView->reloadData();
}

void M2005MainView::showExpirationTimeList()
{
    m_underlyingAssetsTableView->setHidden(true);
    m_expirationTimeTableView->setHidden(!m_expirationTimeTableView->isHidden());
    // Rebuilt before the reload so that marks already past drop out. m_selectedExpiry is a copy,
    // so the choice made earlier does not change with the array.
    calculateTime();
    m_expirationTimeTableView->reloadData();
}

int M2005MainView::numberOfRows(ui::TableView& table, int)
{
    if (&table == m_underlyingAssetsTableView.get())
        return M2005Asset::kCount;
    return static_cast<int>(m_expirationTimeArray.size());
}

std::shared_ptr<ui::TableViewCell> M2005MainView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    const bool assets = &table == m_underlyingAssetsTableView.get();
    const char* identifier = assets ? kAssetCellIdentifier : kExpiryCellIdentifier;
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
    std::size_t row = static_cast<std::size_t>(path.row);
    // Set on each call because a reused cell still carries the text of its former row. at() throws
    // on a row outside the data, so the counts from numberOfRows must match these arrays.
    cell->textLabel()->setText(assets ? M2005Asset::all().at(row).name : m_expirationTimeArray.at(row).text);
    return cell;
}

// The list closes whatever was tapped; a row beyond the data then changes nothing. An asset row
// reloads the whole screen, an expiry row only replaces the chosen mark.
void M2005MainView::didSelectRow(ui::TableView& table, const ui::IndexPath& path)
{
    std::size_t row = static_cast<std::size_t>(path.row);
    table.setHidden(true);
    if (&table == m_underlyingAssetsTableView.get()) {
        if (row < std::size_t(M2005Asset::kCount))
            calculateAnimationParamWithIndex(int(row));
        return;
    }
    if (row < m_expirationTimeArray.size()) {
        m_selectedExpiry = m_expirationTimeArray[row];
        m_expirationTime->setText(m_selectedExpiry.text);
    }
}

// ---- Chart

void M2005MainView::showTimeLineNormalMessage()
{
    AFSetting::AF_SET_KLINE_DEFAULT();
    long long now = nowSeconds();
    m_timeRightLab->setText(hourMinute(now));
    // 4800 and 9600 seconds are 80 and 160 minutes, half and all of the kDraw one-minute points:
    // at 12:00 the axis reads 09:20, 10:40 and 12:00. A change of kDraw needs these offsets
    // changed too.
    m_timeCenterLab->setText(hourMinute(now - 4800));
    m_timeLeftLab->setText(hourMinute(now - 9600));
    timeDataLoad();
}

bool M2005MainView::isLoading() const { return m_svWaitingView && !m_svWaitingView->isHidden(); }

// Starts the waiting animation, which runs until marketKLineBarsLoadEnd or marketTimeDataLoadEnd
// stops it.
void M2005MainView::timeDataLoad()
{
    m_svWaitingView->startAnim();
    AFMarketNetData::manager()->kLineDataLoadWithExcode(m_kindKey, m_codeCode, "min1");
}

void M2005MainView::marketKLineBarsLoadEnd(const std::string&, AFKLineBars& bars)
{
    ns::requireMainThread();
    if (!m_svWaitingView)
        return;
    m_svWaitingView->stopAnim();
    auto model = AFMarketData::data();
    if (bars.empty()) {
        // Nothing usable came: no line of another asset, no price of it.
        model->initServerTimePoints({});
        m_nowPrice->setText("");
        marketTimeViewRefresh();
        alert(kNoChartData);
        return;
    }
    AFTimePoints points;
    // Keeps the newest kDraw bars, which stand at the end: of 200 bars, those from index 40 on.
    // Comparing first keeps the unsigned subtraction from wrapping when fewer have come.
    std::size_t first = bars.size() > std::size_t(kDraw) ? bars.size() - kDraw : 0;
    for (std::size_t i = first; i < bars.size(); ++i)
        points.push_back(AFTimePoint::fromRow(bars[i].row));
    model->initServerTimePoints(std::move(points));
    marketTimeViewRefresh();
    m_nowPrice->setText(bars.back().row.description(AFChartRow::Close));
    // Restarting here counts the five minutes from the arrival of the bars, not from the moment
    // they were requested.
    startTimer();
}

// Unlike marketKLineBarsLoadEnd, this one receives no bars: it takes the points as they already
// stand in the shared model, and with none there the price label keeps its text.
void M2005MainView::marketTimeDataLoadEnd()
{
    if (!m_svWaitingView)
        return;
    m_svWaitingView->stopAnim();
    marketTimeViewRefresh();
    const AFTimePoints& points = AFMarketData::data()->timePoints();
    if (!points.empty())
        m_nowPrice->setText(points.back().row.description(AFChartRow::Close));
    startTimer();
}

// Each change to the points ends here. The chart is only marked for drawing, while the scale
// labels are rewritten at once.
void M2005MainView::marketTimeViewRefresh()
{
    if (!m_quartzTimeView)
        return;
    m_quartzTimeView->setNeedsDisplay();
    timeDataRefresh();
}

void M2005MainView::timeDataRefresh()
{
    auto model = AFMarketData::data();
    if (model->timePoints().empty())
        return;  // no range to show
    const double high = model->timeHigh();
    const double low = model->timeLow();
    // Five labels enclose four equal gaps: a range of 1.00 to 1.20 gives 1.20, 1.15, 1.10, 1.05
    // and 1.00.
    const double quarter = (high - low) / 4;
    m_timeLab1->setText(ns::format(m_codeDecimalFormat, high));
    m_timeLab2->setText(ns::format(m_codeDecimalFormat, high - quarter));
    m_timeLab3->setText(ns::format(m_codeDecimalFormat, high - 2 * quarter));
    m_timeLab4->setText(ns::format(m_codeDecimalFormat, high - 3 * quarter));
    m_timeLab5->setText(ns::format(m_codeDecimalFormat, low));
}

// ---- Minute tick

void M2005MainView::startTimer()
{
    stopTimer();
    std::weak_ptr<M2005MainView> weak = self();
    m_timer = ns::Timer::scheduled(kMinuteTick, true, [weak](ns::Timer&) {
        if (auto screen = weak.lock())
            screen->onTimer();
    });
    m_timerCount = 0;
    m_timeAddPoint = false;
}

void M2005MainView::stopTimer()
{
    if (m_timer)
        m_timer->invalidate();
    // Cleared as well as invalidated, because isTimerRunning judges by the pointer alone.
    m_timer.reset();
}

void M2005MainView::onTimer()
{
    ++m_timerCount;
    // With a step of 5 the flag rises at counts 5, 10, 15 and so on. The first test avoids a
    // division by zero, as the step is 0 until an asset is loaded. The flag only asks for a point;
    // the next accepted quote adds it, and several steps without a quote still give just one.
    if (m_timeAddMinute > 0 && m_timerCount % m_timeAddMinute == 0)
        m_timeAddPoint = true;
}

// ---- Live ticks

void M2005MainView::handleUdpNotification(const ns::Notification& notification)
{
    ns::requireMainThread();
    for (const AFQuote& quote : AFUdpManager::quotesOf(notification)) {
        // The empty test comes first so that a quote without a code cannot match a screen that has
        // none yet.
        if (m_codeCode.empty() || quote.code() != m_codeCode || !quote.has(AFQuote::Last))
            continue;
        // A zero open drops the whole quote, leaving the price, its colour and the chart as they
        // were.
        if (quote.price(AFQuote::Open) == 0) {
            ns::log(" open is 0 ");
            continue;
        }
        // Saved before m_last is overwritten; the test for a changed price below needs both
        // values.
        const double previousLast = m_last;
        m_codeLast = quote.text(AFQuote::Last);
        m_last = quote.price(AFQuote::Last);

        // The colour compares with the price on screen, which loaded bars may have set since the
        // last tick. An equal price leaves the colour alone.
        double shown = ns::doubleValue(m_nowPrice->text());
        if (m_last > shown)
            m_nowPrice->setBackgroundColor(ui::Color::red());
        else if (m_last < shown)
            m_nowPrice->setBackgroundColor(AFUtils::UIColorFromRGB(kFallColor, 1.0f));
        m_nowPrice->setText(m_codeLast);

        // Buy and sell keep their former values when a quote does not carry them.
        if (const std::string* buy = quote.other("Buy"))
            m_codeBuy = *buy;
        if (const std::string* sell = quote.other("Sell"))
            m_codeSell = *sell;
        m_quoteTime = ns::longLongValue(quote.text(AFQuote::QuoteTime));

        // A due point is added even at an unchanged price, and the flag is used up by it.
        // Otherwise the last point is rewritten only when the price moved.
        if (m_timeAddPoint) {
            m_timeAddPoint = false;
            addTickPoint(true);
        } else if (m_last != previousLast) {
            addTickPoint(false);
        }
    }
}

void M2005MainView::addTickPoint(bool appendNew)
{
    auto model = AFMarketData::data();
    if (!model->hasTimeSeries())
        return;
    const AFTimePoints& points = model->timePoints();
    // The point is a one-minute bar at the new price: a replaced bar keeps
    // its open and the ends of its range the new price does not pass, as
    // they were stored.
    AFTimePoint point = AFTimePoint::ofQuote(m_last, m_last, m_last, m_last, 0, m_quoteTime);
    if (!appendNew && !points.empty()) {
        const AFTimePoint& bar = points.back();
        // Copies a field's text together with its kind, so the stored form and its meaning stay
        // paired. The numeric high and low are separate members and are set beside it below. For a
        // bar of open 1.10, high 1.15 and low 1.08, a tick at 1.12 changes only the close; one at
        // 1.20 also becomes the high.
        auto keep = [&](AFChartRow::Field field) {
            point.row.text[field] = bar.row.text[field];
            point.row.kind[field] = bar.row.kind[field];
        };
        if (bar.row.kind[AFChartRow::Open] != AFChartRow::Kind::Missing)
            keep(AFChartRow::Open);
        if (bar.high > point.high) {
            keep(AFChartRow::High);
            point.high = bar.high;
        }
        if (bar.low < point.low) {
            keep(AFChartRow::Low);
            point.low = bar.low;
        }
    }
    if (appendNew && points.size() >= std::size_t(kDraw)) {
        // The chart holds the last kDraw minutes: the oldest goes.
        AFTimePoints window(points.begin() + 1, points.end());
        // With 160 points stored, 159 were copied and this one makes 160 again. The window is
        // complete before the model receives it, so the model's own points are not altered while
        // being read.
        window.push_back(std::move(point));
        model->initServerTimePoints(std::move(window));
    } else {
        model->pushTimePoint(std::move(point), appendNew);
    }
    marketTimeViewRefresh();
}

// ---- Investment

double M2005MainView::steppedInvestment(int n, bool add, double balance)
{
    if (add) {
        double value = double(n) + 5;
        return balance >= 25 && !(value < balance) ? balance : value;
    }
    return n - 5 <= 25 ? 25 : double(n - 5);
}

// The payout includes the stake: 100 at a rate of 70 gives "170.00".
std::string M2005MainView::potentialIncomeText(int investment, float rate)
{
    float payout = float(investment) * (1.0f + rate / 100.0f);
    return ns::format("%.2f", double(payout));
}

void M2005MainView::refreshPotentialIncome()
{
    m_potentialIncome->setText(
        potentialIncomeText(ns::intValue(m_limits->text()), ns::floatValue(m_potentialNow->text())));
}

void M2005MainView::addOrSubLimits(bool add)
{
    double value = steppedInvestment(ns::intValue(m_limits->text()), add, m_balance);
    // Printed without decimals, so that isPureInt accepts the field when it is submitted.
    m_limits->setText(ns::format("%.0lf", value));
    refreshPotentialIncome();
}

bool M2005MainView::textFieldShouldReturn(ui::TextField& field)
{
    if (&field != m_limits.get())
        return false;
    // A typed stake reaches the payout label here, on Return, not with each keystroke.
    refreshPotentialIncome();
    field.resignFirstResponder();
    return true;
}

// ---- Submit

std::optional<std::string> M2005MainView::submitRefusal(
    const std::string& investment, long long expiry, long long now, double balance)
{
    std::string text = ns::trimWhitespaceAndNewlines(investment);
    if (text.empty())
        return kEmptyInvestment;
    if (!isPureInt(text))
        return kIllegalInvestment;
    double amount = ns::doubleValue(text);
    if (amount < 1)
        return kInvestmentBelowOne;
    // A lead of exactly 300 seconds is still refused; 301 passes. An expiry never chosen holds 0
    // and is refused here too.
    if (expiry - now <= M2005ExpiryMarks::kMinimumLead)
        return kClosedPeriod;
    // A stake must stay below the balance: the whole balance may not be bet.
    if (!(amount < balance))
        return kInsufficientBalance;
    return std::nullopt;
}

void M2005MainView::alert(const std::string& message) { AlertHandler::show("提示", message, "OK", {}); }

// The flag and the buttons change together. putOrCallAction relies on the flag, so a repeated call
// is ignored even where a button outlet is null.
void M2005MainView::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    for (const auto& button : { m_callButton, m_putButton }) {
        if (button)
            button->setEnabled(!submitting);
    }
}

void M2005MainView::putOrCallAction(int tag)
{
    if (m_submitting)
        return;
    // m_balance is 0 until the service has answered, so an otherwise valid bet made before then is
    // refused for lack of balance.
    if (auto refusal = submitRefusal(m_limits->text(), m_selectedExpiry.epoch, nowSeconds(), m_balance)) {
        alert(*refusal);
        return;
    }
    const M2005Asset& asset = M2005Asset::all()[std::size_t(s_selectedIndex)];
    M2005Service::Submission submission;
    submission.excode = asset.kindKey;
    submission.code = asset.code;
    submission.excodeName = asset.exchangeName;
    submission.codeName = m_assetNow->text();
    submission.expiry = m_selectedExpiry.epoch;
    // Any tag other than kCallTag counts as a put.
    submission.direction = tag == kCallTag ? M2005Service::Call : M2005Service::Put;
    // Price and payout are sent as the texts on screen, so the order carries the figures the user
    // was looking at.
    submission.price = m_nowPrice->text();
    submission.potentialPayout = m_potentialIncome->text();
    submission.investment = ns::trimWhitespaceAndNewlines(m_limits->text());
    // Locked before the request goes out, and released only by its callback.
    setSubmitting(true);
    std::weak_ptr<M2005MainView> weak = self();
    // The service is a temporary that ends with this statement, so the callback keeps no reference
    // to it and works through the weak screen alone.
    M2005Service(m_userId, m_token).submit(submission, [weak](std::optional<double> balance) {
        auto screen = weak.lock();
        if (!screen)
            return;
        // Released before the result is examined, so a failed submit can be tried again; the known
        // balance then stays as it was.
        screen->setSubmitting(false);
        if (!balance)
            return;  // shown by the service
        screen->m_balance = *balance;
        screen->showSubmitMessage();
    });
}

void M2005MainView::showSubmitMessage()
{
    m_assetLabel->setText(m_assetNow->text());
    m_expiratyTimeLabel->setText(m_expirationTime->text());
    m_investmentLabel->setText(m_limits->text());
    m_potentialLabel->setText(m_potentialIncome->text());
    m_priceLabel->setText(m_nowPrice->text());
    // A second confirmation while one shows keeps the panel up for longer.
    unsigned generation = ++m_popGeneration;
    std::weak_ptr<M2005MainView> weak = self();
    auto settle = [weak, generation] {
        ns::performAfterDelay(kPopStay, [weak, generation] {
            auto screen = weak.lock();
            if (!screen || generation != screen->m_popGeneration || !screen->m_popShown)
                return;
            screen->m_popShown = false;
            ui::Rect frame = screen->m_popView->frame();
            frame.origin.y += frame.size.height;
            screen->m_popView->setFrame(frame);
        });
    };
    // The panel is already raised; animating again would lift it by another height, so only a new
    // wait is started.
    if (m_popShown) {
        settle();
        return;
    }
    // Set before the animation, so a confirmation during the one-second rise takes the branch
    // above. The flag must mirror the panel's position, since raising and lowering both shift it
    // by its own height.
    m_popShown = true;
    ui::View::animate(
        kPopDuration,
        [weak] {
            if (auto screen = weak.lock()) {
                ui::Rect frame = screen->m_popView->frame();
                frame.origin.y -= frame.size.height;
                screen->m_popView->setFrame(frame);
            }
        },
        [settle](bool) { settle(); });
}

// ---- Balance and screens

void M2005MainView::getUserInfo()
{
    std::weak_ptr<M2005MainView> weak = self();
    M2005Service(m_userId, m_token).userInfo([weak](std::optional<double> balance) {
        auto screen = weak.lock();
        if (screen && balance)
            screen->m_balance = *balance;
    });
}

void M2005MainView::EnterOrderInfo()
{
    auto positions = std::make_shared<M2005OrderInfoView>();
    // The positions screen gets the balance as text with one decimal: 1234.56 is passed as
    // "1234.6".
    positions->setBalanceStr(ns::format("%.1lf", m_balance));
    AppViewController::openFrom(*this, positions, "the positions");
}

void M2005MainView::backBtn()
{
    // Does nothing outside a navigation stack. Popping brings on viewWillDisappear, which ends the
    // feed and the timer.
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}
