/*
 * Runs the practice game's screen from the introduction to the shared result. Opening builds the
 * two charts, resets the display and then shows the introduction or loads a series at once; the
 * model's answer starts a repeating timer whose ticks reveal a bar and redraw. The first tick that
 * finds no bar left shows the result panel and posts the record, after which the player can go on
 * to another round, share or leave. m_playStatus, m_isPause and m_loadEndedBehindDialog are shared
 * by the timer, pause and leave paths, and a round resumes correctly only if they agree.
 */
#include "community/game/M2001MainView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "community/CommunityRequest.h"
#include "community/game/M2001QuartzKpi.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/JpegEncoder.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ScrollView.h"
#include "shell/AppServices.h"
#include "shell/AppUpload.h"
#include "shell/SVWaitingView.h"
#include "shell/SharingService.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

const cg::Color kRise(1, 0, 0, 1);
const cg::Color kFall(0, 1, 0, 1);
const cg::Color kLevel(1, 1, 1, 1);

const char* kIntroduction = "\"Dunmarsh\"是一款练习K线分析水平的小游戏, 用真实的外汇黄金行情, "
                            "让您通过简单的做多或做空操作, 来测试您的投资策略是否准确, 每局时间大概2分钟。";
// Shares name the app by its one name.
std::string shareContent() { return ns::Configuration::shared().string("app.displayName"); }
std::string shareTitle() { return shareContent() + " Dunmarsh"; }
// The quality the share page's picture is sent at.
constexpr double kShareJpegQuality = 0.6;

const cg::Color& colourOf(float rate) { return rate > 0 ? kRise : rate < 0 ? kFall : kLevel; }

// The time comes from the app settings rather than the phone's clock, and is empty text when the
// entry is missing.
std::string timeNow() { return ns::description(AppSetting::manager()->httpUnixTime().value("time", ns::Value(""))); }

// A dictionary that is no object, a missing key and a null value all give empty text, so the
// labels and the record need no checks of their own. Numbers are turned into text.
std::string textOf(const ns::Value& dict, const char* key)
{
    const ns::Value* value = dict.is_object() ? ns::find(dict, key) : nullptr;
    return value && !value->is_null() ? ns::description(*value) : std::string();
}

// Shifts a view sideways and changes its width; a negative dWidth pulls in the right edge while
// the left one stays.
void move(const std::shared_ptr<ui::View>& view, double dx, double dWidth = 0)
{
    ui::Rect frame = view->frame();
    frame.origin.x += dx;
    frame.size.width += dWidth;
    view->setFrame(frame);
}

}  // namespace

