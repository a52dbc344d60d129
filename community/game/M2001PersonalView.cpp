/*
 * Shows a player's profile, play history and message board on one landscape page. Loading the view
 * starts three separate requests, and their replies write the labels or the two arrays that back
 * the tables. Both tables share this object as data source and delegate and are told apart by tag.
 * History and board page by the id of the last entry held, with "0" asking for the first page.
 * Whoever opens the page must set m_searchUserId before the view loads, because the requests name
 * that player.
 */
#include "community/game/M2001PersonalView.h"

#include "AFLib/AFUtils.h"
#include "community/CommunityLog.h"
#include "community/game/M2001Board.h"
#include "community/game/M2001CommentTableViewCell.h"
#include "community/game/M2001EditingCommentView.h"
#include "community/game/M2001PersonalHistoryViewCell.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "ui/ScrollViewPullRefresh.h"

#include <array>
#include <utility>

namespace {

using Pull = ui::ScrollViewPullRefresh;

}  // namespace

M2001PersonalView::M2001PersonalView()
    : ui::ViewController(kLayoutName)
{
    bindOutlet("userAvatar", m_userAvatar);
    bindOutlet("userTitle", m_userTitle);
    bindOutlet("games", m_games);
    bindOutlet("winGames", m_winGames);
    bindOutlet("totalScore", m_totalScore);
    bindOutlet("username", m_username);
    bindOutlet("userHistoryRecordTableView", m_userHistoryRecordTableView);
    bindOutlet("privateCommentTableView", m_privateCommentTableView);
    bindOutlet("historybg", m_historybg);
    bindOutlet("privateCommentbg", m_privateCommentbg);
    bindOutlet("titleView", m_titleView);
    bindOutlet("titleViewbg", m_titleViewbg);
    bindOutlet("commentText", m_commentText);
    bindOutlet("commentBtn", m_commentBtn);
    bindOutlet("startEndTime", m_startEndTime);
    bindOutlet("category", m_category);
    bindOutlet("klineType", m_klineType);
    bindOutlet("yield", m_yield);
    bindOutlet("score", m_score);
    bindOutlet("historytext", m_historytext);
    // The actions capture plain this because self() cannot work yet: shared_from_this needs a
    // shared_ptr that already owns the object.
    bindAction("submitPrivateComment:", [this] { submitPrivateComment(); });
    bindAction("backBtn:", [this] { backBtn(); });
}

// Valid only while a shared_ptr owns the page, so not in the constructor. The requests, the tables
// and the pull-to-refresh targets are all given the page through it.
std::shared_ptr<M2001PersonalView> M2001PersonalView::self()
{
    return std::static_pointer_cast<M2001PersonalView>(shared_from_this());
}

ui::InterfaceOrientation M2001PersonalView::preferredInterfaceOrientationForPresentation() const
{
    return ui::InterfaceOrientation::LandscapeRight;
}

void M2001PersonalView::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    if (AFUtils::currentResolution() != 3)
        smallScreenLayout();
    // Read before the requests below, which send both values. They are kept for the life of the
    // page, so later refreshes use the same user and token.
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    // Starts as an empty array so that the row count is 0 until the first history reply arrives.
    m_userHistoryRecordArray = ns::Value::array();
    for (const auto& table : { m_userHistoryRecordTableView, m_privateCommentTableView }) {
        table->setDataSource(self());
        table->setDelegate(self());
    }
    getUserInfo();
    getUserHistoryRecord("0");
    getPrivateComment();
    setupRefresh();
}

// The layout is made for the 4-inch phone; the 3.5-inch one is 88 points
// narrower in landscape: the history keeps its width, the board narrows.
void M2001PersonalView::smallScreenLayout()
{
    // Each pair is a shift to the left edge and a change of width. The board background moves 30
    // left and loses 58, so its right edge moves 30 + 58 = 88, the full difference between the
    // phones. The title loses all 88 in width, while the history items just move 6 left.
    const std::pair<std::shared_ptr<ui::View>, std::array<double, 2>> changes[] = {
        { m_titleView, { 0, -88 } },
        { m_historybg, { -6, 0 } },
        { m_userHistoryRecordTableView, { -6, 0 } },
        { m_privateCommentbg, { -30, -58 } },
        { m_privateCommentTableView, { -35, -54 } },
        { m_commentText, { -64, 0 } },
        { m_commentBtn, { -64, 0 } },
        { m_startEndTime, { -6, 0 } },
        { m_category, { -6, 0 } },
        { m_klineType, { -6, 0 } },
        { m_yield, { -6, 0 } },
        { m_score, { -6, 0 } },
        { m_historytext, { -6, 0 } },
    };
    for (const auto& [view, change] : changes)
        M2001Board::adjustFrame(*view, change[0], change[1]);
}

