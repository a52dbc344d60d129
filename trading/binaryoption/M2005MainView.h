#pragma once
// The binary-option game's trading screen. The user picks one of five
// assets on a banner (swipe, or the asset list), an expiry mark and an
// investment, and bets that the price will be above (call) or below (put)
// the current one at expiry. The chart shows the last 160 minutes: the
// asset's one-minute K-lines, then its live ticks, every fifth minute as a
// new point. The virtual balance comes from the binary-option service and
// caps the investment; the positions screen opens from here.
//
// The selected asset is one index for the whole process; the screen loads
// it when it loads. Main thread only.

#include "AFLib/AFMarketDetaileDataDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "trading/binaryoption/M2005ExpiryMarks.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class Timer;
struct Notification;
}  // namespace ns
namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class View;
}  // namespace ui
class M2005TimeQuartzView;
class SVWaitingView;

class M2005MainView : public ui::ViewController,
                      public AFMarketDetaileDataDelegate,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate,
                      public ui::TextFieldDelegate {
public:
    static constexpr const char* kLayoutName = "M2005MainView";
    static constexpr int kDraw = 160;  // one-minute points across the chart
    static constexpr int kTimeAddMinute = 5;  // a tick adds a point every fifth minute
    static constexpr double kMinuteTick = 60.0;
    static constexpr int kCallTag = 10;
    static constexpr int kPutTag = 11;
    static constexpr const char* kExpiryCellIdentifier = "expirationTimeIdentifier";
    static constexpr const char* kAssetCellIdentifier = "underlyingAssetsIdentifier";

    static constexpr const char* kEmptyInvestment = "投资金额不能为空";
    static constexpr const char* kIllegalInvestment = "投资金额里含有非法字符";
    static constexpr const char* kInvestmentBelowOne = "投资金额不能小于1";
    static constexpr const char* kClosedPeriod = "此时间段不支持提交订单";
    static constexpr const char* kInsufficientBalance = "您的余额不足";
    static constexpr const char* kNoChartData = "行情数据加载失败，请稍后再试!";

    M2005MainView();
    ~M2005MainView() override;

    // A price shown until the first quote; before the view loads.
    void setNowPriceFrom(std::string price) { m_nowPriceFrom = std::move(price); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void touchesBegan(const std::vector<ui::Touch>& touches) override;

    // ---- Actions
    void showAssetList();
    void showExpirationTimeList();
    void addOrSubLimits(bool add);
    void putOrCallAction(int tag);
    void EnterOrderInfo();
    void backBtn();
    // A right swipe shows the asset before, a left one the asset after.
    void swipe(bool right);

    // ---- Steps
    void calculateAnimationParamWithIndex(int index);
    void calculateTime();
    void showTimeLineNormalMessage();
    void timeDataLoad();
    void marketTimeViewRefresh();
    void startTimer();
    void stopTimer();
    void onTimer();
    void getUserInfo();
    void handleUdpNotification(const ns::Notification& notification);

    // ---- Rules
    // What the stepper makes of investment `n`: +5 (at most the balance once
    // that is 25 or more), or -5 (at least 25).
    static double steppedInvestment(int n, bool add, double balance);
    // The payout text of an investment at a rate in percent.
    static std::string potentialIncomeText(int investment, float rate);
    // The alert that refuses a submit, or nullopt when it may go.
    static std::optional<std::string> submitRefusal(
        const std::string& investment, long long expiry, long long now, double balance);

    // The process-wide asset index.
    static int selectedIndex();
    static void setSelectedIndex(int index);

    // AFMarketDetaileDataDelegate
    void marketTimeDataLoadEnd() override;
    void marketKLineBarsLoadEnd(const std::string& kLineType, AFKLineBars& bars) override;

    // Both lists: the expiry marks and the asset names.
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    // ---- State
    double balance() const { return m_balance; }
    const std::string& codeCode() const { return m_codeCode; }
    const std::string& kindKey() const { return m_kindKey; }
    const std::vector<M2005ExpiryMarks::Mark>& expirationTimeArray() const { return m_expirationTimeArray; }
    const M2005ExpiryMarks::Mark& selectedExpiry() const { return m_selectedExpiry; }
    bool isSubmitting() const { return m_submitting; }
    bool isLoading() const;
    bool isTimerRunning() const { return m_timer != nullptr; }
    int timerCount() const { return m_timerCount; }
    const std::shared_ptr<M2005TimeQuartzView>& quartzTimeView() const { return m_quartzTimeView; }
    std::shared_ptr<ui::Label> label(const char* outlet) const;
    const std::shared_ptr<ui::TextField>& limits() const { return m_limits; }
    const std::shared_ptr<ui::TextField>& expirationTime() const { return m_expirationTime; }
    const std::shared_ptr<ui::TableView>& expirationTimeTableView() const { return m_expirationTimeTableView; }
    const std::shared_ptr<ui::TableView>& underlyingAssetsTableView() const { return m_underlyingAssetsTableView; }
    const std::shared_ptr<ui::View>& popView() const { return m_popView; }
    const std::shared_ptr<ui::View>& horizontalView() const { return m_horizontalView; }

private:
    std::shared_ptr<M2005MainView> self();
    void initDataWithKey(const std::string& kindKey, const ns::Value& codeDict);
    void needInitUIView();
    void timeDataRefresh();
    void refreshPotentialIncome();
    void addTickPoint(bool appendNew);
    void showSubmitMessage();
    void setSubmitting(bool submitting);
    static void alert(const std::string& message);

    std::string m_nowPriceFrom;
    std::string m_userId;
    std::string m_token;
    double m_balance { 0 };

    std::string m_kindKey;
    ns::Value m_codeDict;
    // The last price as pushed, for the price label; the numbers build the
    // chart's points.
    std::string m_codeName, m_codeCode, m_codeLast, m_codeLastclose, m_codeBuy, m_codeSell, m_codeDecimal;
    double m_last { 0 };
    long long m_quoteTime { 0 };  // epoch seconds
    std::string m_codeDecimalFormat { "%.2f" };
    int m_timeAddMinute { 0 };

    std::shared_ptr<ns::Timer> m_timer;
    int m_timerCount { 0 };
    bool m_timeAddPoint { false };
    bool m_isNeedInitView { false };
    bool m_submitting { false };
    bool m_popShown { false };
    unsigned m_popGeneration { 0 };
    bool m_observing { false };
    std::vector<M2005ExpiryMarks::Mark> m_expirationTimeArray;
    M2005ExpiryMarks::Mark m_selectedExpiry;

    // Outlets
    std::shared_ptr<ui::TextField> m_underlyingAssets, m_expirationTime, m_limits;
    std::shared_ptr<ui::Label> m_incomeRate, m_potentialIncome;
    std::shared_ptr<ui::TableView> m_underlyingAssetsTableView, m_expirationTimeTableView;
    std::shared_ptr<ui::ScrollView> m_timeScrollView;
    std::shared_ptr<ui::Label> m_timeLab1, m_timeLab2, m_timeLab3, m_timeLab4, m_timeLab5;
    std::shared_ptr<ui::Label> m_timeLeftLab, m_timeCenterLab, m_timeRightLab;
    std::shared_ptr<ui::Label> m_nowPrice, m_assetNow, m_potentialNow;
    std::shared_ptr<ui::View> m_horizontalView;
    std::shared_ptr<ui::ImageView> m_country;
    std::shared_ptr<ui::View> m_lowView, m_popView;
    std::shared_ptr<ui::Label> m_assetLabel, m_expiratyTimeLabel, m_investmentLabel, m_potentialLabel, m_priceLabel;
    std::shared_ptr<ui::Button> m_callButton, m_putButton;

    std::shared_ptr<M2005TimeQuartzView> m_quartzTimeView;
    std::shared_ptr<SVWaitingView> m_svWaitingView;
};
