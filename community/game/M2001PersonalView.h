#pragma once
// A K-line game player's page, presented modally in landscape: name, level,
// games played and won, total score, the play history (pages of 30 by
// record_id) and the player's message board (pages of 30 by status_id, every
// page asked for that board), where a message can be left. Every load ends
// its pull strips, answer or not. Main thread only.

#include "community/game/M2001Requests.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/PresentationOrientation.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
class PullRefreshBaseView;
}  // namespace ui

class M2001PersonalView : public ui::ViewController,
                          public ui::PresentationOrientation,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "M2001PersonalView";
    static constexpr const char* kUserInfoPath = "/society/game_kline/user_info.php";
    static constexpr const char* kHistoryPath = "/society/game_kline/play_record_show.php";
    static constexpr const char* kMessagesPath = "/society/game_kline/status_private_show.php";
    static constexpr int kHistoryTag = 3;
    static constexpr int kMessageTag = 4;

    M2001PersonalView();

    // The player shown; set before the page is shown.
    void setSearchUserId(std::string userId) { m_searchUserId = std::move(userId); }
    const std::string& searchUserId() const { return m_searchUserId; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // ---- Actions and loads
    void submitPrivateComment();
    void backBtn();
    void getUserInfo();
    void getUserHistoryRecord(const std::string& lastId);
    void getPrivateComment();
    void getMorePrivateComments();

    // ---- Tables
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    // ---- State, for tests
    const ns::Value& userHistoryRecordArray() const { return m_userHistoryRecordArray; }
    const ns::Value& privateCommentArray() const { return m_privateCommentArray; }
    const std::shared_ptr<ui::TableView>& userHistoryRecordTableView() const { return m_userHistoryRecordTableView; }
    const std::shared_ptr<ui::TableView>& privateCommentTableView() const { return m_privateCommentTableView; }
    int requestsInFlight() const { return m_requests.inFlight(); }

private:
    void smallScreenLayout();
    void setupRefresh();
    void headerRereshing(ui::PullRefreshBaseView&);
    void footerRecordRereshing(ui::PullRefreshBaseView&);
    void footerRereshing(ui::PullRefreshBaseView&) { getMorePrivateComments(); }
    void headerRereshingEndReload();
    void loadMessages(const std::string& lastId);
    std::shared_ptr<M2001PersonalView> self();

    std::string m_userId;
    std::string m_token;
    std::string m_searchUserId;
    ns::Value m_userHistoryRecordArray = ns::Value::array();
    ns::Value m_privateCommentArray = ns::Value::array();
    M2001Requests m_requests;
    bool m_hasAppeared { false };

    std::shared_ptr<ui::ImageView> m_userAvatar, m_historybg, m_privateCommentbg, m_titleViewbg;
    std::shared_ptr<ui::Label> m_userTitle, m_games, m_winGames, m_totalScore, m_username;
    std::shared_ptr<ui::TableView> m_userHistoryRecordTableView, m_privateCommentTableView;
    std::shared_ptr<ui::View> m_titleView;
    std::shared_ptr<ui::Label> m_commentText;
    std::shared_ptr<ui::Button> m_commentBtn;
    std::shared_ptr<ui::Label> m_startEndTime, m_category, m_klineType, m_yield, m_score, m_historytext;
};
