/*
 * Shows the vote counts as two bars above a paged list of comments, and lets the user add a
 * comment. Loading the view reads the user's id and token and asks for the counts; the first
 * appearance starts the header pull, which loads the first comments. Requests go through post,
 * which hands the reply to a callback together with the live page. The callbacks change
 * m_commentsArray and reload the table, whose data source methods read rows straight from that
 * array. The bars are scaled from a width saved before the first counts arrive.
 */
#include "community/vote/M2002USDHistoryView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/CommunityLog.h"
#include "community/CommunityRequest.h"
#include "community/vote/M2002CommentDialog.h"
#include "community/vote/M2002USDHistoryTableViewCell.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "shell/AppCorvane.h"
#include "ui/ScrollViewPullRefresh.h"

namespace {

std::string textOf(const ns::Value& dict, const char* key)
{
    const ns::Value* value = dict.is_object() ? ns::find(dict, key) : nullptr;
    return value && !value->is_null() ? ns::description(*value) : std::string();
}

}  // namespace

// The outlets are still null here and the page has no shared owner yet, so work on the controls
// and shared_from_this wait for viewDidLoad.
M2002USDHistoryView::M2002USDHistoryView() : AppViewController(kLayoutName)
{
    bindOutlet("date", m_date);
    bindOutlet("showUp", m_showUp);
    bindOutlet("showDown", m_showDown);
    bindOutlet("upTickets", m_upTickets);
    bindOutlet("downTicket", m_downTicket);
    bindOutlet("commentList", m_commentList);
    bindAction("remarkBtn:", [this] { remarkBtn(); });
    bindAction("backBtn:", [this] { backBtn(); });
}

void M2002USDHistoryView::viewDidLoad()
{
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(cg::Color::fromRGB255(229, 238, 246));
    m_commentsArray = ns::Value::array();
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    // The full bar width has to be read before showCounts first narrows the bar; read later, it
    // would shrink with each update. Both bars are scaled from this one width.
    m_barWidth = m_showUp->frame().width();
    auto self = std::static_pointer_cast<M2002USDHistoryView>(shared_from_this());
    m_commentList->setDataSource(self);
    m_commentList->setDelegate(self);
    showPrediction();
    setupRefresh();
}

// Begin here and end in viewWillDisappear must use the same page name to form a pair.
void M2002USDHistoryView::viewWillAppear(bool animated)
{
    AppViewController::viewWillAppear(animated);
    AppCorvane::beginLogPageView(kPageName);
}

void M2002USDHistoryView::viewWillDisappear(bool animated)
{
    AppViewController::viewWillDisappear(animated);
    AppCorvane::endLogPageView(kPageName);
}

void M2002USDHistoryView::setupRefresh()
{
    auto self = std::static_pointer_cast<M2002USDHistoryView>(shared_from_this());
    auto& list = *m_commentList;
    ui::ScrollViewPullRefresh::addHeaderWithTarget(list, self, &M2002USDHistoryView::headerRereshing);
    ui::ScrollViewPullRefresh::addFooterWithTarget(list, self, &M2002USDHistoryView::footerRereshing);
    ui::ScrollViewPullRefresh::setHeaderPullToRefreshText(list, "下拉可以刷新了");
    ui::ScrollViewPullRefresh::setHeaderReleaseToRefreshText(list, "松开马上刷新了");
    ui::ScrollViewPullRefresh::setHeaderRefreshingText(list, "数据正在加载中，请稍等片刻");
    ui::ScrollViewPullRefresh::setFooterPullToRefreshText(list, "上拉可以加载更多数据了");
    ui::ScrollViewPullRefresh::setFooterReleaseToRefreshText(list, "松开马上加载更多数据了");
    ui::ScrollViewPullRefresh::setFooterRefreshingText(list, "数据正在加载中，请稍等片刻");
}

// The header starts once the list is in the window: it begins only there.
void M2002USDHistoryView::viewDidAppear(bool animated)
{
    AppViewController::viewDidAppear(animated);
    // The view can appear more than once, for example when a page above it is popped; only the
    // first time starts a load, so the list is kept afterwards.
    if (!m_refreshStarted) {
        m_refreshStarted = true;
        ui::ScrollViewPullRefresh::headerBeginRefreshing(*m_commentList);
    }
}

