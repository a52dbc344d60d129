/*
 * Runs the game's home screen: the constructor ties layout names to members and methods,
 * viewDidLoad prepares the two tables, and each appearance asks the server for the leaderboard and
 * the discussion. A successful reply replaces or extends m_rankingArray or m_commentArray, and the
 * tables read their rows straight from those arrays. One data source serves both tables and tells
 * them apart by tag. m_category holds the chosen period, which pulls and appearances load and the
 * leaderboard rows are given.
 */
#include "community/game/M2001RankingView.h"

#include "AFLib/AFUtils.h"
#include "community/game/M2001Board.h"
#include "community/game/M2001CommentTableViewCell.h"
#include "community/game/M2001EditingCommentView.h"
#include "community/game/M2001MainView.h"
#include "community/game/M2001PersonalView.h"
#include "community/game/M2001RankingViewCell.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "shell/AppCorvane.h"
#include "ui/ScrollViewPullRefresh.h"

#include <array>
#include <utility>

namespace {

using Pull = ui::ScrollViewPullRefresh;

}  // namespace

M2001RankingView::M2001RankingView()
    : ui::ViewController(kLayoutName)
{
    bindOutlet("rankingTableView", m_rankingTableView);
    bindOutlet("commentTableView", m_commentTableView);
    bindOutlet("rankingTablebg", m_rankingTablebg);
    bindOutlet("publicCommentTablebg", m_publicCommentTablebg);
    bindOutlet("dayRankingBtn", m_dayRankingBtn);
    bindOutlet("weekRankingBtn", m_weekRankingBtn);
    bindOutlet("monthRankingBtn", m_monthRankingBtn);
    bindOutlet("totalsRankingBtn", m_totalsRankingBtn);
    bindOutlet("discussionZoneTitle", m_discussionZoneTitle);
    bindOutlet("enterGame", m_enterGame);
    bindOutlet("commentBtn", m_commentBtn);
    bindOutlet("userImage", m_userImage);
    bindOutlet("headerTitle", m_headerTitle);
    bindAction("rankingTypeBtn:", ui::LayoutBindings::ControlAction([this](ui::Control& sender) {
        if (auto* button = dynamic_cast<ui::Button*>(&sender))
            rankingTypeBtn(*button);
    }));
    bindAction("enterGame:", [this] { enterGame(); });
    bindAction("submitComment:", [this] { submitComment(); });
    bindAction("userCenter:", [this] { userCenter(); });
    bindAction("backBtn:", [this] { backBtn(); });
}

std::shared_ptr<M2001RankingView> M2001RankingView::self()
{
    // shared_from_this needs a shared_ptr that already owns the controller, so the constructor
    // cannot use this; the tables get it in viewDidLoad.
    return std::static_pointer_cast<M2001RankingView>(shared_from_this());
}

ui::InterfaceOrientation M2001RankingView::preferredInterfaceOrientationForPresentation() const
{
    return ui::InterfaceOrientation::LandscapeRight;
}

void M2001RankingView::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    if (AFUtils::currentResolution() != 3)
        smallScreenLayout();
    ui::Application::shared().setStatusBarHidden(true);
    // The selected button, m_currentButton and m_category start out on the same period;
    // rankingTypeBtn relies on m_currentButton to know which button to switch off.
    m_dayRankingBtn->setSelected(true);
    m_currentButton = m_dayRankingBtn;
    m_rankingTableView->setBackgroundColor(cg::Color::clear());
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    m_category = "day";
    for (const auto& table : { m_rankingTableView, m_commentTableView }) {
        table->setDataSource(self());
        table->setDelegate(self());
    }
    setupRefresh();
}

// The layout is made for the 4-inch phone; the 3.5-inch one is 88 points
// narrower in landscape.
void M2001RankingView::smallScreenLayout()
{
    // The 88 points are shared out among the views: the user image gets all of them, the header
    // title half, 44, and the two numbers of the discussion background, 24 and 64, add up to 88.
    const std::pair<std::shared_ptr<ui::View>, std::array<double, 2>> changes[] = {
        { m_rankingTablebg, { 0, -24 } },
        { m_rankingTableView, { 0, -24 } },
        { m_publicCommentTablebg, { -24, -64 } },
        { m_commentTableView, { -29, -54 } },
        { m_discussionZoneTitle, { -54, 0 } },
        { m_enterGame, { -64, 0 } },
        { m_commentBtn, { -50, 0 } },
        { m_dayRankingBtn, { 0, -7 } },
        { m_weekRankingBtn, { -6, -7 } },
        { m_monthRankingBtn, { -12, -7 } },
        { m_totalsRankingBtn, { -18, -7 } },
        { m_userImage, { -88, 0 } },
        { m_headerTitle, { -44, 0 } },
    };
    for (const auto& [view, change] : changes)
        M2001Board::adjustFrame(*view, change[0], change[1]);
}