M2001MainView::M2001MainView(std::shared_ptr<M2001Data> model)
    : AppViewController(kLayoutName)
    , m_model(std::move(model))
{
    bindOutlet("quartzScrollView", m_quartzScrollView);
    bindOutlet("kLineLab1", m_kLineLab1);
    bindOutlet("kLineLab2", m_kLineLab2);
    bindOutlet("kLineLab3", m_kLineLab3);
    bindOutlet("quartzKpiScrollView", m_quartzKpiScrollView);
    bindOutlet("kpiInfo", m_kpiInfo);
    bindOutlet("kpiChangeBut", m_kpiChangeBut);
    bindOutlet("footUIView", m_footUIView);
    bindOutlet("buyBut", m_buyBut);
    bindOutlet("sellBut", m_sellBut);
    bindOutlet("closeBut1", m_closeBut1);
    bindOutlet("closeBut2", m_closeBut2);
    bindOutlet("headShareBut", m_headShareBut);
    bindOutlet("headPasueBut", m_headPasueBut);
    bindOutlet("headHomeBut", m_headHomeBut);
    bindOutlet("headPaseuUIImageView", m_headPaseuUIImageView);
    bindOutlet("footLogoUIImageView", m_footLogoUIImageView);
    bindOutlet("holdInfoUIView", m_holdInfoUIView);
    bindOutlet("holdProfitLab", m_holdProfitLab);
    bindOutlet("holdBuySellLab", m_holdBuySellLab);
    bindOutlet("isBackToHomeView", m_isBackToHomeView);
    bindOutlet("endInfoUIView", m_endInfoUIView);
    bindOutlet("endInfoLab", m_endInfoLab);
    bindOutlet("endInfoRateLab", m_endInfoRateLab);
    bindOutlet("endInfoScore", m_endInfoScore);
    bindOutlet("endInfoHomeBut", m_endInfoHomeBut);
    bindOutlet("endInfoNextBut", m_endInfoNextBut);
    bindOutlet("endInfoShareBut", m_endInfoShareBut);
    bindOutlet("alertMsgUIView", m_alertMsgUIView);
    bindOutlet("alertMsgLab", m_alertMsgLab);
    bindOutlet("playInfoUIView", m_playInfoUIView);
    bindOutlet("playInfoLab", m_playInfoLab);
    // The two entry and two close buttons share this action, so it needs the sender to tell them
    // apart; the other actions do not.
    bindAction("buySellButAction:", ui::LayoutBindings::ControlAction([this](ui::Control& sender) {
        if (auto* button = dynamic_cast<ui::Button*>(&sender))
            buySellButAction(*button);
    }));
    bindAction("headPaseueAction:", [this] { headPaseueAction(); });
    bindAction("headHomeAction:", [this] { headHomeAction(); });
    bindAction("confirmBackToBtn:", [this] { confirmBackToBtn(); });
    bindAction("cancelBackToHomeBtn:", [this] { cancelBackToHomeBtn(); });
    bindAction("kpiChangeButAction:", [this] { kpiChangeButAction(); });
    bindAction("playInfoNoAlertAction:", [this] { playInfoNoAlertAction(); });
    bindAction("playInfoEndAction:", [this] { playInfoEndAction(); });
    bindAction("nextAction:", [this] { nextAction(); });
    bindAction("endAction:", [this] { endAction(); });
    bindAction("alertEndAction:", [this] { alertEndAction(); });
    bindAction("alertHomeAction:", [this] { alertHomeAction(); });
    bindAction("shareAction:", [this] { shareAction(); });
}

M2001MainView::~M2001MainView()
{
    // The timer repeats and holds only a weak pointer to the screen, so it would go on firing for
    // nothing if it were not stopped here.
    if (m_timer)
        m_timer->invalidate();
    ns::NotificationCenter::defaultCenter().removeObserver(this);
}

ui::InterfaceOrientation M2001MainView::preferredInterfaceOrientationForPresentation() const
{
    return ui::InterfaceOrientation::LandscapeRight;
}

// ---- Opening

void M2001MainView::viewDidLoad()
{
    AppViewController::viewDidLoad();
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    initView();
    // Runs after initView because it redraws both charts, which must exist by then. showPlayInfo
    // comes last, since it may start a load at once and that belongs after the reset.
    distory();
    hideBut();
    showPlayInfo();
}

