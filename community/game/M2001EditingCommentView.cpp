/*
 * Lets the player type a comment, keeps it within the length limit while it is typed, and posts it
 * to one of two service paths. Every proposed edit passes through the text rules, which accept it,
 * shorten it or refuse it, and each change decides whether the submit button is enabled. The
 * presenter's name, set before the view loads, picks both the title and the path, and the user's
 * id and token are read once on loading.
 */
#include "community/game/M2001EditingCommentView.h"

#include "AFLib/AFUtils.h"
#include "community/CommunityLog.h"
#include "community/game/M2001Board.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

M2001EditingCommentView::M2001EditingCommentView()
    : ui::ViewController(kLayoutName)
{
    bindOutlet("headBar", m_headBar);
    bindOutlet("submitBtn", m_submitBtn);
    bindOutlet("headerTitle", m_headerTitle);
    bindOutlet("editingTextView", m_editingTextView);
    bindAction("backBtn:", [this] { backBtn(); });
    bindAction("submitBarButton:", [this] { submitBarButton(); });
}

ui::InterfaceOrientation M2001EditingCommentView::preferredInterfaceOrientationForPresentation() const
{
    return ui::InterfaceOrientation::LandscapeRight;
}

void M2001EditingCommentView::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    if (AFUtils::currentResolution() != 3)
        smallScreenLayout();
    // The title is chosen only here, so the presenter must call setFromWhichView before the view
    // loads.
    m_headerTitle->setText(m_fromWhichView == kFromRankingView ? "发表评论" : "给TA留言");
    m_editingTextView->layer().cornerRadius = 6;
    m_editingTextView->setClipsToBounds(true);
    m_editingTextView->layer().borderWidth = 1.0;
    m_editingTextView->layer().borderColor = cg::Color::fromRGB255(128, 128, 128);
    // shared_from_this needs an owning shared_ptr, which does not exist yet in the constructor, so
    // the delegate is set here.
    m_editingTextView->setDelegate(std::static_pointer_cast<M2001EditingCommentView>(shared_from_this()));
    m_userId = CommunityRequest::userId();
    m_token = CommunityRequest::userToken();
    m_submitBtn->setEnabled(false);
}

// The layout is made for the 4-inch phone; the 3.5-inch one is 88 points
// narrower in landscape.
void M2001EditingCommentView::smallScreenLayout()
{
    M2001Board::adjustFrame(*m_headBar, 0, -88);
    M2001Board::adjustFrame(*m_submitBtn, -88, 0);
    // Half of the 88 points, which keeps a centred title in the middle of the narrower bar.
    M2001Board::adjustFrame(*m_headerTitle, -44, 0);
    M2001Board::adjustFrame(*m_editingTextView, 0, -88);
}

void M2001EditingCommentView::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // The status bar belongs to the whole application, so viewWillDisappear has to show it again.
    ui::Application::shared().setStatusBarHidden(true);
}

void M2001EditingCommentView::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    ui::Application::shared().setStatusBarHidden(false);
}

// ---- Text rules

std::optional<std::string> M2001EditingCommentView::editedText(
    const std::string& text, ui::TextRange range, const std::string& replacement)
{
    // The range counts UTF-16 units, so it is clamped in the same units; the limit below counts
    // whole characters instead.
    std::size_t length = ns::utf16Length(text);
    std::size_t location = std::min(range.location, length);
    ui::TextRange edited { location, std::min(range.length, length - location) };
    std::string whole = ui::KeyInput::replacing(text, edited, replacement);
    if (ns::graphemeCount(whole) <= kMaxLength)
        return whole;
    // As much of the insertion as fits, in whole characters; what it joins
    // or splits at its ends is counted in the result.
    std::size_t kept = ns::graphemeCount(ui::KeyInput::replacing(text, edited, ""));
    // With 138 characters kept, a paste of 5 is cut to its first 2. At 140 or more nothing is
    // inserted, and the test also keeps the unsigned subtraction from wrapping round.
    std::string inserted = kept < kMaxLength ? ns::graphemePrefix(replacement, kMaxLength - kept) : std::string();
    std::string result = ui::KeyInput::replacing(text, edited, inserted);
    // An insertion inside a character of several code points can split it in two: 139 kept plus 1
    // may then make 141. Dropping one character per pass ends at the latest with an empty
    // insertion.
    while (!inserted.empty() && ns::graphemeCount(result) > kMaxLength) {
        inserted = ns::graphemePrefix(inserted, ns::graphemeCount(inserted) - 1);
        result = ui::KeyInput::replacing(text, edited, inserted);
    }
    // Only a pure insertion is refused. Where a selection was replaced, the selection is still
    // deleted, even if the rest stays over the limit.
    if (inserted.empty() && edited.length == 0)
        return std::nullopt;
    return result;
}

std::string M2001EditingCommentView::sentText(const std::string& text) { return ns::trimWhitespaceAndNewlines(text); }

bool M2001EditingCommentView::textViewShouldBeginEditing(ui::TextView& textView)
{
    textView.setTextColor(cg::Color::black());
    return true;
}

// An insertion that does not fit whole goes in as far as it fits.
bool M2001EditingCommentView::shouldChangeText(
    ui::TextView& textView, ui::TextRange range, const std::string& replacement)
{
    auto edited = editedText(textView.text(), range, replacement);
    if (!edited)
        return false;
    // An unshortened edit is left to the text view. Otherwise the shortened text is set here and
    // false is returned, or the view would apply the full insertion on top of it.
    if (*edited == ui::KeyInput::replacing(textView.text(), range, replacement))
        return true;
    textView.setText(*edited);
    textViewDidChange(textView);
    return false;
}

void M2001EditingCommentView::textViewDidChange(ui::TextView& textView)
{
    m_submitBtn->setEnabled(!sentText(textView.text()).empty());
}

// Asked while the text view resigns: letting it is all there is to do.
bool M2001EditingCommentView::textViewShouldEndEditing(ui::TextView&) { return true; }

// ---- Sending

void M2001EditingCommentView::submitBarButton()
{
    std::string content = sentText(m_editingTextView->text());
    // Disabled before anything is sent, so a second tap cannot post the same text again.
    m_submitBtn->setEnabled(false);
    if (content.empty())
        return;
    // Any presenter other than kFromRankingView leads to the private path, which needs the channel
    // id set beforehand.
    if (m_fromWhichView == kFromRankingView)
        submitComment(kPublicPath,
            { { "user_id", m_userId }, { "content", content }, { "time", "" }, { "token", m_token }, { "key", "" } });
    else
        submitComment(kPrivatePath,
            { { "user_id", m_userId }, { "channel_user_id", m_channelId }, { "content", content }, { "time", "" },
                { "token", m_token }, { "key", "" } });
}

// A refusal is logged and the editor stays with its text; the button comes
// back when the text changes.
void M2001EditingCommentView::submitComment(const char* path, AFUtils::QueryFields fields)
{
    m_requests.post<M2001EditingCommentView>(std::static_pointer_cast<M2001EditingCommentView>(shared_from_this()),
        path, std::move(fields), m_token,
        [path](M2001EditingCommentView& editor, const CommunityRequest::Reply& reply) {
            // A transport failure or an unreadable reply does nothing here: the editor stays open
            // with its text.
            if (reply.outcome == CommunityRequest::Outcome::Success)
                editor.dismissViewController(true);
            else if (reply.outcome == CommunityRequest::Outcome::Refusal)
                CommunityLog::log(path, reply.body);
        });
}

void M2001EditingCommentView::backBtn()
{
    m_editingTextView->resignFirstResponder();
    dismissViewController(true);
}