void M2001PersonalView::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Back from the message editor the board shows what was left; the
    // first appearance follows the load, which has just asked.
    if (std::exchange(m_hasAppeared, true))
        getPrivateComment();
    ui::Application::shared().setStatusBarHidden(true);
}

void M2001PersonalView::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // The status bar setting belongs to the whole application, so the hiding done in
    // viewWillAppear has to be undone when the page goes.
    ui::Application::shared().setStatusBarHidden(false);
}

void M2001PersonalView::setupRefresh()
{
    // One header handler serves both tables, so pulling down either one refreshes both. The
    // footers have separate handlers because each list pages on its own.
    for (const auto& table : { m_userHistoryRecordTableView, m_privateCommentTableView })
        Pull::addHeaderWithTarget(*table, self(), &M2001PersonalView::headerRereshing);
    Pull::addFooterWithTarget(*m_userHistoryRecordTableView, self(), &M2001PersonalView::footerRecordRereshing);
    Pull::addFooterWithTarget(*m_privateCommentTableView, self(), &M2001PersonalView::footerRereshing);
    for (const auto& table : { m_userHistoryRecordTableView, m_privateCommentTableView })
        M2001Board::setPullTexts(*table);
}

void M2001PersonalView::headerRereshing(ui::PullRefreshBaseView&)
{
    getPrivateComment();
    getUserHistoryRecord("0");
}

// Reached from every history reply and from first-page board replies. It ends the history footer
// as well, since a history reply may answer a pull at the bottom.
void M2001PersonalView::headerRereshingEndReload()
{
    Pull::headerEndRefreshing(*m_privateCommentTableView);
    m_privateCommentTableView->reloadData();
    Pull::headerEndRefreshing(*m_userHistoryRecordTableView);
    Pull::footerEndRefreshing(*m_userHistoryRecordTableView);
    m_userHistoryRecordTableView->reloadData();
}

// ---- Player info

void M2001PersonalView::getUserInfo()
{
    m_requests.post<M2001PersonalView>(self(), kUserInfoPath,
        { { "user_id", m_userId }, { "search_user_id", m_searchUserId }, { "time", "" }, { "token", m_token },
            { "key", "" } },
        m_token, [](M2001PersonalView& page, const CommunityRequest::Reply& reply) {
            if (reply.outcome == CommunityRequest::Outcome::Refusal)
                CommunityLog::log("user_info.php", reply.body);
            // On any failure the labels keep the text they had.
            if (reply.outcome != CommunityRequest::Outcome::Success)
                return;
            // The empty object stands in when the reply lacks "user_info". The level is read from
            // "user_level", which sits beside it in the body, not inside it.
            const ns::Value info = reply.body.value("user_info", ns::Value::object());
            page.m_username->setText(M2001Board::textOf(info, "user_name"));
            page.m_userTitle->setText(
                M2001Board::textOf(reply.body.value("user_level", ns::Value::object()), "level_name"));
            page.m_games->setText(M2001Board::textOf(info, "play_totals"));
            page.m_winGames->setText(M2001Board::textOf(info, "play_win"));
            page.m_totalScore->setText(M2001Board::textOf(info, "score_totals"));
        });
}

// ---- Play history

void M2001PersonalView::getUserHistoryRecord(const std::string& lastId)
{
    m_requests.post<M2001PersonalView>(self(), kHistoryPath,
        { { "user_id", m_userId }, { "search_user_id", m_searchUserId }, { "last_id", lastId }, { "time", "" },
            { "token", m_token }, { "key", "" } },
        m_token, [firstPage = lastId == "0"](M2001PersonalView& page, const CommunityRequest::Reply& reply) {
            if (reply.outcome == CommunityRequest::Outcome::Success) {
                // The old rows are dropped when the reply succeeds, not when the request is sent,
                // so they stay on screen during loading and survive a failed refresh.
                if (firstPage)
                    page.m_userHistoryRecordArray = ns::Value::array();
                for (const auto& record : M2001Board::arrayOf(reply.body, "play_record"))
                    page.m_userHistoryRecordArray.push_back(record);
            } else if (reply.outcome == CommunityRequest::Outcome::Refusal) {
                CommunityLog::log("play_record_show.php", reply.body);
            }
            // Runs for every outcome, or a failed request would leave the refresh indicator
            // turning.
            page.headerRereshingEndReload();
        });
}