void M2001MainView::initView()
{
    view()->setBackgroundColor(cg::Color::fromRGB255(35, 35, 40));
    if (AFUtils::currentResolution() != 3)
        smallScreenLayout();

    // Read after smallScreenLayout, which narrows the scroll views by 88 points; read earlier, the
    // charts would be too wide for the 3.5-inch phone.
    double chartWidth = m_quartzScrollView->bounds().width();
    m_quartzKLine =
        std::make_shared<M2001QuartzKLine>(ui::Rect { 0, 0, chartWidth, M2001QuartzKLine::kHeight }, m_model);
    m_quartzKLine->setDelegate(std::static_pointer_cast<M2001MainView>(shared_from_this()));
    m_quartzKLine->setBackgroundColor(cg::Color::clear());
    m_quartzScrollView->addSubview(m_quartzKLine);
    m_quartzKpi = std::make_shared<M2001QuartzKpi>(ui::Rect { 0, 0, chartWidth, M2001QuartzKpi::kHeight }, m_model);
    m_quartzKpi->setBackgroundColor(cg::Color::clear());
    m_quartzKpi->setKpiType(M2001QuartzKpi::MACD);
    m_quartzKpiScrollView->addSubview(m_quartzKpi);
    m_kpiInfo->setText(m_quartzKpi->kpiName());

    m_isPause = false;
    // Set before the first load, because the model reports the end of loading to its delegate
    // alone and the bars start from that call.
    m_model->setDelegate(std::static_pointer_cast<M2001MainView>(shared_from_this()));

    m_holdInfoUIView->layer().cornerRadius = 6;
    m_holdInfoUIView->setClipsToBounds(true);
    m_holdInfoUIView->setAlpha(0.8);
    m_endInfoUIView->layer().cornerRadius = 6;
    m_endInfoUIView->setClipsToBounds(true);
    m_endInfoUIView->setHidden(true);

    // The busy overlay covers the turned window, its spinner in the middle.
    if (const auto& waiting = appWaiting()) {
        waiting->setFrame(view()->bounds());
        // The middle of the landscape screen: 568 by 320 points gives 284 and 160, and the
        // narrower 480 gives 240.
        if (waiting->loading())
            waiting->loading()->setCenter({ AFUtils::currentResolution() == 3 ? 284.0 : 240.0, 160.0 });
        view()->bringSubviewToFront(*waiting);
    }
}

// The layout is made for the 4-inch phone; the 3.5-inch one is 88 points
// narrower in landscape.
void M2001MainView::smallScreenLayout()
{
    // Centred views move by half of the lost width, those at the right edge by all of it. The
    // charts' scroll views keep their left edge and lose the width instead. Of the pop-up panels
    // only the end panel moves, since showPanel gives its frame to the others.
    for (const auto& view :
        std::array<std::shared_ptr<ui::View>, 3> { m_holdInfoUIView, m_endInfoUIView, m_footLogoUIImageView })
        move(view, -44);
    for (const auto& view : std::array<std::shared_ptr<ui::View>, 5> {
             m_headPaseuUIImageView, m_headPasueBut, m_headShareBut, m_sellBut, m_closeBut2 })
        move(view, -88);
    for (const auto& view : { m_quartzScrollView, m_quartzKpiScrollView })
        move(view, 0, -88);
    for (const auto& view :
        std::array<std::shared_ptr<ui::View>, 4> { m_kLineLab1, m_kLineLab2, m_kLineLab3, m_kpiInfo })
        move(view, -88);
    move(m_kpiChangeBut, -88);
}

void M2001MainView::viewWillAppear(bool animated)
{
    AppViewController::viewWillAppear(animated);
    ui::Application::shared().setStatusBarHidden(true);
    auto self = std::static_pointer_cast<M2001MainView>(shared_from_this());
    ns::NotificationCenter::defaultCenter().addObserver<M2001MainView>(self,
        ui::Application::kWillResignActiveNotification, nullptr,
        [](M2001MainView& screen, const ns::Notification&) { screen.applicationWillResignActive(); });
    // Becoming active again resumes nothing: the player resumes with the
    // pause button.
}

void M2001MainView::viewWillDisappear(bool animated)
{
    AppViewController::viewWillDisappear(animated);
    ui::Application::shared().setStatusBarHidden(false);
    // Pairs with the registration in viewWillAppear, so a screen that appears again does not end
    // up observing twice.
    ns::NotificationCenter::defaultCenter().removeObserver(this, ui::Application::kWillResignActiveNotification);
}

void M2001MainView::applicationWillResignActive()
{
    // pauseKline toggles, so calling it on a paused round would start the bars again just as the
    // app goes into the background.
    if (m_playStatus == Playing && !m_isPause)
        pauseKline();
}

// ---- Introduction and loading