void M2001RankingView::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // viewWillDisappear shows the status bar again, so it has to be hidden on every appearance and
    // not only in viewDidLoad.
    ui::Application::shared().setStatusBarHidden(true);
    AppCorvane::beginLogPageView(kPageName);
    getRankingWithType(m_category);
    getPublicComment();
}

void M2001RankingView::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    AppCorvane::endLogPageView(kPageName);
    ui::Application::shared().setStatusBarHidden(false);
}

void M2001RankingView::setupRefresh()
{
    for (const auto& table : { m_rankingTableView, m_commentTableView })
        Pull::addHeaderWithTarget(*table, self(), &M2001RankingView::headerRereshing);
    // Only the discussion has older pages to fetch; the leaderboard is asked for in one request.
    // The texts are set last, when the footer is there too.
    Pull::addFooterWithTarget(*m_commentTableView, self(), &M2001RankingView::footerRereshing);
    for (const auto& table : { m_rankingTableView, m_commentTableView })
        M2001Board::setPullTexts(*table);
}

void M2001RankingView::headerRereshing(ui::PullRefreshBaseView&)
{
    // A pull on either list reloads both.
    getPublicComment();
    getRankingWithType(m_category);
}

void M2001RankingView::headerRereshingEndReload()
{
    // Both loads end here, so the first reply ends the header strips of both tables, even if the
    // other load is still under way.
    for (const auto& table : { m_rankingTableView, m_commentTableView }) {
        Pull::headerEndRefreshing(*table);
        table->reloadData();
    }
}

void M2001RankingView::footerRereshingEndReload()
{
    for (const auto& table : { m_rankingTableView, m_commentTableView }) {
        Pull::footerEndRefreshing(*table);
        table->reloadData();
    }
}

// ---- Leaderboard

std::string M2001RankingView::categoryOfTitle(const std::string& title)
{
    // Titles are compared as a whole, so a period button renamed in the layout needs its new title
    // here; without it the tap loads the former period again.
    if (title == "日排行榜")
        return "day";
    if (title == "周排行榜")
        return "week";
    if (title == "月排行榜")
        return "month";
    if (title == "总排行榜")
        return "totals";
    return {};
}

void M2001RankingView::rankingTypeBtn(ui::Button& sender)
{
    std::string category = categoryOfTitle(sender.titleForState(ui::Control::Normal));
    if (!category.empty())
        m_category = category;
    // The old button is switched off before the new one is switched on, so a second tap on the
    // same button leaves it selected.
    if (m_currentButton)
        m_currentButton->setSelected(false);
    m_currentButton = std::static_pointer_cast<ui::Button>(sender.shared_from_this());
    m_currentButton->setSelected(true);
    getRankingWithType(m_category);
}

void M2001RankingView::rankingType(int index)
{
    static const char* const kCategories[] = { "day", "week", "month", "totals" };
    // An index outside 1 to 3 loads the day: 2 gives "month", while 0 and 4 give "day". As
    // m_category is not changed, the next pull or appearance goes back to the period kept there.
    getRankingWithType(index >= 1 && index <= 3 ? kCategories[index] : "day");
}

void M2001RankingView::getRankingWithType(const std::string& category)
{
    m_requests.post<M2001RankingView>(self(), kRankingPath,
        { { "user_id", m_userId }, { "type", category }, { "time", "" }, { "token", m_token }, { "key", "" } }, m_token,
        [](M2001RankingView& home, const CommunityRequest::Reply& reply) {
            // A failed load keeps the rows already there. The array is replaced and the tables
            // reloaded in one handler, so that a table does not go on with the row count of the
            // old array.
            if (reply.outcome == CommunityRequest::Outcome::Success)
                home.m_rankingArray = M2001Board::arrayOf(reply.body, "leader_board");
            home.headerRereshingEndReload();
        });
}

// ---- Public discussion

