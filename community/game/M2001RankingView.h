#pragma once
// The K-line game's home, presented modally in landscape: the leaderboard
// of the day, week, month or all time (medals for the first three), the
// public discussion (newest first, paged by status_id), and the ways to a
// new game, a public comment and the player pages. Both lists reload each
// time the home comes on screen and on a pull; every load ends its pull
// strips, answer or not. Main thread only.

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

class M2001RankingView : public ui::ViewController,
                         public ui::PresentationOrientation,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "M2001RankingView";
    static constexpr const char* kPageName = "GameKLine";
    static constexpr const char* kRankingPath = "/society/game_kline/leader_board.php";
    static constexpr const char* kCommentsPath = "/society/game_kline/status_public_show.php";
    static constexpr int kRankingTag = 1;
    static constexpr int kCommentTag = 2;
    static constexpr double kRankingRowHeight = 54;

    M2001RankingView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // The period of a period button's title ("日排行榜" "day"...); "" for
    // another title.
    static std::string categoryOfTitle(const std::string& title);

    // ---- Actions
    void rankingTypeBtn(ui::Button& sender);
    // A segmented control's index: 1 week, 2 month, 3 all time, else the
    // day; the period kept for the rows stays.
    void rankingType(int index);
    void enterGame();
    void submitComment();
    void userCenter();
    void backBtn();

    void getRankingWithType(const std::string& category);
    void getPublicComment();
    void getMoreComments();

    // ---- Tables
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    // ---- State, for tests
    const std::string& category() const { return m_category; }
    const ns::Value& rankingArray() const { return m_rankingArray; }
    const ns::Value& commentArray() const { return m_commentArray; }
    const std::shared_ptr<ui::TableView>& rankingTableView() const { return m_rankingTableView; }
    const std::shared_ptr<ui::TableView>& commentTableView() const { return m_commentTableView; }
    int requestsInFlight() const { return m_requests.inFlight(); }

private:
    void smallScreenLayout();
    void setupRefresh();
    void headerRereshing(ui::PullRefreshBaseView&);
    void footerRereshing(ui::PullRefreshBaseView&) { getMoreComments(); }
    void headerRereshingEndReload();
    void footerRereshingEndReload();
    void presentPlayerPage(const std::string& userId);
    std::shared_ptr<M2001RankingView> self();

    std::string m_userId;
    std::string m_token;
    std::string m_category { "day" };
    std::shared_ptr<ui::Button> m_currentButton;
    ns::Value m_rankingArray = ns::Value::array();
    ns::Value m_commentArray = ns::Value::array();
    M2001Requests m_requests;

    std::shared_ptr<ui::TableView> m_rankingTableView, m_commentTableView;
    std::shared_ptr<ui::ImageView> m_rankingTablebg, m_publicCommentTablebg;
    std::shared_ptr<ui::Button> m_dayRankingBtn, m_weekRankingBtn, m_monthRankingBtn, m_totalsRankingBtn;
    std::shared_ptr<ui::Label> m_discussionZoneTitle, m_headerTitle;
    std::shared_ptr<ui::Button> m_enterGame, m_commentBtn, m_userImage;
};