void M2001MainView::showPlayInfo()
{
    m_headHomeBut->setHidden(true);
    // The stored flag skips the introduction. The home button then stays hidden until startRound
    // shows it.
    if (ns::UserDefaults::standard().boolForKey(kShowPlayInfoKey)) {
        loadData();
        return;
    }
    m_playInfoLab->setText(kIntroduction);
    showPanel(m_playInfoUIView);
}

void M2001MainView::playInfoNoAlertAction()
{
    // Only this button stores the choice; closing the panel the plain way brings the introduction
    // back the next time.
    ns::UserDefaults::standard().setBool(true, kShowPlayInfoKey);
    playInfoEndAction();
}

void M2001MainView::playInfoEndAction()
{
    m_headHomeBut->setHidden(false);
    m_playInfoUIView->setHidden(true);
    loadData();
}

void M2001MainView::loadData()
{
    hideBut();
    m_loadEndedBehindDialog = false;
    // The start time sent with the record is taken when the series is requested, not when its
    // first bar appears.
    m_startTime = timeNow();
    m_model->kLineDataLoadWithKindKey();
    appStartAnim();
}

void M2001MainView::hideBut()
{
    for (const auto& button : { m_buyBut, m_sellBut, m_closeBut1, m_closeBut2, m_headPasueBut, m_headShareBut })
        button->setHidden(true);
}

// The status is ignored: startRound tells a usable answer from a failed one by whether the model
// holds bars.
void M2001MainView::m2001DataLoadFinashWithStatus(int)
{
    appStopAnim();
    // The player is being asked whether to leave: the answer decides whether
    // this series is played at all.
    if (!m_isBackToHomeView->isHidden()) {
        // Leaves the start to cancelBackToHomeBtn. Without the flag the round would either run
        // beneath the dialog or never start once it is cancelled.
        m_loadEndedBehindDialog = true;
        return;
    }
    startRound();
}

void M2001MainView::startRound()
{
    if (m_model->klineArrayCount() == 0) {
        alertMessageShow(kLoadFailed);
        return;
    }
    // Replaces the Over of the round before. If it stayed, onTimer would stop at the last bar
    // without showing a result, and the app going inactive would not pause the round.
    m_playStatus = Playing;
    // Reveals the first bar before the trade buttons appear, so a trade has a bar to go on; the
    // model ignores trades while none is revealed.
    startTimer();
    for (const auto& view : { m_buyBut, m_sellBut, m_headHomeBut, m_headPasueBut })
        view->setHidden(false);
}

// ---- The bar timer

void M2001MainView::startTimer()
{
    // Ends a timer that is still running, as two at once would reveal bars at double speed.
    stopTimer();
    std::weak_ptr<M2001MainView> weak = std::static_pointer_cast<M2001MainView>(shared_from_this());
    m_timer = ns::Timer::scheduled(kBarInterval, true, [weak](ns::Timer&) {
        if (auto self = weak.lock())
            self->onTimer();
    });
    // The first tick comes now instead of one interval later, so each resume after a pause also
    // reveals a bar at once.
    onTimer();
}

void M2001MainView::stopTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

bool M2001MainView::isTimerRunning() const { return m_timer && m_timer->isValid(); }

void M2001MainView::onTimer()
{
    // The 60 bars take 60 ticks and the 61st ends the round, which leaves the player one interval
    // to trade on the last bar.
    if (m_model->canDraw()) {
        m_model->addDrawLine();
        redrawCharts();
        return;
    }
    stopTimer();
    // The result panel and the record belong to a round once; a further tick after the end only
    // stops the timer.
    if (m_playStatus == Over)
        return;
    // These members are filled before the two calls below, which read them for the panel's texts
    // and the record's fields.
    m_tempDict = m_model->getKLineDataInfoDict();
    m_kLineDict = m_tempDict.value("kline", ns::Value::object());
    m_code = textOf(m_kLineDict, "code");
    m_codeName = textOf(m_kLineDict, "code_name");
    m_excode = textOf(m_kLineDict, "excode");
    m_excodeName = textOf(m_kLineDict, "excode_name");
    m_klineType = textOf(m_tempDict, "kline_type");
    // A position still open is not closed here. The rate already includes its value on the last
    // bar, because revealing a bar revalues the position.
    m_tempStr = m_model->formatted(m_model->dateRate());
    showEndInfoUIView();
    commitRecord();
    m_playStatus = Over;
}