void M2001RankingView::getPublicComment()
{
    // A last_id of "0" asks for the first page. Its reply replaces the whole list, so older pages
    // added by getMoreComments are dropped and have to be pulled again.
    m_requests.post<M2001RankingView>(self(), kCommentsPath,
        { { "user_id", m_userId }, { "last_id", "0" }, { "time", "" }, { "token", m_token }, { "key", "" } }, m_token,
        [](M2001RankingView& home, const CommunityRequest::Reply& reply) {
            if (reply.outcome == CommunityRequest::Outcome::Success)
                home.m_commentArray = M2001Board::arrayOf(reply.body, "status");
            home.headerRereshingEndReload();
        });
}

// The oldest comment has status_id 1: below it there is nothing to ask for.
void M2001RankingView::getMoreComments()
{
    std::string last = M2001Board::lastIdOf(m_commentArray, "status_id");
    // With no comments there is no id to page from. No request means no reply, so the strip has to
    // be ended here.
    if (last.empty() || last == "1") {
        Pull::footerEndRefreshing(*m_commentTableView);
        return;
    }
    m_requests.post<M2001RankingView>(self(), kCommentsPath,
        { { "user_id", m_userId }, { "last_id", last }, { "time", "" }, { "token", m_token }, { "key", "" } }, m_token,
        [](M2001RankingView& home, const CommunityRequest::Reply& reply) {
            // The page goes behind the rows already there. After a failure the last id is
            // unchanged, and the next pull asks for the same page again.
            if (reply.outcome == CommunityRequest::Outcome::Success)
                for (const auto& comment : M2001Board::arrayOf(reply.body, "status"))
                    home.m_commentArray.push_back(comment);
            home.footerRereshingEndReload();
        });
}

// ---- Tables

int M2001RankingView::numberOfRows(ui::TableView& table, int)
{
    // Any tag other than kRankingTag counts as the discussion, here and in the other table
    // methods.
    return static_cast<int>(table.tag() == kRankingTag ? m_rankingArray.size() : m_commentArray.size());
}

std::shared_ptr<ui::TableViewCell> M2001RankingView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    const ns::Value& item = (table.tag() == kRankingTag ? m_rankingArray : m_commentArray).at(std::size_t(path.row));
    if (table.tag() == kRankingTag)
        return M2001Board::row(table, &M2001RankingViewCell::m2001RankingCell,
            [&](M2001RankingViewCell& cell) { cell.setRow(item, path.row, m_category); });
    return M2001Board::row(table, &M2001CommentTableViewCell::m2001CommentCell, [&](M2001CommentTableViewCell& cell) {
        cell.setM2001CommentModel(M2001CommentModel::m2001CommentModelWithDict(item));
    });
}

std::optional<double> M2001RankingView::heightForRow(ui::TableView& table, const ui::IndexPath& path)
{
    if (table.tag() == kRankingTag)
        return kRankingRowHeight;
    // Comment rows differ in height, which is worked out from the text alone, without the cell.
    return M2001CommentTableViewCell::getCellHeight(
        M2001Board::textOf(m_commentArray.at(static_cast<std::size_t>(path.row)), "content"));
}

void M2001RankingView::didSelectRow(ui::TableView& table, const ui::IndexPath& path)
{
    // The highlight goes in both tables, but only a leaderboard row leads on, to the page of its
    // player.
    table.deselectRow(path, true);
    if (table.tag() == kRankingTag)
        presentPlayerPage(M2001Board::textOf(m_rankingArray.at(static_cast<std::size_t>(path.row)), "user_id"));
}

// ---- Navigation

void M2001RankingView::presentPlayerPage(const std::string& userId)
{
    auto page = std::make_shared<M2001PersonalView>();
    // The page needs its player before it is shown, so the id is set ahead of presenting it.
    page->setSearchUserId(userId);
    presentViewController(page, true);
}

void M2001RankingView::userCenter() { presentPlayerPage(m_userId); }

void M2001RankingView::enterGame() { presentViewController(std::make_shared<M2001MainView>(), true); }

void M2001RankingView::submitComment()
{
    auto editor = std::make_shared<M2001EditingCommentView>();
    // The editor is told which page opened it before it is shown.
    editor->setFromWhichView(M2001EditingCommentView::kFromRankingView);
    presentViewController(editor, false);
}

void M2001RankingView::backBtn() { dismissViewController(true); }
