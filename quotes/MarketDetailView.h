#pragma once
// The quote detail screen of one instrument: a header (name, last price,
// change, open, high, low, previous close, quote time) over three pages
// chosen in the footer: the time-share chart with its volume chart, the
// K-line chart with its indicator sub-chart and crosshair panel, and the
// table of the latest ticks. The quote lists open it with their market code
// and the tapped row, and keep their quote-feed subscription while it is on
// top; every pushed quote of the instrument moves the header, the
// time-share, the tick table and the forming bar of the period shown.
//
// The quote, the ticks and the pushed points and bars are kept as numbers
// and formatted only in the labels that show them. The time-share series
// lives in the shared chart model (AFMarketData); the screen clears it
// before its first load, so another instrument's series never stands under
// this header. K-line bars are kept per period (KLinePeriodStore); a reply
// is filed under the period it answers and drawn only while that period is
// shown. Main thread only.

#include "AFLib/AFFingerViewDelegate.h"
#include "AFLib/AFKLineQuartzViewDelegate.h"
#include "AFLib/AFKpiQuartzViewDelegate.h"
#include "AFLib/AFMarketDetaileDataDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/TableView.h"
#include "quotes/KLinePeriodStore.h"
#include "shell/AppViewController.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ns {
struct Notification;
class Timer;
}
namespace ui {
class Button;
class Control;
class Label;
class ScrollView;
class View;
}
class AFFingerView;
class AFKLineQuartzView;
class AFKpiQuartzView;
class AFTimeQuartzView;
class AFQuote;
class AFVolumeQuartzView;
class PatternLabel;
class SVWaitingView;