// Sends the fields with the user's token and runs `done` only if the page still exists. The weak
// pointer keeps a pending request from holding the page alive, and the locked one keeps the page
// valid while `done` runs. The request is counted off before `done`, so a callback sees only the
// other requests in loadsInFlight.
void M2002USDHistoryView::post(const char* path, AFUtils::QueryFields fields,
    std::function<void(M2002USDHistoryView&, const CommunityRequest::Reply&)> done)
{
    ++m_loadsInFlight;
    std::weak_ptr<M2002USDHistoryView> weak = std::static_pointer_cast<M2002USDHistoryView>(shared_from_this());
    CommunityRequest::post(path, std::move(fields), m_token, [weak, done](const CommunityRequest::Reply& reply) {
        if (auto self = weak.lock()) {
            --self->m_loadsInFlight;
            done(*self, reply);
        }
    });
}

void M2002USDHistoryView::headerRereshingEndReload()
{
    ui::ScrollViewPullRefresh::headerEndRefreshing(*m_commentList);
    m_commentList->reloadData();
}

void M2002USDHistoryView::footerRereshingEndReload()
{
    ui::ScrollViewPullRefresh::footerEndRefreshing(*m_commentList);
    m_commentList->reloadData();
}

// With 30 votes up and 10 down, barScale(30, 10) is 0.75 and barScale(10, 30) is 0.25. The check
// on the total avoids 0 / 0, which would give the bar a width that is not a number.
double M2002USDHistoryView::barScale(double part, double other)
{
    double total = part + other;
    return total > 0 ? part / total : 0;
}

void M2002USDHistoryView::showPrediction()
{
    post(kStatePath, { { "user_id", m_userId }, { "token", m_token }, { "time", "" }, { "key", "" } },
        [](M2002USDHistoryView& page, const CommunityRequest::Reply& reply) {
            auto* self = &page;
            if (reply.outcome == CommunityRequest::Outcome::Refusal)
                AFUtils::alertMessage(reply.msg);
            else if (reply.outcome == CommunityRequest::Outcome::Success)
                self->showCounts(reply.body.value("usd", ns::Value::object()));
            self->headerRereshingEndReload();
        });
}

void M2002USDHistoryView::showCounts(const ns::Value& usd)
{
    m_usdDict = usd;
    m_date->setText(textOf(usd, "usd_date") + " 美元指数的走势预测");
    std::string upText = textOf(usd, "up");
    std::string downText = textOf(usd, "down");
    double up = ns::doubleValue(upText);
    double down = ns::doubleValue(downText);
    // Each bar keeps its own top and height. With a saved width of 200 and votes of 30 and 10, the
    // bars become 150 and 50 wide, both starting at kBarLeft.
    for (auto [bar, scale] : { std::pair { m_showUp, barScale(up, down) }, std::pair { m_showDown, barScale(down, up) } }) {
        ui::Rect frame = bar->frame();
        frame.origin.x = kBarLeft;
        frame.size.width = m_barWidth * scale;
        bar->setFrame(frame);
    }
    m_upTickets->setText(upText + "票");
    m_downTicket->setText(downText + "票");
}

void M2002USDHistoryView::showComment() { loadComments("0", false); }

// Pages by the id of the last row held, which the service gets as last_id. An empty list has no
// such id and sends no request, so the footer has to be ended here; no reply would do it.
void M2002USDHistoryView::showMoreComment()
{
    if (m_commentsArray.empty()) {
        ui::ScrollViewPullRefresh::footerEndRefreshing(*m_commentList);
        return;
    }
    int lastId = static_cast<int>(ns::longLongValue(textOf(m_commentsArray.back(), "id")));
    loadComments(std::to_string(lastId), true);
}

// A refresh passes "0" and replaces the list; paging passes the last row's id and appends. The old
// rows are dropped only after a successful reply, so a failed refresh leaves them on screen.
void M2002USDHistoryView::loadComments(const std::string& lastId, bool append)
{
    post(kCommentsPath,
        { { "user_id", m_userId }, { "last_id", lastId }, { "token", m_token }, { "time", "" }, { "key", "" } },
        [append](M2002USDHistoryView& page, const CommunityRequest::Reply& reply) {
            auto* self = &page;
            if (reply.outcome == CommunityRequest::Outcome::Success) {
                ns::Value comments = reply.body.value("comments", ns::Value::array());
                // The default covers only a missing key; a null or other type under "comments" is
                // turned into an empty list here.
                if (!comments.is_array())
                    comments = ns::Value::array();
                if (!append)
                    self->m_commentsArray = ns::Value::array();
                for (const auto& comment : comments)
                    self->m_commentsArray.push_back(comment);
            } else if (reply.outcome == CommunityRequest::Outcome::Refusal) {
                CommunityLog::log("comment_show.php", reply.body);
            }
            // Outside the outcome checks, so that the strip this load belongs to is closed after a
            // failure too.
            if (append)
                self->footerRereshingEndReload();
            else
                self->headerRereshingEndReload();
        });
}

