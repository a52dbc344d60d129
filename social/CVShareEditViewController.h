#pragma once
// The share edit screen: the text of one share to one platform with a live
// count of the characters left, a preview of the picture or linked media
// (removable), the account that will post (with a switch to log in as
// another), an at button that inserts friends' names, an offer to follow
// the platform's official account, and a send button in the bar.
// The platform is the host's current one. Main thread only.

#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/ViewController.h"
#include "social/CVSGridViewItemClickedDelegate.h"
#include "social/CVSShareScreenHost.h"
#include "social/CVShareEditControllerDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVImageView;

namespace ns {
struct Notification;
class Timer;
}  // namespace ns

namespace ui {
class Button;
class ImageView;
class Label;
class ProgressView;
class TextView;
class View;
}  // namespace ui

class CVShareEditViewController : public ui::ViewController,
                                  public CVSGridViewItemClickedDelegate,
                                  public ui::ActionSheetDelegate {
public:
    static constexpr int kLimit = 140;
    static constexpr int kFollowOn = 101;
    static constexpr int kFollowOff = 100;
    static constexpr const char* kUpdateSocialBarNotification = "UpdateSocialBar";

    // What is left of the 140: a Chinese character counts as two Latin
    // ones, a link (a piece between spaces such as "http://host/path") as
    // 11, or 10 on "blipper". Negative when the text is too long.
    static int remainingCharacters(std::string_view text, std::string_view platformName);
    // The text with its percent escapes replaced (UTF-8); a text whose
    // escapes do not decode stays as it is.
    static std::string URLDecodedString(std::string_view text);
    // "CVSocial_Follow_<platform>": YES once a follow request succeeded.
    static std::string followDefaultsKey(std::string_view platformName);

    explicit CVShareEditViewController(std::shared_ptr<CVSShareScreenHost> host);
    ~CVShareEditViewController() override;

    void viewDidLoad() override;
    // On a tablet: the panel takes the configured size, and the caller's UI
    // delegate is back from a login.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;
    // The keyboard stays up through a turn.
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    void viewWillDisappear(bool animated) override;

    void setShareDelegate(std::weak_ptr<CVShareEditControllerDelegate> delegate)
    {
        m_shareDelegate = std::move(delegate);
    }

    // Appends " text " and counts again.
    void itemClicked(const std::string& text) override;

    // The send button: checks, follows when asked, sends.
    void pressSend();
    void showFriendList();
    void changeAccount();
    void oauthToSns();
    void addFollow();
    // The delete button over a picture or over linked media.
    void selectImage();
    void selectUrlResource();
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

    const std::shared_ptr<ui::TextView>& textView() const { return m_textView; }
    const std::shared_ptr<ui::Label>& countLabel() const { return m_countLabel; }
    const std::shared_ptr<ui::Button>& followButton() const { return m_followButton; }
    // None once the preview was deleted.
    const std::shared_ptr<ui::ImageView>& shareImageButton() const { return m_shareImageButton; }
    const std::shared_ptr<ui::Label>& snsNameLabel() const { return m_snsNameLabel; }
    const std::shared_ptr<ui::ProgressView>& progressView() const { return m_progressView; }

private:
    void updateCountLabel();
    bool checkAndAlert();
    void postSnsContent();
    void showPreview();
    void addUserInfo();
    void refreshUserInfo();
    void updateProgress(double interval);
    void observeKeyboard();
    void keyboardWillShow(const ns::Notification& notification);
    void layoutForKeyboard();
    std::string platformName() const { return m_host->currentSnsPlatformName(); }
    // The preview shows the linked media rather than a picture.
    bool isMediaPreview() const;

    std::shared_ptr<CVSShareScreenHost> m_host;
    std::weak_ptr<CVShareEditControllerDelegate> m_shareDelegate;
    // The caller's UI delegate, kept while a login from here runs.
    std::weak_ptr<CVSocialUIDelegate> m_socialUIDelegate;
    std::shared_ptr<CVSocialUrlResource> m_urlResource;

    std::shared_ptr<ui::TextView> m_textView;
    std::shared_ptr<ui::View> m_toolBarView;
    std::shared_ptr<ui::ImageView> m_toolViewBackgroundImage;
    std::shared_ptr<ui::Button> m_atButton;
    std::shared_ptr<ui::Label> m_countLabel;
    std::shared_ptr<ui::Button> m_changeAccountButton;
    std::shared_ptr<ui::ImageView> m_changeAccountBackgroundView;
    std::shared_ptr<ui::View> m_changeAccountView;
    std::shared_ptr<ui::Button> m_followButton;
    std::shared_ptr<ui::Label> m_followLabel;
    std::shared_ptr<ui::ImageView> m_shareImageButton;
    std::shared_ptr<ui::Button> m_deleteImageButton;

    std::shared_ptr<ui::ProgressView> m_progressView;
    double m_timerDuration { 0 };
    std::shared_ptr<ns::Timer> m_progressTimer;
    std::shared_ptr<ui::ViewController> m_friendListViewController;
    std::shared_ptr<CVImageView> m_profileImageView;
    std::shared_ptr<ui::Label> m_snsNameLabel;
    // The depth of the phone's keyboard, from the view kit's keyboard
    // frames: the tool bar rests on it, and the account panel takes its
    // place when it goes down.
    double m_keyboardHeight { 0 };
};