void M2001MainView::redrawCharts()
{
    m_quartzKLine->setNeedsDisplay();
    m_quartzKpi->setNeedsDisplay();
}

// ---- Trading

void M2001MainView::buySellButAction(ui::Button& sender)
{
    if (&sender == m_buyBut.get()) {
        m_model->addBuySell(M2001Data::Long, false);
        // A long shows closeBut2 and a short closeBut1, matching the markers below: closing a long
        // marks a sell and closing a short marks a buy. Both entry buttons stay hidden meanwhile,
        // since the model does not settle an open position on a new entry.
        m_closeBut2->setHidden(false);
        for (const auto& button : { m_buyBut, m_sellBut, m_closeBut1 })
            button->setHidden(true);
        footBuySellLInfo(1);
    } else if (&sender == m_sellBut.get()) {
        m_model->addBuySell(M2001Data::Short, false);
        m_closeBut1->setHidden(false);
        for (const auto& button : { m_buyBut, m_sellBut, m_closeBut2 })
            button->setHidden(true);
        footBuySellLInfo(2);
    } else if (&sender == m_closeBut1.get() || &sender == m_closeBut2.get()) {
        // A close leaves the opposite marker on its bar.
        m_model->addBuySell(&sender == m_closeBut1.get() ? M2001Data::Long : M2001Data::Short, true);
        m_buyBut->setHidden(false);
        m_sellBut->setHidden(false);
        m_closeBut1->setHidden(true);
        m_closeBut2->setHidden(true);
        footBuySellLInfo(3);
    }
    // A trade adds a marker but no bar, so the indicator chart is left as it is.
    m_quartzKLine->setNeedsDisplay();
}

// Takes 1 for a long, 2 for a short and anything else for no position, and sets the label in the
// colour used for a gain, a loss or no change.
void M2001MainView::footBuySellLInfo(int position)
{
    switch (position) {
    case 1:
        m_holdBuySellLab->setText("全仓做多");
        m_holdBuySellLab->setTextColor(kRise);
        break;
    case 2:
        m_holdBuySellLab->setText("全仓做空");
        m_holdBuySellLab->setTextColor(kFall);
        break;
    default:
        m_holdBuySellLab->setText("没有仓位");
        m_holdBuySellLab->setTextColor(kLevel);
        break;
    }
}

void M2001MainView::m2001Rate(float rate)
{
    // Called by the model after a trade and after each bar revealed with a position open; without
    // a position a new bar leaves the label alone.
    m_tempStr = m_model->formatted(rate);
    m_holdProfitLab->setText(m_tempStr + "%");
    m_holdProfitLab->setTextColor(colourOf(rate));
}

void M2001MainView::m2001QuartzKLineMinMaxRefresh()
{
    // The labels run from the top of the scale to the bottom: a range of 1.10 to 1.30 puts 1.30,
    // 1.20 and 1.10 beside the chart, in the instrument's price digits.
    float min = m_quartzKLine->min();
    float max = m_quartzKLine->max();
    m_kLineLab1->setText(m_model->formatted(max));
    m_kLineLab2->setText(m_model->formatted(min + (max - min) * 0.5f));
    m_kLineLab3->setText(m_model->formatted(min));
}

void M2001MainView::kpiChangeButAction()
{
    m_quartzKpi->changeKpiType();
    m_kpiInfo->setText(m_quartzKpi->kpiName());
    m_quartzKpi->setNeedsDisplay();
}

// ---- Pause and leaving

void M2001MainView::headPaseueAction() { pauseKline(); }