void M2002USDHistoryView::remarkBtn()
{
    // The text field passed here is the one voteCommentHandle reads when the dialog reports its
    // button.
    m_dialog = M2002CommentDialog::show(
        std::static_pointer_cast<M2002USDHistoryView>(shared_from_this()), { 85, 20, 100, 20 }, m_textView);
}

// The dialog's own block closes it after either button.
void M2002USDHistoryView::customIOS7dialogButtonTouchUpInside(ui::ModalAlertView&, int buttonIndex)
{
    if (buttonIndex == 0)
        voteCommentHandle();
}

// Empty text sends nothing. The text is captured by value, so the row added later shows what was
// sent, whatever the field holds by then.
void M2002USDHistoryView::voteCommentHandle()
{
    std::string content = M2002CommentDialog::commentText(m_textView);
    if (content.empty())
        return;
    appStopAnim();
    post(kCommentPath,
        { { "user_id", m_userId }, { "content", content }, { "token", m_token }, { "time", "" }, { "key", "" } },
        [content](M2002USDHistoryView& page, const CommunityRequest::Reply& reply) {
            auto* self = &page;
            self->appStopAnim();
            if (reply.outcome == CommunityRequest::Outcome::Refusal)
                CommunityLog::log("comment.php", reply.body);
            if (reply.outcome != CommunityRequest::Outcome::Success)
                return;
            auto user = MUserData::manager();
            // Built with the keys the cell reads from the service's comments: content, user_name
            // and created_time. The id matters as well: put into an empty list, this row is also
            // the last one, and showMoreComment pages from its id.
            ns::Value comment { { "id", reply.body.value("usd_comment_id", ns::Value(0)) }, { "user_id", self->m_userId },
                { "content", content }, { "created_time", reply.body.value("created_time", ns::Value("")) },
                { "user_name", user->userName().value_or("") }, { "user_avatar_small", user->userAvatarSmall().value_or("") },
                { "user_avatar_original", user->userAvatarOriginal().value_or("") } };
            self->m_commentsArray.insert(self->m_commentsArray.begin(), comment);
            self->m_commentList->reloadData();
        });
}

// Leaves every page above the navigation stack's root, not just this one; without a navigation
// controller it does nothing.
void M2002USDHistoryView::backBtn()
{
    if (auto* navigation = navigationController())
        navigation->popToRootViewController(true);
}

// The row methods index the array with at(), which throws past the end, so a change to
// m_commentsArray has to be followed by reloadData.
int M2002USDHistoryView::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_commentsArray.size()); }

// Measures the same "content" text that setComment puts in the cell, so the row is neither cut off
// nor too tall.
std::optional<double> M2002USDHistoryView::heightForRow(ui::TableView&, const ui::IndexPath& path)
{
    return M2002USDHistoryTableViewCell::getCellHeight(
        textOf(m_commentsArray.at(static_cast<std::size_t>(path.row)), "content"));
}

std::shared_ptr<ui::TableViewCell> M2002USDHistoryView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    auto cell = std::dynamic_pointer_cast<M2002USDHistoryTableViewCell>(
        table.dequeueReusableCell(M2002USDHistoryTableViewCell::kReuseIdentifier));
    // The cast also gives null for a plain fallback cell, which carries the same reuse identifier;
    // the layout is then tried again instead of filling a cell without labels.
    if (!cell)
        cell = M2002USDHistoryTableViewCell::loadFromLayout();
    // The table still gets a cell when the layout cannot be loaded: a blank row, not a null
    // pointer.
    if (!cell)
        return std::make_shared<ui::TableViewCell>(
            ui::TableViewCell::Style::Default, M2002USDHistoryTableViewCell::kReuseIdentifier);
    cell->setComment(m_commentsArray.at(static_cast<std::size_t>(path.row)));
    return cell;
}

void M2002USDHistoryView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) { table.deselectRow(path, true); }
