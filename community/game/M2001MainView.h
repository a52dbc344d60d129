#pragma once
// The K-line game's play screen, presented modally in landscape with the
// status bar hidden: an introduction on the first plays, then a random
// series whose last 60 bars come one every 2 seconds (the first at once),
// long, short and close buttons, the running return, pause (also when the
// app resigns active), a leave dialog, and after the 60th bar a result
// panel with a score from -10 to 10. The result is posted as the player's
// play record, and can be shared as a picture of the screen through a share
// page link. Main thread only.

#include "community/game/M2001Data.h"
#include "community/game/M2001QuartzKLine.h"
#include "platform/uikit/PresentationOrientation.h"
#include "shell/AppViewController.h"
#include "shell/QVShareView.h"

#include <memory>
#include <string>

namespace ns {
class Timer;
}
namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace ui
class M2001QuartzKpi;

class M2001MainView : public AppViewController,
                      public ui::PresentationOrientation,
                      public M2001DataDelegate,
                      public M2001QuartzKLineDelegate,
                      public QVShareViewDelegate {
public:
    static constexpr const char* kLayoutName = "M2001MainView";
    static constexpr const char* kShowPlayInfoKey = "M2001_GAME_KLINE_SHOW_PLAY_INFO";
    static constexpr const char* kRecordPath = "/society/game_kline/play_record.php";
    static constexpr const char* kLoadFailed = "数据加载失败，请稍后尝试!";
    static constexpr const char* kShareFailed = "分享链接生成失败, 请稍后再试!";
    static constexpr double kBarInterval = 2.0;
    // A panel pops in: down to this scale in one step, back in another.
    static constexpr double kPopScale = 0.9;
    static constexpr double kPopStep = 0.15;
    enum PlayStatus { Waiting = 0, Playing = 1, Over = 2 };

    explicit M2001MainView(std::shared_ptr<M2001Data> model = M2001Data::manager());
    ~M2001MainView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // The score of a return as displayed ("10.00" scores "2").
    static std::string calculateScore(const std::string& rateText);
    // "日" for "day"...; "天" for a period it does not know.
    static std::string periodName(const std::string& klineType);

    // ---- Actions (the layout's buttons) --------------------------------
    void buySellButAction(ui::Button& sender);
    void headPaseueAction();
    void headHomeAction();
    void confirmBackToBtn();
    void cancelBackToHomeBtn();
    void kpiChangeButAction();
    void playInfoNoAlertAction();
    void playInfoEndAction();
    void nextAction();
    void endAction();
    void alertEndAction();
    void alertHomeAction();
    void shareAction();

    // ---- M2001DataDelegate, M2001QuartzKLineDelegate, QVShareViewDelegate
    void m2001DataLoadFinashWithStatus(int status) override;
    void m2001Rate(float rate) override;
    void m2001QuartzKLineMinMaxRefresh() override;
    void qvShareViewSelectedSnsType(const std::string& snsType) override;

    // ---- State, for tests --------------------------------------------
    int playStatus() const { return m_playStatus; }
    bool isPause() const { return m_isPause; }
    bool isTimerRunning() const;
    const std::string& tempStr() const { return m_tempStr; }
    const ns::Data& shareImage() const { return m_shareImage; }
    const std::shared_ptr<M2001QuartzKLine>& quartzKLine() const { return m_quartzKLine; }
    const std::shared_ptr<M2001QuartzKpi>& quartzKpi() const { return m_quartzKpi; }
    const std::shared_ptr<QVShareView>& shareView() const { return m_shareView; }

private:
    void initView();
    void smallScreenLayout();
    void showPlayInfo();
    void loadData();
    void startRound();
    void hideBut();
    void startTimer();
    void stopTimer();
    void onTimer();
    void pauseKline();
    void showEndInfoUIView();
    void commitRecord();
    void distory();
    void alertMessageShow(const std::string& text);
    void showPanel(const std::shared_ptr<ui::View>& panel);
    void footBuySellLInfo(int position);
    void redrawCharts();
    void leave();
    void serverShareUrlEnd(int code, const std::string& serverUrl);
    void applicationWillResignActive();

    std::shared_ptr<M2001Data> m_model;
    std::shared_ptr<ns::Timer> m_timer;
    bool m_isPause { false };
    int m_playStatus { Waiting };
    // The series came while the leave dialog stood; its round waits for
    // the answer.
    bool m_loadEndedBehindDialog { false };
    std::string m_tempStr;
    ns::Data m_shareImage;
    std::string m_shareSnsType;
    std::string m_userId;
    std::string m_token;
    ns::Value m_tempDict;
    ns::Value m_kLineDict;
    std::string m_code, m_codeName, m_excode, m_excodeName, m_klineType;
    std::string m_startTime;
    std::string m_currentTime;

    std::shared_ptr<M2001QuartzKLine> m_quartzKLine;
    std::shared_ptr<M2001QuartzKpi> m_quartzKpi;
    std::shared_ptr<QVShareView> m_shareView;

    std::shared_ptr<ui::ScrollView> m_quartzScrollView;
    std::shared_ptr<ui::Label> m_kLineLab1, m_kLineLab2, m_kLineLab3;
    std::shared_ptr<ui::ScrollView> m_quartzKpiScrollView;
    std::shared_ptr<ui::Label> m_kpiInfo;
    std::shared_ptr<ui::Button> m_kpiChangeBut;
    std::shared_ptr<ui::View> m_footUIView;
    std::shared_ptr<ui::Button> m_buyBut, m_sellBut, m_closeBut1, m_closeBut2;
    std::shared_ptr<ui::Button> m_headShareBut, m_headPasueBut, m_headHomeBut;
    std::shared_ptr<ui::ImageView> m_headPaseuUIImageView, m_footLogoUIImageView;
    std::shared_ptr<ui::View> m_holdInfoUIView;
    std::shared_ptr<ui::Label> m_holdProfitLab, m_holdBuySellLab;
    std::shared_ptr<ui::View> m_isBackToHomeView;
    std::shared_ptr<ui::View> m_endInfoUIView;
    std::shared_ptr<ui::Label> m_endInfoLab, m_endInfoRateLab, m_endInfoScore;
    std::shared_ptr<ui::Button> m_endInfoHomeBut, m_endInfoNextBut, m_endInfoShareBut;
    std::shared_ptr<ui::View> m_alertMsgUIView;
    std::shared_ptr<ui::Label> m_alertMsgLab;
    std::shared_ptr<ui::View> m_playInfoUIView;
    std::shared_ptr<ui::Label> m_playInfoLab;
};
