#pragma once
// The editor of the K-line game's comments, presented modally in landscape:
// a public comment for the game home's discussion, or a message on a
// player's board. Up to 140 characters (deleting is always possible); the
// text is sent trimmed at its ends, inner spaces kept; the editor closes
// when the service took it and stays with its text otherwise. Main thread
// only.

#include "community/game/M2001Requests.h"
#include "platform/uikit/KeyInput.h"
#include "platform/uikit/PresentationOrientation.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Label;
}  // namespace ui

class M2001EditingCommentView : public ui::ViewController,
                                public ui::PresentationOrientation,
                                public ui::TextViewDelegate {
public:
    static constexpr const char* kLayoutName = "M2001EditingCommentView";
    static constexpr const char* kPublicPath = "/society/game_kline/status_public.php";
    static constexpr const char* kPrivatePath = "/society/game_kline/status_private.php";
    // Who presented the editor: the game home for a public comment, a player
    // page for a message on that player's board.
    static constexpr const char* kFromRankingView = "M2001RankingView";
    static constexpr const char* kFromPersonalView = "M2001PersonalView";
    static constexpr std::size_t kMaxLength = 140;

    M2001EditingCommentView();

    void setFromWhichView(std::string fromWhichView) { m_fromWhichView = std::move(fromWhichView); }
    void setChannelId(std::string channelId) { m_channelId = std::move(channelId); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // The text after an edit of `text` (a UTF-16 range, as the text view
    // gives it), capped at kMaxLength characters as a reader counts them
    // (an emoji of several code points is one): a deletion is taken whole,
    // an insertion as far as it fits in whole characters; nullopt when
    // nothing of it fits.
    static std::optional<std::string> editedText(
        const std::string& text, ui::TextRange range, const std::string& replacement);
    // What is sent: the text without white space and line ends at its ends.
    static std::string sentText(const std::string& text);

    void backBtn();
    void submitBarButton();

    // ---- ui::TextViewDelegate
    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    bool shouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& textView) override;
    bool textViewShouldEndEditing(ui::TextView& textView) override;

    // ---- State, for tests
    const std::shared_ptr<ui::TextView>& editingTextView() const { return m_editingTextView; }
    const std::shared_ptr<ui::Button>& submitBtn() const { return m_submitBtn; }
    int requestsInFlight() const { return m_requests.inFlight(); }

private:
    void smallScreenLayout();
    void submitComment(const char* path, AFUtils::QueryFields fields);

    std::string m_userId;
    std::string m_token;
    std::string m_fromWhichView { kFromRankingView };
    std::string m_channelId;
    M2001Requests m_requests;

    std::shared_ptr<ui::View> m_headBar;
    std::shared_ptr<ui::Button> m_submitBtn;
    std::shared_ptr<ui::Label> m_headerTitle;
    std::shared_ptr<ui::TextView> m_editingTextView;
};
