#pragma once
// The daily dollar-index vote: fetches the voting date, goes straight to the
// results page when this user's vote for that date is remembered, else lets
// the user vote up or down, add a comment in a dialog and go on to the
// results. A vote is remembered (date and user id in the user defaults)
// only once the service accepted it. A state fetch that gets no answer
// offers retry or back. Main thread only.

#include "shell/AppViewController.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/AlertView.h"
#include "ui/ModalAlertView.h"

#include <memory>
#include <string>

namespace ui {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class TextView;
}  // namespace ui

class M2002MainView : public AppViewController,
                      public ui::ModalAlertViewDelegate,
                      public ui::AlertViewDelegate {
public:
    static constexpr const char* kLayoutName = "M2002MainView";
    static constexpr const char* kVoteDateKey = "K_M_SOCIAL_GAME_USD_VOTE_DATE";
    static constexpr const char* kVoteUserIdKey = "K_M_SOCIAL_GAME_USD_VOTE_USER_ID";
    static constexpr const char* kStatePath = "/society/game_usd/statistic_show.php";
    static constexpr const char* kVotePath = "/society/game_usd/statistic.php";
    static constexpr const char* kCommentPath = "/society/game_usd/comment.php";
    static constexpr const char* kStateFailed = "数据加载失败，请检查网络后重试";

    M2002MainView();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // 1: the loading view (logo and indicator); else the voting view.
    void viewShow(int mode);
    void showPrediction();
    void upDownAction(ui::Button& sender);
    void backBtn();

    void customIOS7dialogButtonTouchUpInside(ui::ModalAlertView& alert, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    // ---- State, for tests
    const std::string& nextDate() const { return m_nextDate; }
    const std::string& voteType() const { return m_voteType; }
    const std::shared_ptr<ui::TextView>& textView() const { return m_textView; }

private:
    void voteHandle();
    void voteCommentHandle();
    void showHistoryView();
    void offerRetry();

    std::string m_userId;
    std::string m_token;
    ns::Value m_usdDict;
    std::string m_nextDate;
    std::string m_voteType;
    std::shared_ptr<ui::TextView> m_textView;
    std::shared_ptr<ui::ModalAlertView> m_dialog;
    bool m_fetching { false };

    std::shared_ptr<ui::ImageView> m_headBg;
    std::shared_ptr<ui::Label> m_headLab;
    std::shared_ptr<ui::Button> m_backBut;
    std::shared_ptr<ui::View> m_detailUIView;
    std::shared_ptr<ui::Label> m_dateLabel;
    std::shared_ptr<ui::Button> m_upBut, m_downBut;
    std::shared_ptr<ui::View> m_usdLogo;  // the title shown while loading
    std::shared_ptr<ui::ActivityIndicatorView> m_myLoading;
};