class MarketDetailView : public AppViewController,
                         public AFMarketDetaileDataDelegate,
                         public AFKLineQuartzViewDelegate,
                         public AFKpiQuartzViewDelegate,
                         public AFFingerViewDelegate,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "MarketDetailView_iPhone";
    static constexpr double kSubviewY = 72;
    static constexpr double kSubviewH = 304;
    static constexpr double kTallExtra = 88;
    static constexpr int kTimeAddMinute = 5;
    static constexpr double kTimerSeconds = 60;
    static constexpr double kRetrySeconds = 10;
    static constexpr double kFlashSeconds = 0.5;
    static constexpr int kTickRows = 10;
    static constexpr int kMaxWatchList = 10;
    static constexpr double kTickRowHeight = 32;
    // Shown on a page whose series could not be loaded.
    static constexpr const char* kNoDataMessage = "暂无数据，请稍后再试";

    enum Page { kTimePage = 1, kKLinePage = 2, kTickPage = 3 };

    // The quote the header shows; a push moves the fields it carries.
    struct Quote {
        double last { 0 };
        double open { 0 };
        double high { 0 };
        double low { 0 };
        double lastClose { 0 };
        long long time { 0 };  // epoch seconds
    };
    // A row of the tick table (its volume is always 1: pushes carry none).
    struct Tick {
        long long time { 0 };
        double last { 0 };
    };

    MarketDetailView();
    ~MarketDetailView() override;

    // Called by the opener before the push: the market code and the quote
    // row ("Name", "Code", "Last", "Open", "High", "Low", "LastClose",
    // "QuoteTime", "Decimal", "Draw", "Start", "Middle", "End").
    void initDataWithKey(const std::string& excode, const ns::Value& codeDict);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- Loading and drawing
    // The screen's refresh: header, watch-list title, time-share load and
    // the K-line of the current period.
    void refresh();
    void codeInfoRefreshWithIsUdp(bool isUdp);
    void timeDataLoad();
    void marketTimeViewRefresh();
    void timeDataRefresh();
    void kLineUIViewShow();
    void kLineDataLoad();
    void marketKLineViewRefreshWithArray(const std::shared_ptr<AFKLineBars>& bars, bool isLast);
    void startTimer();
    void stopTimer();
    void onTimer();
    // Loads again the series whose last load failed, once the market server
    // may be back (the minute timer, a pushed quote).
    void reloadFailedSeries();

    // AFMarketDetaileDataDelegate
    void marketTimeDataLoadEnd() override;
    void marketKLineBarsLoadEnd(const std::string& kLineType, AFKLineBars& bars) override;
    // AFKLineQuartzViewDelegate, AFKpiQuartzViewDelegate, AFFingerViewDelegate
    void kLineQuartzViewDataRefresh() override;
    void kpiQuartzViewDrawEnd() override;
    void afFinagerMoveX(float x) override;

    // ---- Live ticks
    void handleUdpNotification(const ns::Notification& notification);
    void kLineLastLineDataRefresh();

    // ---- User actions (bound by the layout file)
    void backAction();
    void footButAction(ui::Control& sender);
    void footButLineAction(ui::Control& sender);
    void klineTypeAction(ui::Control& sender);
    void kpiTypeAction(ui::Control& sender);
    void klinePlusMinusAction(ui::Control& sender);
    void codeSelfAction();
    void PricewarningButClick();
    void handanBtn();
    void shoutBill();
    void marketAdvertButAction();
    void footTapGestureEvent();
    void kpiTypeButAction();
    void klineTypeButAction();
    void footActiveButColor();
    void footSubUIViewHidden();
    void fingerViewDestory();
    void codeIsSelf();
    // A horizontal page swipe: the page nearest to the offset.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // ui::TableViewDataSource, ui::TableViewDelegate (the tick table)
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    // ---- State, for tests
    const std::string& excode() const { return m_excode; }
    const ns::Value& codeDict() const { return m_codeDict; }
    const std::string& codeCode() const { return m_codeCode; }
    const Quote& quote() const { return m_quote; }
    const std::string& priceFormat() const { return m_priceFormat; }
    int result() const { return m_result; }
    int activeFootBut() const { return m_activeFootBut; }
    const std::string& kLineType() const { return m_kLineType; }
    int kpiType() const { return m_kpiType; }
    bool timeAddPoint() const { return m_timeAddPoint; }
    int timerCount() const { return m_timerCount; }
    // The loaded bars of a period, grown by ticks (null before its load),
    // and the same as dictionaries (null before the load).
    std::shared_ptr<AFKLineBars> kLineBarSeries(const std::string& kLineType) const;
    ns::Value kLineBars(const std::string& kLineType) const;
    // The newest ticks, newest first.
    const std::vector<Tick>& timeHandArray() const { return m_timeHandArray; }
    // A load of the time-share, or of the period's K-line, has started and
    // its reply is not shown yet.
    bool timeLoading() const { return m_timeLoading; }
    bool kLineLoading(std::string_view kLineType) const { return m_kLineAllTypeDictionary.isLoading(kLineType); }

    const std::shared_ptr<AFTimeQuartzView>& quartzTimeView() const { return m_quartzTimeView; }
    const std::shared_ptr<AFVolumeQuartzView>& quartzVolumeView() const { return m_quartzVolumeView; }
    const std::shared_ptr<AFKLineQuartzView>& kLineQuartzView() const { return m_kLineQuartzView; }
    const std::shared_ptr<AFKpiQuartzView>& kpiQuartzView() const { return m_kpiQuartzView; }
    const std::shared_ptr<AFFingerView>& afFingerView() const { return m_afFingerView; }
    const std::shared_ptr<SVWaitingView>& svWaitingView() const { return m_svWaitingView; }
    const std::shared_ptr<ui::View>& footMaskUIView() const { return m_footMaskUIView; }