void M2001MainView::pauseKline()
{
    // One button does both, so the flag is turned first and the branch follows its new value.
    // Image, timer and foot view change together, to agree with it.
    m_isPause = !m_isPause;
    if (m_isPause) {
        m_headPasueBut->setImage(ui::Image::named("m2001_continue.png"));
        stopTimer();
        m_footUIView->setHidden(true);
    } else {
        m_headPasueBut->setImage(ui::Image::named("m2001_pause.png"));
        startTimer();
        m_footUIView->setHidden(false);
    }
}

void M2001MainView::headHomeAction()
{
    m_headPasueBut->setImage(ui::Image::named("m2001_continue.png"));
    // Stops the bars while the question is open. m_isPause is left alone, and cancelBackToHomeBtn
    // clears it in any case.
    stopTimer();
    showPanel(m_isBackToHomeView);
    for (const auto& view : { m_headHomeBut, m_headPasueBut })
        view->setHidden(true);
    m_footUIView->setHidden(true);
}

void M2001MainView::confirmBackToBtn() { leave(); }

void M2001MainView::cancelBackToHomeBtn()
{
    m_isBackToHomeView->setHidden(true);
    m_headHomeBut->setHidden(false);
    m_footUIView->setHidden(false);
    m_headPasueBut->setImage(ui::Image::named("m2001_pause.png"));
    // Cancelling resumes even a round that was paused before the dialog opened, so the flag goes
    // back along with the image.
    m_isPause = false;
    if (m_loadEndedBehindDialog) {
        // Cleared before the start, so that cancelling a later dialog in the same round resumes
        // the timer instead of starting the round again.
        m_loadEndedBehindDialog = false;
        startRound();
        return;
    }
    // Before the series has come there is no game to resume: the timer
    // would end an empty one at once.
    if (m_playStatus != Playing)
        return;
    // Reached only in a running round. While a later round is loading the status is still Over
    // from the one before, so that case has returned above too.
    m_headPasueBut->setHidden(false);
    startTimer();
}

void M2001MainView::leave()
{
    // Stopped before the dismissal, so that no tick ends the round and posts a record while the
    // screen is going away.
    stopTimer();
    dismissViewController(true);
}

// ---- Game over

std::string M2001MainView::periodName(const std::string& klineType)
{
    static const std::map<std::string, std::string, std::less<>> names = { { "min1", "1分钟" }, { "min5", "5分钟" },
        { "min15", "15分钟" }, { "min30", "30分钟" }, { "min60", "60分钟" }, { "hr2", "2小时" }, { "hr4", "4小时" },
        { "day", "日" }, { "week", "周" } };
    auto found = names.find(klineType);
    // A period that is not in the table gets a general word for day, so the sentence on the result
    // panel stays whole.
    return found == names.end() ? "天" : found->second;
}

std::string M2001MainView::calculateScore(const std::string& rateText)
{
    // The score comes from the rounded text the player sees, not from the exact rate: at no price
    // digits 9.6 reads "10" and scores 2, and at two digits 0.004 reads "0.00" and scores 0.
    const float r = ns::floatValue(rateText);
    if (r == 0)
        return "0";
    // Ten-point bands: [10n, 10n + 10) scores n + 1 above zero, (-10n - 10,
    // -10n] scores -n - 1 below; 90 and over 10, -90 and under -10 (a short
    // valued at twice its entry and more too).
    int score = 0;
    if (r > 0) {
        score = 1;
        // Counts down so that the highest band reached wins: 25.30 fails 90 to 30, passes 20 and
        // scores 3. Below 10 nothing matches and the 1 stays.
        for (int n = 9; n >= 1; --n)
            if (r >= float(n * 10)) {
                score = n + 1;
                break;
            }
    } else {
        score = -1;
        // The mirror of the loop above, with each bound belonging to the further band: -20.00
        // passes at n = 2 and scores -3, while -19.99 scores -2.
        for (int n = 9; n >= 1; --n)
            if (r <= float(-n * 10)) {
                score = -(n + 1);
                break;
            }
    }
    return std::to_string(std::clamp(score, -10, 10));
}

