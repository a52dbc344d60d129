/*
 * Leads the user through a chain of requests. Each appearance fetches the state, which either
 * opens the history, when the stored date and user match, or reveals the vote buttons. A button
 * opens the comment dialog, submitting it posts the vote, the answer leads to posting the comment
 * if there is one, and the history opens last. m_nextDate, m_voteType and m_textView carry data
 * between these steps. The replies hold the screen weakly, so one that arrives after it is gone
 * does nothing.
 */
#include "community/vote/M2002MainView.h"

#include "AFLib/AFUtils.h"
#include "community/CommunityLog.h"
#include "community/CommunityRequest.h"
#include "community/vote/M2002CommentDialog.h"
#include "community/vote/M2002USDHistoryView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"

namespace {

// A dict that is no object, a missing key and a null value all give an empty string; another
// value, such as a number, gives its description.
std::string textOf(const ns::Value& dict, const char* key)
{
    const ns::Value* value = dict.is_object() ? ns::find(dict, key) : nullptr;
    return value && !value->is_null() ? ns::description(*value) : std::string();
}

}  // namespace

M2002MainView::M2002MainView() : AppViewController(kLayoutName)
{
    bindOutlet("headBg", m_headBg);
    bindOutlet("headLab", m_headLab);
    bindOutlet("backBut", m_backBut);
    bindOutlet("detailUIView", m_detailUIView);
    bindOutlet("dateLabel", m_dateLabel);
    bindOutlet("upBut", m_upBut);
    bindOutlet("downBut", m_downBut);
    bindOutlet("usdLogo", m_usdLogo);
    bindOutlet("myLoading", m_myLoading);
    // The sender is passed on because upDownAction tells the vote by which button was pressed.
    bindAction("upDownAction:", ui::LayoutBindings::ControlAction([this](ui::Control& sender) {
        if (auto* button = dynamic_cast<ui::Button*>(&sender))
            upDownAction(*button);
    }));
    bindAction("backBtn:", [this] { backBtn(); });
}

void M2002MainView::viewDidLoad()
{
    AppViewController::viewDidLoad();
    // Read once per load: the requests and the check for an earlier vote all use these copies.
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    viewShow(1);
}

void M2002MainView::viewDidAppear(bool animated)
{
    AppViewController::viewDidAppear(animated);
    showPrediction();
}

// Mode 1 shows the loading picture and indicator, other values the content; the two groups are
// never visible together.
void M2002MainView::viewShow(int mode)
{
    bool loading = mode == 1;
    // The casts give the list a single element type, without which the loop would not compile.
    for (const auto& view : { std::static_pointer_cast<ui::View>(m_headBg), std::static_pointer_cast<ui::View>(m_headLab),
             std::static_pointer_cast<ui::View>(m_backBut), m_detailUIView })
        view->setHidden(loading);
    m_usdLogo->setHidden(!loading);
    m_myLoading->setHidden(!loading);
    if (loading)
        m_myLoading->startAnimating();
    else
        m_myLoading->stopAnimating();
}

void M2002MainView::showPrediction()
{
    // Both an appearance and a retry come here, so the flag keeps a second request from starting
    // while one is unanswered.
    if (m_fetching)
        return;
    m_fetching = true;
    viewShow(1);
    std::weak_ptr<M2002MainView> weak = std::static_pointer_cast<M2002MainView>(shared_from_this());
    CommunityRequest::post(kStatePath, { { "user_id", m_userId }, { "token", m_token }, { "time", "" }, { "key", "" } },
        m_token, [weak](const CommunityRequest::Reply& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before the outcome is examined, so a retry after a failure is not stopped by
            // the guard above.
            self->m_fetching = false;
            switch (reply.outcome) {
            // A refusal carries a message and ends the visit; a failure or an answer that is no
            // object can be tried again.
            case CommunityRequest::Outcome::Refusal:
                AFUtils::alertMessage(reply.msg);
                self->backBtn();
                return;
            case CommunityRequest::Outcome::Failure:
            case CommunityRequest::Outcome::NotObject:
                self->offerRetry();
                return;
            case CommunityRequest::Outcome::Success:
                break;
            }
            self->m_usdDict = reply.body.value("usd", ns::Value::object());
            self->m_nextDate = textOf(self->m_usdDict, "usd_date");
            self->m_dateLabel->setText(self->m_nextDate);
            auto& defaults = ns::UserDefaults::standard();
            // Both must match. After one user voted for a date, a second user on the same phone
            // still gets the buttons, and so does the first user once the date changes.
            if (self->m_nextDate == defaults.stringForKey(kVoteDateKey).value_or("") &&
                self->m_userId == defaults.stringForKey(kVoteUserIdKey).value_or("")) {
                self->showHistoryView();
                return;
            }
            // A single vote is remembered. Any mismatch empties both keys, so after a second
            // user's visit the first user's vote is no longer recognised here.
            defaults.setObject(std::string(), kVoteDateKey);
            defaults.setObject(std::string(), kVoteUserIdKey);
            defaults.synchronize();
            self->viewShow(2);
        });
}

