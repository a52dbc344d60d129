#pragma once
// The results of the dollar-index vote: the voting date, the up and down
// counts as two bars in proportion (both empty while nobody has voted), and
// the comments, newest first, refreshed by pulling down and paged by
// pulling up; a posted comment is put at the top without a reload. Every
// load ends its pull strip, answer or not. Main thread only.

#include "community/CommunityRequest.h"
#include "shell/AppViewController.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "ui/ModalAlertView.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ImageView;
class Label;
class PullRefreshBaseView;
class TextView;
}  // namespace ui

class M2002USDHistoryView : public AppViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::ModalAlertViewDelegate {
public:
    static constexpr const char* kLayoutName = "M2002USDHistoryView";
    static constexpr const char* kPageName = "GameUsd";
    static constexpr const char* kStatePath = "/society/game_usd/statistic_show.php";
    static constexpr const char* kCommentsPath = "/society/game_usd/comment_show.php";
    static constexpr const char* kCommentPath = "/society/game_usd/comment.php";
    // Where both bars start.
    static constexpr double kBarLeft = 62;

    M2002USDHistoryView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void showPrediction();
    void showComment();
    void showMoreComment();
    void remarkBtn();
    void backBtn();
    // The share of `part` in `part + other`, 0 when both are 0.
    static double barScale(double part, double other);

    void customIOS7dialogButtonTouchUpInside(ui::ModalAlertView& alert, int buttonIndex) override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath&) override;

    // ---- State, for tests
    const ns::Value& commentsArray() const { return m_commentsArray; }
    const std::shared_ptr<ui::TableView>& commentList() const { return m_commentList; }
    const std::shared_ptr<ui::TextView>& textView() const { return m_textView; }
    // Requests sent and not answered yet.
    int loadsInFlight() const { return m_loadsInFlight; }

private:
    void viewDidAppear(bool animated) override;
    void setupRefresh();
    void post(const char* path, AFUtils::QueryFields fields, std::function<void(M2002USDHistoryView&, const CommunityRequest::Reply&)> done);
    void headerRereshing(ui::PullRefreshBaseView&) { showComment(); }
    void footerRereshing(ui::PullRefreshBaseView&) { showMoreComment(); }
    void headerRereshingEndReload();
    void footerRereshingEndReload();
    void showCounts(const ns::Value& usd);
    void loadComments(const std::string& lastId, bool append);
    void voteCommentHandle();

    std::string m_userId;
    std::string m_token;
    ns::Value m_usdDict;
    ns::Value m_commentsArray = ns::Value::array();
    std::shared_ptr<ui::TextView> m_textView;
    std::shared_ptr<ui::ModalAlertView> m_dialog;
    double m_barWidth { 0 };
    int m_loadsInFlight { 0 };
    bool m_refreshStarted { false };

    std::shared_ptr<ui::Label> m_date;
    std::shared_ptr<ui::ImageView> m_showUp, m_showDown;
    std::shared_ptr<ui::Label> m_upTickets, m_downTicket;
    std::shared_ptr<ui::TableView> m_commentList;
};