void M2001MainView::showEndInfoUIView()
{
    showPanel(m_endInfoUIView);
    for (const auto& view : { m_headHomeBut, m_headPasueBut, m_buyBut, m_sellBut, m_closeBut1, m_closeBut2 })
        view->setHidden(true);
    // nextAction enables the button again; without that the next round could not be paused by
    // hand.
    m_headPasueBut->setEnabled(false);
    m_endInfoLab->setText(ns::format("【%@】最近的%@K线走势图", m_codeName, periodName(m_klineType)));
    m_endInfoRateLab->setText(m_tempStr + "%");
    m_endInfoScore->setText(calculateScore(m_tempStr));
    const cg::Color& colour = colourOf(m_model->dateRate());
    m_endInfoRateLab->setTextColor(colour);
    m_endInfoScore->setTextColor(colour);
}

void M2001MainView::commitRecord()
{
    m_currentTime = timeNow();
    // The record is sent once and not repeated, and its outcome goes only to the log. The reply
    // handler captures nothing, so it can run after the screen has gone.
    CommunityRequest::post(kRecordPath,
        { { "user_id", m_userId }, { "play_type", "1" }, { "start_time", m_startTime },
            { "score", calculateScore(m_tempStr) }, { "excode", m_excode }, { "code", m_code },
            { "excode_name", m_excodeName }, { "code_name", m_codeName }, { "kline_type", m_klineType }, { "time", "" },
            { "token", m_token }, { "key", "" }, { "rate", m_tempStr } },
        m_token, [](const CommunityRequest::Reply& reply) {
            switch (reply.outcome) {
            case CommunityRequest::Outcome::Success: ns::log(" play record: 提交成功"); break;
            case CommunityRequest::Outcome::Refusal: ns::log(" play record: " + reply.msg); break;
            case CommunityRequest::Outcome::NotObject: break;
            case CommunityRequest::Outcome::Failure: ns::log(" play record: 提交失败"); break;
            }
        });
}

void M2001MainView::nextAction()
{
    m_endInfoUIView->setHidden(true);
    for (const auto& button : { m_headHomeBut, m_headPasueBut }) {
        button->setHidden(false);
        button->setEnabled(true);
    }
    // Resets the display and drops the old series before the next request, so the charts are empty
    // while it loads. loadData then hides the pause button shown above until the round starts.
    distory();
    loadData();
}

void M2001MainView::distory()
{
    m_alertMsgUIView->setHidden(true);
    m_alertMsgLab->setText("");
    m_holdProfitLab->setText("0.00%");
    m_holdBuySellLab->setText("没有仓位");
    m_holdProfitLab->setTextColor(kLevel);
    m_holdBuySellLab->setTextColor(kLevel);
    for (const auto& label : { m_kLineLab1, m_kLineLab2, m_kLineLab3 })
        label->setText("0.00");
    // Stopped before the series is cleared: a tick on an empty model finds nothing to draw and
    // would take that for the end of the round.
    stopTimer();
    // Clears the bars and markers only. The money, the position and the rate are reset when the
    // next load starts.
    m_model->clearSeries();
    redrawCharts();
}

// ---- Panels

void M2001MainView::showPanel(const std::shared_ptr<ui::View>& panel)
{
    // The panels share the end panel's place, so a change to its frame, such as the small phone's
    // shift, carries over to the others.
    if (panel != m_endInfoUIView)
        panel->setFrame(m_endInfoUIView->frame());
    panel->setHidden(false);
    view()->bringSubviewToFront(*panel);
    // Every panel comes in with the same pop: a little smaller, and back.
    std::weak_ptr<ui::View> weak = panel;
    // The first block holds the panel by reference and so must run before animate returns. The
    // completion comes later and keeps a weak pointer, since the panel may be gone by then.
    ui::View::animate(
        kPopStep, [&panel] { panel->setTransform(ui::AffineTransform::scaling(kPopScale, kPopScale)); },
        [weak](bool finished) {
            auto shown = weak.lock();
            if (shown && finished)
                ui::View::animate(kPopStep, [&shown] { shown->setTransform(ui::AffineTransform::identity()); });
        });
}