// Without an answer the loading view would stay for good: the user may try
// again or leave. Nothing loads while the offer waits, so the indicator
// stops (retry starts it again).
void M2002MainView::offerRetry()
{
    m_myLoading->stopAnimating();
    std::make_shared<ui::AlertView>("提示", kStateFailed,
        std::static_pointer_cast<M2002MainView>(shared_from_this()), "返回", std::vector<std::string> { "重试" })
        ->show();
}

void M2002MainView::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex)
{
    // The cancel button is "返回"; the other one, "重试", fetches again.
    if (buttonIndex == alert.cancelButtonIndex())
        backBtn();
    else
        showPrediction();
}

void M2002MainView::upDownAction(ui::Button& sender)
{
    // Replaces the whole string by one character, "1" for the up button and "2" for another
    // sender. It is kept in a member because the vote is posted later, when the dialog is
    // submitted.
    m_voteType.assign(1, &sender == m_upBut.get() ? '1' : '2');
    // show puts a new editor into m_textView, so text from an earlier dialog is not sent. The
    // title is centred: 90 points on either side of its 90 in a box 270 wide.
    m_dialog = M2002CommentDialog::show(
        std::static_pointer_cast<M2002MainView>(shared_from_this()), { 90, 20, 90, 20 }, m_textView);
}

// The dialog's own block closes it after either button.
void M2002MainView::customIOS7dialogButtonTouchUpInside(ui::ModalAlertView&, int buttonIndex)
{
    if (buttonIndex == 0)
        voteHandle();
}

void M2002MainView::voteHandle()
{
    appStartAnim();
    std::weak_ptr<M2002MainView> weak = std::static_pointer_cast<M2002MainView>(shared_from_this());
    CommunityRequest::post(kVotePath,
        { { "user_id", m_userId }, { "type", m_voteType }, { "token", m_token }, { "time", "" }, { "key", "" } },
        m_token, [weak](const CommunityRequest::Reply& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            self->appStopAnim();
            // The user stays on the vote buttons with nothing remembered, and may vote again.
            if (reply.outcome == CommunityRequest::Outcome::Failure)
                return;
            CommunityLog::log("statistic.php", reply.body);
            // Only an accepted vote is remembered: a refused one may be cast
            // again on the next visit.
            if (reply.outcome == CommunityRequest::Outcome::Success) {
                auto& defaults = ns::UserDefaults::standard();
                // This is the pair showPrediction compares at the next appearance; storing just
                // one of them would not be recognised.
                defaults.setObject(self->m_nextDate, kVoteDateKey);
                defaults.setObject(self->m_userId, kVoteUserIdKey);
                defaults.synchronize();
            }
            // Reached after a refused vote too, so the comment is still sent and the history still
            // opens.
            self->voteCommentHandle();
        });
}

void M2002MainView::voteCommentHandle()
{
    // m_textView keeps the editor alive, so its text can be read here after the dialog has closed.
    std::string content = M2002CommentDialog::commentText(m_textView);
    if (content.empty()) {
        showHistoryView();
        return;
    }
    appStopAnim();
    std::weak_ptr<M2002MainView> weak = std::static_pointer_cast<M2002MainView>(shared_from_this());
    CommunityRequest::post(kCommentPath,
        { { "user_id", m_userId }, { "content", content }, { "token", m_token }, { "time", "" }, { "key", "" } },
        m_token, [weak](const CommunityRequest::Reply& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            self->appStopAnim();
            // The screen stays open, but an accepted vote is already stored by now, so the next
            // successful fetch for that date and user opens the history.
            if (reply.outcome == CommunityRequest::Outcome::Failure)
                return;
            CommunityLog::log("comment.php", reply.body);
            self->showHistoryView();
        });
}

void M2002MainView::showHistoryView() { open(std::make_shared<M2002USDHistoryView>(), "the vote history"); }

// Shared by the back button, a refused state request and the retry offer's cancel button; without
// a navigation controller it does nothing.
void M2002MainView::backBtn()
{
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}