// Fewer than a page held: there is no further page.
void M2001PersonalView::footerRecordRereshing(ui::PullRefreshBaseView&)
{
    // The footer must be ended here because no request follows to do it. When the history held is
    // exactly one page, a request still goes out; an empty answer then adds no rows.
    if (m_userHistoryRecordArray.size() < M2001Board::kPageSize) {
        Pull::footerEndRefreshing(*m_userHistoryRecordTableView);
        return;
    }
    getUserHistoryRecord(M2001Board::lastIdOf(m_userHistoryRecordArray, "record_id"));
}

// ---- Message board

void M2001PersonalView::getPrivateComment() { loadMessages("0"); }

void M2001PersonalView::getMorePrivateComments()
{
    if (m_privateCommentArray.size() < M2001Board::kPageSize) {
        Pull::footerEndRefreshing(*m_privateCommentTableView);
        return;
    }
    // Messages page by "status_id", history by "record_id"; the key must match the entries in the
    // array.
    loadMessages(M2001Board::lastIdOf(m_privateCommentArray, "status_id"));
}

// Every page names the board, so that no other board's messages come in.
void M2001PersonalView::loadMessages(const std::string& lastId)
{
    // user_id is the signed-in user making the request; channel_user_id is the player whose board
    // is read.
    m_requests.post<M2001PersonalView>(self(), kMessagesPath,
        { { "user_id", m_userId }, { "channel_user_id", m_searchUserId }, { "last_id", lastId }, { "time", "" },
            { "token", m_token }, { "key", "" } },
        m_token, [firstPage = lastId == "0"](M2001PersonalView& page, const CommunityRequest::Reply& reply) {
            if (reply.outcome == CommunityRequest::Outcome::Success) {
                ns::Value messages = M2001Board::arrayOf(reply.body, "status");
                // A first page replaces the whole list, so a refresh also discards further pages
                // loaded earlier; later pages are appended in the order received.
                if (firstPage)
                    page.m_privateCommentArray = messages;
                else
                    for (const auto& message : messages)
                        page.m_privateCommentArray.push_back(message);
            } else if (reply.outcome == CommunityRequest::Outcome::Refusal) {
                CommunityLog::log("status_private_show.php", reply.body);
            }
            // A further page concerns the board alone, so the history table is neither ended nor
            // reloaded. Both branches run whatever the outcome, which stops the indicator after a
            // failure too.
            if (firstPage) {
                page.headerRereshingEndReload();
            } else {
                Pull::footerEndRefreshing(*page.m_privateCommentTableView);
                page.m_privateCommentTableView->reloadData();
            }
        });
}

void M2001PersonalView::submitPrivateComment()
{
    auto editor = std::make_shared<M2001EditingCommentView>();
    // The editor is told its origin and the board's owner before it is presented. Nothing is
    // passed back: the page asks for the messages again when it reappears.
    editor->setFromWhichView(M2001EditingCommentView::kFromPersonalView);
    editor->setChannelId(m_searchUserId);
    presentViewController(editor, true);
}

void M2001PersonalView::backBtn() { dismissViewController(true); }

// ---- Tables

int M2001PersonalView::numberOfRows(ui::TableView& table, int)
{
    // The section is ignored, and any table without the history tag counts as the board. These
    // counts bound the row indexes used below, so a change to either array must be followed by
    // reloadData on its table.
    return static_cast<int>(
        table.tag() == kHistoryTag ? m_userHistoryRecordArray.size() : m_privateCommentArray.size());
}

std::shared_ptr<ui::TableViewCell> M2001PersonalView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    if (table.tag() == kHistoryTag)
        return M2001Board::row(table, &M2001PersonalHistoryViewCell::m2001HistoryCell,
            [&](M2001PersonalHistoryViewCell& cell) { cell.setRecord(m_userHistoryRecordArray.at(std::size_t(path.row))); });
    // The model is built anew from the stored message each time a row is requested, so the array
    // stays the single source of what is shown.
    return M2001Board::row(table, &M2001CommentTableViewCell::m2001CommentCell, [&](M2001CommentTableViewCell& cell) {
        cell.setM2001CommentModel(
            M2001CommentModel::m2001CommentModelWithDict(m_privateCommentArray.at(std::size_t(path.row))));
    });
}

std::optional<double> M2001PersonalView::heightForRow(ui::TableView& table, const ui::IndexPath& path)
{
    if (table.tag() == kHistoryTag)
        return M2001PersonalHistoryViewCell::kHeight;
    // Board rows vary with the message text, so the height is worked out from "content"; history
    // rows are fixed.
    return M2001CommentTableViewCell::getCellHeight(
        M2001Board::textOf(m_privateCommentArray.at(static_cast<std::size_t>(path.row)), "content"));
}

// Selecting a row opens nothing; deselecting it at once keeps the highlight from staying.
void M2001PersonalView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) { table.deselectRow(path, true); }