void M2001MainView::alertMessageShow(const std::string& text)
{
    // Serves failed loads and failed shares alike, and both buttons of this panel leave the game.
    m_alertMsgLab->setText(text);
    showPanel(m_alertMsgUIView);
}

void M2001MainView::alertEndAction()
{
    m_alertMsgUIView->setHidden(true);
    leave();
}

void M2001MainView::endAction()
{
    m_alertMsgUIView->setHidden(true);
    leave();
}

void M2001MainView::alertHomeAction() { leave(); }

// ---- Sharing the result

void M2001MainView::shareAction()
{
    // The two buttons are hidden only while the picture is drawn and come back before the share
    // view opens.
    m_endInfoHomeBut->setHidden(true);
    m_endInfoShareBut->setHidden(true);
    auto root = view();
    // Settles pending layout first, so that the picture shows the views where they belong.
    root->layoutIfNeeded();
    auto context = cg::RasterContext::make(root->bounds().size, ui::Screen::main().scale());
    if (context) {
        root->drawHierarchy(*context);
        // A picture that cannot be encoded becomes empty data, and sharing goes on with that.
        m_shareImage = cg::JpegEncoder::encode(context->image(), kShareJpegQuality).value_or(ns::Data());
    }
    m_endInfoHomeBut->setHidden(false);
    m_endInfoShareBut->setHidden(false);

    // Created after the picture is taken, so the share view itself is not in it.
    m_shareView = std::make_shared<QVShareView>();
    m_shareView->setDelegate(std::static_pointer_cast<M2001MainView>(shared_from_this()));
    m_shareView->initView(1, 0);
    m_shareView->show();
    root->addSubview(m_shareView);
    root->bringSubviewToFront(*m_shareView);
}

void M2001MainView::qvShareViewSelectedSnsType(const std::string& snsType)
{
    // Kept until the upload ends, because serverShareUrlEnd needs it to choose how to share.
    m_shareSnsType = snsType;
    appStartAnim();
    std::weak_ptr<M2001MainView> weak = std::static_pointer_cast<M2001MainView>(shared_from_this());
    // The picture goes up first, and what is shared is the address that comes back. The weak
    // pointer lets the screen close during the upload.
    AppUpload::manager()->serverShareUrlCreateWithUploadImage(
        m_shareImage, "", [weak](int code, const std::string& url) {
            if (auto self = weak.lock())
                self->serverShareUrlEnd(code, url);
        });
}

void M2001MainView::serverShareUrlEnd(int code, const std::string& serverUrl)
{
    appStopAnim();
    auto sharing = AppServices::shared().sharing();
    // Only code 0 counts as a finished upload; an absent sharing service is reported to the player
    // in the same way.
    if (code != 0 || !sharing) {
        alertMessageShow(kShareFailed);
        return;
    }
    // This type carries the link inside its text and returns here; the other types get the link as
    // a web page message with a title.
    if (m_shareSnsType == "blipper") {
        sharing->setShareContent(ns::format("%@ %@", shareTitle(), serverUrl), nullptr);
        sharing->shareOnPlatform(m_shareSnsType, *this);
        return;
    }
    const auto& settings = ns::Configuration::shared();
    // The message and the app's settings are in place before postSNS, which is given only the
    // short text and no picture. Its result callback is empty, so the outcome is not shown.
    sharing->setMingleMessage(SharingService::kMingleMessageWebPage, shareTitle(), serverUrl, serverUrl);
    sharing->setMingleApp(
        settings.string("sharing.mingleAppId"), settings.string("sharing.mingleAppSecret"), serverUrl);
    // A type-0 URL resource is none: the link travels in the Mingle message.
    sharing->postSNS({ m_shareSnsType }, shareContent(), nullptr, "", *this, [](int) {});
}