private:
    void initView();
    void initQuartzView();
    void needInitUIView();
    void initTimeUIView();
    void initKLineUIView();
    void klineTypeSelectButAction(ui::Control& sender);
    void kpiTypeSelectButAction(ui::Control& sender);
    void addTimeSharePoint(bool priceChanged);
    // Takes the fields a pushed quote carries; false when it is not this
    // instrument's or not trading.
    bool takePushedQuote(const AFQuote& quote);
    void showLoadMessage(const std::shared_ptr<ui::Label>& label, bool unusable);
    void destory();
    std::string price(double value) const;
    std::shared_ptr<MarketDetailView> self();

    std::string m_excode;
    ns::Value m_codeDict = ns::Value::object();
    std::string m_codeName;
    std::string m_codeCode;
    Quote m_quote;
    std::string m_priceFormat { "%.2f" };
    int m_digits { 2 };
    int m_draw { 0 };
    int m_result { 0 };
    cg::Color m_codeColor;
    bool m_isNeedInitView { false };
    bool m_timeSeriesCleared { false };
    bool m_timeLoading { false };
    bool m_timeLoadFailed { false };
    double m_lastRetry { 0 };  // monotonic time of the last retry a push made
    double m_subviewH { kSubviewH };
    int m_timerCount { 0 };
    bool m_timeAddPoint { false };
    std::shared_ptr<ns::Timer> m_timer;
    std::string m_kLineType;
    KLinePeriodStore m_kLineAllTypeDictionary;
    int m_kpiType { 0 };
    std::vector<Tick> m_timeHandArray;
    int m_activeFootBut { kTimePage };
    ns::Value m_advertDict;
    bool m_observing { false };

    std::shared_ptr<ui::View> m_footMaskUIView;
    std::shared_ptr<AFFingerView> m_afFingerView;
    std::shared_ptr<SVWaitingView> m_svWaitingView;
    std::shared_ptr<AFTimeQuartzView> m_quartzTimeView;
    std::shared_ptr<AFVolumeQuartzView> m_quartzVolumeView;
    std::shared_ptr<AFKLineQuartzView> m_kLineQuartzView;
    std::shared_ptr<AFKpiQuartzView> m_kpiQuartzView;

    // Outlets
    std::shared_ptr<ui::View> m_firstUIView;
    std::shared_ptr<ui::Label> m_codeNameLab;
    std::shared_ptr<PatternLabel> m_codeLastLab;
    std::shared_ptr<ui::Label> m_codeUpDownLab;
    std::shared_ptr<ui::Label> m_codeUpDownRateLab;
    std::shared_ptr<ui::Label> m_codeOpenLab;
    std::shared_ptr<ui::Label> m_codeHighLab;
    std::shared_ptr<ui::Label> m_codeLowLab;
    std::shared_ptr<ui::Label> m_codeLastCloseLab;
    std::shared_ptr<ui::Label> m_codeTimeLab;
    std::shared_ptr<ui::Label> m_codeBuyLab;
    std::shared_ptr<ui::Label> m_codeSellLab;
    std::shared_ptr<ui::Button> m_codeSelfBut;
    std::shared_ptr<ui::Button> m_marketAdvertBut;
    std::array<std::shared_ptr<ui::View>, 3> m_pageViews;  // one per Page, at Page - 1
    std::shared_ptr<ui::ScrollView> m_timeScrollView;
    std::shared_ptr<ui::ScrollView> m_timeVolumeScrollView;
    std::array<std::shared_ptr<ui::Label>, 5> m_timeLabs;
    std::shared_ptr<ui::Label> m_timeMaxVolumeLab;
    std::array<std::shared_ptr<ui::Label>, 3> m_timeAxisLabs;  // left, centre, right
    std::shared_ptr<ui::Label> m_timeMessageLab;
    std::shared_ptr<ui::ScrollView> m_klineScrollView;
    std::shared_ptr<ui::ScrollView> m_kpiScrollView;
    std::array<std::shared_ptr<ui::Label>, 3> m_klineMALabs;
    std::shared_ptr<ui::Label> m_klineTypeLab;
    std::array<std::shared_ptr<ui::Label>, 5> m_klineLabs;
    std::shared_ptr<ui::Label> m_kpiTypeLab;
    std::shared_ptr<ui::Label> m_kpiLab1;
    std::shared_ptr<ui::Label> m_kpiLab2;
    std::shared_ptr<ui::View> m_kpiInfoUIView;
    std::shared_ptr<ui::Button> m_klinePlusBut;
    std::shared_ptr<ui::Button> m_klineMinusBut;
    std::shared_ptr<ui::Label> m_klineMessageLab;
    std::shared_ptr<ui::TableView> m_handUITableView;
    std::shared_ptr<ui::View> m_klineTypeUIView;
    std::array<std::shared_ptr<ui::Button>, 9> m_klineTypeButs;
    std::shared_ptr<ui::View> m_kpiTypeUIView;
    std::array<std::shared_ptr<ui::Button>, 8> m_kpiTypeButs;
    std::shared_ptr<ui::View> m_footUIView;
    std::array<std::shared_ptr<ui::Button>, 3> m_footPageButs;  // one per Page, at Page - 1
    std::shared_ptr<ui::Button> m_footKlineTypeBut;
    std::shared_ptr<ui::Button> m_footKlineKpiBut;
};
