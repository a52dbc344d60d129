/*
 * Runs the screen where the user edits a share for one platform and sends it. viewDidLoad fills in
 * the text, preview, follow offer and account panel from the current bar and the host; later, text
 * changes refresh the count and keyboard notifications move the layout. pressSend checks the
 * content, starts a progress timer for a synchronous share, then hands over to the share delegate
 * or goes on to postSnsContent. m_shareImageButton is both the preview and the flag for an
 * attachment: once it is null, no picture or media is sent. Host replies reach the screen through
 * weak pointers.
 */
#include "social/CVShareEditViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/TextEncoding.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ProgressView.h"
#include "platform/uikit/TextView.h"
#include "social/CVImageView.h"
#include "social/CVSDataManager.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialData.h"
#include "social/CVSocialFriendViewController.h"
#include "social/CVSocialUIHelper.h"
#include "social/CVUtils.h"

namespace {

// Half the GB 18030 bytes, rounded up: a Chinese character counts 1, a
// Latin letter a half.
int halfUnits(std::string_view text)
{
    // The encoding is looked up once and kept. If it is unknown, or the text can't be encoded, the
    // raw byte count stands in.
    static const auto gb18030 = net::TextEncoding::fromIANACharsetName("gb18030");
    auto bytes = gb18030 ? net::TextEncoding::encode(text, *gb18030) : std::nullopt;
    // Adding 1 before halving rounds up: "abc" is 3 bytes and counts 2, "分享" is 4 bytes and also
    // counts 2, and an empty text counts 0.
    return int(((bytes ? bytes->size() : text.size()) + 1) / 2);
}

bool isAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An escaped piece of the form scheme "://" host then a path of escapes
// and letters or digits; the scheme's letters run from "A" to "z" as the
// original pattern wrote them.
bool isLink(std::string_view piece)
{
    std::size_t i = 0;
    while (i < piece.size() && piece[i] >= 'A' && piece[i] <= 'z')
        ++i;
    // The nine characters are "://" in escaped form, with upper-case hex digits. i is at most the
    // size, so substr can't throw; a piece that ends early just fails to match.
    if (i == 0 || piece.substr(i, 9) != "%3A%2F%2F")
        return false;
    i += 9;
    while (i < piece.size() && (isAlphanumeric(piece[i]) || piece[i] == '.'))
        ++i;
    // The host has to end at the end of the piece or at an escape. "http%3A%2F%2Ft.cn%2Fab"
    // passes: "http", the separator, the host "t.cn", then "%2Fab". After the host a dot is no
    // longer accepted, so a path like "%2Fb.html" makes the piece no link.
    if (i < piece.size() && piece[i] != '%')
        return false;
    for (; i < piece.size(); ++i) {
        if (!isAlphanumeric(piece[i]) && piece[i] != '%')
            return false;
    }
    return true;
}

bool isPad() { return ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad; }

// The keyboard's depth from its frame: screen coordinates stay those of the
// upright phone, so a landscape keyboard's depth is its width.
double keyboardDepth(const ui::Rect& frame)
{
    return ui::Application::isLandscape(ui::Application::shared().statusBarOrientation()) ? frame.width()
                                                                                         : frame.height();
}

std::shared_ptr<CVSBarEntity> currentBar()
{
    // Null without a data manager; viewDidLoad then starts with an empty text and no media.
    CVSDataManager* manager = CVSDataManager::currentDataManager();
    return manager ? manager->barEntity() : nullptr;
}

}  // namespace

int CVShareEditViewController::remainingCharacters(std::string_view text, std::string_view platformName)
{
    int used = halfUnits(text);
    // Cutting at escaped spaces means a link gets the flat cost only when it stands alone between
    // spaces or at an end of the text.
    for (const std::string& piece : ns::split(CVUtils::urlEncode(text), "%20")) {
        if (!isLink(piece))
            continue;
        used -= halfUnits(URLDecodedString(piece));
        used += platformName == "blipper" ? 10 : 11;
    }
    return kLimit - used;
}

std::string CVShareEditViewController::URLDecodedString(std::string_view text)
{
    // If the unescaping gives nothing, the text is returned unchanged, so a link piece can still
    // be counted.
    return ns::percentUnescape(text).value_or(std::string(text));
}

std::string CVShareEditViewController::followDefaultsKey(std::string_view platformName)
{
    // For "renren" the key is "CVSocial_Follow_renren". postSnsContent writes it after a
    // successful follow and viewDidLoad reads it, so both must build it here.
    return ns::format("CVSocial_Follow_%@", std::string(platformName));
}

CVShareEditViewController::CVShareEditViewController(std::shared_ptr<CVSShareScreenHost> host)
    : ui::ViewController(isPad() ? "CVShareEditViewControlleriPad" : "CVShareEditViewController")
    , m_host(std::move(host))
{
    // The tablet and phone layouts are bound through the same outlet and action names, so a name
    // changed here has to change in both.
    bindOutlet("textView", m_textView);
    bindOutlet("toolBarView", m_toolBarView);
    bindOutlet("toolViewBackgroundImage", m_toolViewBackgroundImage);
    bindOutlet("atButton", m_atButton);
    bindOutlet("countLabel", m_countLabel);
    bindOutlet("changeAccountButton", m_changeAccountButton);
    bindOutlet("changeAccountBackgroundView", m_changeAccountBackgroundView);
    bindOutlet("changeAccountView", m_changeAccountView);
    bindOutlet("followButton", m_followButton);
    bindOutlet("followLabel", m_followLabel);
    bindOutlet("shareImageButton", m_shareImageButton);
    bindOutlet("deleteImageButton", m_deleteImageButton);
    bindAction("showFriendList", [this] { showFriendList(); });
    bindAction("changeAccount", [this] { changeAccount(); });
    bindAction("addFollow:", [this] { addFollow(); });
    // One delete button serves both kinds of preview. The two sheets differ in their tag, which
    // actionSheetClickedButtonAtIndex reads to tell media from a plain picture.
    bindAction("deletePreview", [this] {
        if (isMediaPreview())
            selectUrlResource();
        else
            selectImage();
    });
}

CVShareEditViewController::~CVShareEditViewController()
{
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    // A timer is still here only if the screen goes away during a synchronous send, before the
    // reply or updateProgress dropped it.
    if (m_progressTimer)
        m_progressTimer->invalidate();
}

void CVShareEditViewController::viewDidLoad()
{
    const int theme = m_host->socialTheme();
    if (auto navigation = navigationController())
        CVSocialUIHelper::customNavBar(*navigation->navigationBar(), theme);
    // Where the keyboard rests until it says otherwise.
    m_keyboardHeight = keyboardDepth(ui::Keyboard::restingFrame());
    // The observer has to be in place before the text view becomes first responder, or the first
    // keyboard notification would be missed and the layout would stay at the resting height.
    observeKeyboard();
    m_textView->becomeFirstResponder();
    m_host->addCloseButton(*this);

    m_countLabel->setText(std::to_string(kLimit));
    auto row = m_host->platform(platformName());
    setTitle(CVSShareScreenHost::text("shareEdit_title", "分享至") + (row ? row->displayName : std::string()));

    auto bar = currentBar();
    // Has to be set before showPreview runs, since isMediaPreview decides by it whether the
    // preview is media or a picture.
    m_urlResource = bar ? bar->urlResourceFor(platformName()) : nullptr;
    m_textView->setText(bar ? bar->shareTextFor(platformName()).value_or("") : std::string());
    std::weak_ptr<CVShareEditViewController> weak = std::static_pointer_cast<CVShareEditViewController>(sharedSelf());
    // Bound to this text view, so typing in another one, such as a search field, does not trigger
    // a recount.
    ns::NotificationCenter::defaultCenter().addObserver<CVShareEditViewController>(
        std::static_pointer_cast<CVShareEditViewController>(sharedSelf()), ui::TextView::kTextDidChangeNotification,
        m_textView.get(), [](CVShareEditViewController& self, const ns::Notification&) { self.updateCountLabel(); });
    // The text was set before the observer was added, so the first count is made by hand.
    updateCountLabel();

    // The follow offer stays until a follow for the platform succeeded.
    if (m_host->followSnsUid(platformName())
        && ns::UserDefaults::standard().objectForKey(followDefaultsKey(platformName())).is_null()) {
        // The tag holds the state of the offer, which starts switched on: unless the user taps it
        // off, postSnsContent sends the follow along with the share.
        m_followButton->setTag(kFollowOn);
        m_followButton->setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_follow_on"));
        m_followButton->setHidden(false);
        m_followLabel->setText(CVSShareScreenHost::text("shareEdit_addFollow", "关注官方微博"));
        m_followLabel->setHidden(false);
    }
    if (auto navigation = navigationController())
        CVSocialUIHelper::customNavigationItem(*navigation->navigationBar()->titleLabel());

    // May set m_shareImageButton to null when there is nothing to preview, so code that runs after
    // this has to check it before use.
    showPreview();

    m_toolViewBackgroundImage->setImage(
        ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_comment_bar_background"));
    m_atButton->setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_corvane_share_at"));
    m_atButton->setImage(
        ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_corvane_share_atSel"), ui::Control::Highlighted);
    m_changeAccountButton->setImage(
        ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_share_change_account"));
    m_changeAccountButton->setImage(
        ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_share_change_account_tap"),
        ui::Control::Highlighted);
    // Created hidden and outside the view tree; pressSend adds it to the view when the host shares
    // synchronously.
    m_progressView = std::make_shared<ui::ProgressView>(ui::Rect { 0, 0, 150, 2 });
    m_progressView->setHidden(true);

    ui::Button send;
    CVSocialUIHelper::customNavPostButton(send, theme);
    // The screen holds this button item, so a strong capture in its action would form a cycle and
    // keep the screen alive.
    setRightBarButtonItem(CVSocialUIHelper::barButtonItem(send, this, [weak] {
        if (auto self = weak.lock())
            self->pressSend();
    }));

    const std::string name = platformName();
    m_atButton->setHidden(!(name == "blipper" || name == "tencent" || name == "renren" || name == "douban"));
    // Comes before the layout step because it creates the two panel halves, tagged 101 and 102,
    // that layoutForKeyboard looks up and centres.
    addUserInfo();
    if (!isPad())
        layoutForKeyboard();
}

void CVShareEditViewController::viewWillAppear(bool)
{
    if (!isPad())
        return;
    // Applied at every appearance, not just at loading, so the panel gets its bounds again after
    // another screen was on top.
    CVSocialUIHelper::setTabletPanelBounds(*this, m_host->boundsForiPad());
    // oauthToSns saves the caller's delegate in this member. While it is expired, the host keeps
    // the delegate it has.
    if (!m_socialUIDelegate.expired())
        m_host->setSocialUIDelegate(m_socialUIDelegate);
}

void CVShareEditViewController::viewDidAppear(bool)
{
    // viewWillDisappear dropped this observer, so it is added again here. On the first appearance
    // it is still there from viewDidLoad, and observeKeyboard removes it first, so there is no
    // double registration.
    observeKeyboard();
    if (!m_textView->isFirstResponder())
        m_textView->becomeFirstResponder();
    if (!isPad())
        layoutForKeyboard();
}

bool CVShareEditViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const
{
    return m_host->shouldAutorotateToInterfaceOrientation(int(orientation));
}

void CVShareEditViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation, double)
{
    // If the user had hidden the keyboard to see the account panel, turning the device brings the
    // keyboard back.
    if (!m_textView->isFirstResponder())
        m_textView->becomeFirstResponder();
}

// Just the keyboard observer is removed here; the one for text changes stays until the destructor.
void CVShareEditViewController::viewWillDisappear(bool)
{
    // Another screen's keyboard (the friend picker's search) is not ours.
    ns::NotificationCenter::defaultCenter().removeObserver(this, ui::Keyboard::kWillShowNotification);
    if (auto navigation = navigationController())
        CVSocialUIHelper::setNavigationBarTranslucent(*navigation->navigationBar());
}

bool CVShareEditViewController::isMediaPreview() const
{
    // Media needs a resource with a non-zero type and a URL. Even then, a picture set for this
    // platform in the caller's own configuration wins. The preview, the delete sheet and
    // postSnsContent all ask this method, which keeps what is shown and what is sent in step.
    if (!m_urlResource || m_urlResource->resourceType() == 0 || !m_urlResource->url())
        return false;
    auto own = CVSocialData::defaultData().extConfig();
    auto snsData = own ? own->snsData(platformName()) : nullptr;
    return !snsData || !hasImage(snsData->shareImage);
}

void CVShareEditViewController::showPreview()
{
    auto bar = currentBar();
    CVSocialImage image = bar ? bar->shareImageFor(platformName()) : CVSocialImage();
    if (isMediaPreview()) {
        switch (m_urlResource->resourceType()) {
        case CVSocialUrlResource::CVSocialUrlResourceTypeImage: {
            // The picture loads in its own time; the main thread never waits.
            auto loader =
                std::make_shared<CVImageView>(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_url_image"));
            // Frame, content mode and parent are taken from the old view while it is still in the
            // tree; after removeFromSuperview the parent would be lost.
            loader->setFrame(m_shareImageButton->frame());
            loader->setContentMode(m_shareImageButton->contentMode());
            loader->setImageURL(net::URL::fromString(*m_urlResource->url()));
            if (auto holder = m_shareImageButton->superview())
                holder->insertSubview(loader, 0);
            m_shareImageButton->removeFromSuperview();
            // The loader takes over the member, so deleting the preview and testing for an
            // attachment work as they do for the other kinds.
            m_shareImageButton = loader;
            // Brought back to the front so that the loaded picture can't cover the delete button.
            if (auto holder = m_deleteImageButton->superview())
                holder->bringSubviewToFront(*m_deleteImageButton);
            break;
        }
        case CVSocialUrlResource::CVSocialUrlResourceTypeVideo:
            m_shareImageButton->setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_url_video"));
            break;
        case CVSocialUrlResource::CVSocialUrlResourceTypeMusic:
            m_shareImageButton->setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_url_music"));
            break;
        // An unknown type keeps the picture from the layout, and postSnsContent still sends the
        // resource as media.
        default: break;
        }
        return;
    }
    if (const auto* picture = std::get_if<cg::Image>(&image)) {
        m_shareImageButton->setImage(ui::Image(*picture));
        return;
    }
    if (const auto* data = std::get_if<ns::Data>(&image)) {
        // The bytes are decoded for display only. Sending asks the bar for the image again, so the
        // data goes out in its original form.
        m_shareImageButton->setImage(ui::Image::withData(std::vector<std::uint8_t>(data->begin(), data->end())));
        return;
    }
    // Nothing to attach: both views leave the screen, and the null pointer tells checkAndAlert and
    // postSnsContent that the share is text only.
    m_shareImageButton->removeFromSuperview();
    m_deleteImageButton->removeFromSuperview();
    m_shareImageButton = nullptr;
}

void CVShareEditViewController::updateCountLabel()
{
    m_countLabel->setText(std::to_string(remainingCharacters(m_textView->text(), platformName())));
}

void CVShareEditViewController::itemClicked(const std::string& text)
{
    // "hi" with "@bob" picked becomes "hi @bob ". The spaces also keep a link beside the name a
    // separate piece for remainingCharacters.
    m_textView->setText(m_textView->text() + " " + text + " ");
    updateCountLabel();
}

bool CVShareEditViewController::checkAndAlert()
{
    const bool usable = !ns::trimWhitespaceAndNewlines(m_textView->text()).empty();
    std::string message;
    // An attachment makes up for blank text, but the length limit still holds. Exactly 0
    // characters left may be sent; -1 brings up the too-long alert. The empty alert comes when the
    // text is just whitespace and there is no attachment.
    if (usable || m_shareImageButton) {
        if (remainingCharacters(m_textView->text(), platformName()) >= 0)
            return true;
        message = CVSShareScreenHost::text("shareEdit_error_too_long", "分享内容超过长度限制");
    } else {
        message = CVSShareScreenHost::text("shareEdit_error_not_empty", "分享内容为空");
    }
    auto alert = std::make_shared<ui::AlertView>(
        "", message, std::weak_ptr<ui::AlertViewDelegate>(), CVSShareScreenHost::text("button_ok", "好"));
    alert->show();
    return false;
}

void CVShareEditViewController::pressSend()
{
    if (!checkAndAlert())
        return;
    const bool synchronous = m_host->shouldShareSynchronous();
    if (synchronous) {
        // Reset because updateProgress adds to it; without this, another send would start with the
        // bar part way or already finished.
        m_timerDuration = 0;
        m_progressView->setHidden(false);
        if (auto navigation = navigationController())
            navigation->navigationBar()->setTitle("");
        view()->addSubview(m_progressView);
        // Placed from the width at the time of the press, so it is centred in either orientation:
        // in a view 320 wide it starts at 85.
        m_progressView->setFrame({ (view()->bounds().width() - 150) / 2, 4, 150, 2 });
        std::weak_ptr<CVShareEditViewController> weak =
            std::static_pointer_cast<CVShareEditViewController>(sharedSelf());
        m_progressTimer = ns::Timer::scheduled(0.1, true, [weak](ns::Timer& timer) {
            if (auto self = weak.lock())
                self->updateProgress(timer.timeInterval());
        });
    }
    // A delegate that is still alive takes over the whole send. No reply then comes back through
    // postSnsContent, so a running progress timer ends by itself in updateProgress.
    if (auto delegate = m_shareDelegate.lock()) {
        delegate->clickShareButton(m_textView->text(),
            m_shareImageButton ? currentBar()->shareImageFor(platformName()) : CVSocialImage(), *this);
        return;
    }
    postSnsContent();
}

void CVShareEditViewController::postSnsContent()
{
    const std::string platform = platformName();
    CVSShareContent content;
    content.content = m_textView->text();
    content.sourceOpType = "9";
    // Null after the user deleted the preview, and then neither field is filled, even though the
    // bar still has its picture. Otherwise exactly one kind is considered: the media resource or
    // the bar's image.
    if (m_shareImageButton) {
        if (isMediaPreview()) {
            content.urlResource = m_urlResource;
        } else if (auto bar = currentBar()) {
            content.image = bar->shareImageFor(platform);
        }
    }
    // The follow is a request of its own, sent before the share and not tied to its outcome. A
    // failed one leaves no record in the defaults, so the offer shows again next time. The reply
    // captures just the platform name and needs no screen.
    if (m_followButton && !m_followButton->isHidden() && m_followButton->tag() == kFollowOn) {
        if (auto usid = m_host->followSnsUid(platform)) {
            m_host->requestAddFollow(platform, { *usid }, [platform](const CVSocialResponseEntity& response) {
                if (response.responseCode == CVSocialResponseEntity::kSuccess) {
                    ns::UserDefaults::standard().setObject(true, followDefaultsKey(platform));
                }
            });
        }
    }
    const bool synchronous = m_host->shouldShareSynchronous();
    // Copied before close(): from there on the method uses only locals, so it does not depend on
    // the screen's members once the host has closed it. In the synchronous case the screen stays
    // open while the share runs.
    std::shared_ptr<CVSShareScreenHost> host = m_host;
    std::weak_ptr<CVShareEditViewController> weak = std::static_pointer_cast<CVShareEditViewController>(sharedSelf());
    if (!synchronous)
        host->close();
    // The screen may be gone when the reply comes: the result holds only
    // the host and the platform.
    host->postShare(platform, std::move(content), [host, platform, weak](const CVSocialResponseEntity& reply) {
        // Stops the bar if the reply beats the three seconds in updateProgress; a later reply
        // finds the timer already gone.
        if (auto self = weak.lock(); self && self->m_progressTimer) {
            self->m_progressTimer->invalidate();
            self->m_progressTimer = nullptr;
        }
        // The reply is const, so the screen type is set on a copy, before the host gets it.
        CVSocialResponseEntity response = reply;
        response.viewControllerType = CVSShareScreenHost::kShareEditScreen;
        host->didFinishGetCVSocialData(response);
        if (response.responseCode == CVSocialResponseEntity::kSuccess) {
            // The toast and the bar notification wait until the fresh social data has been
            // requested and answered, so listeners update after that. The second reply's own
            // result is not looked at.
            host->requestSocialData([host](const CVSocialResponseEntity&) {
                host->showToast(CVSShareScreenHost::text("shareEdit_post_finish", "发送成功"));
                ns::NotificationCenter::defaultCenter().post(kUpdateSocialBarNotification);
            });
            return;
        }
        // Points into the local response, so it is valid to the end of this callback. It is set
        // only for a platform failure whose data has an entry for this platform; other failures
        // show the network message.
        const CVJsonValue* entry = nullptr;
        if (response.responseCode == CVSocialResponseEntity::kPlatformFailure && response.data
            && response.data->is_object() && response.data->contains(platform))
            entry = &(*response.data)[platform];
        if (!entry) {
            host->showToast(CVSShareScreenHost::text("shareEdit_error_network_fail_message", "网络不给力"));
            return;
        }
        // The code may come as a number or as a string: for "renren", both {"renren":{"st":5016}}
        // and {"renren":{"st":"5016"}} give 5016, the repeated-text toast. With "st" absent or of
        // another kind, status stays 0 and falls to the general failure message.
        long long status = 0;
        if (entry->is_object() && entry->contains("st")) {
            const CVJsonValue& st = (*entry)["st"];
            status = st.is_number_integer() ? st.get<long long>()
                : st.is_string()            ? ns::longLongValue(st.get<std::string>())
                                            : 0;
        }
        switch (status) {
        case 5007:
            host->showToast(CVSShareScreenHost::text("shareEdit_error_empty_content", "分享内容为空，分享失败"));
            break;
        case 5016: host->showToast(CVSShareScreenHost::text("shareEdit_error_text_repeated", "文字内容重复")); break;
        case 5027: {
            host->showToast(CVSShareScreenHost::text("shareEdit_error_auth_expired", "授权过期"));
            // The next share asks for a login again.
            CVSUserManager& users = CVSUserManager::shareInstance();
            // The dictionary is changed as a local copy and stored back through the setter;
            // erasing alone would not alter what the manager holds.
            CVSUserManager::AccountDictionary accounts = users.snsAccountDictionary();
            accounts.erase(platform);
            users.setSnsAccountDictionary(std::move(accounts));
            break;
        }
        case 505:
            host->showToast(
                CVSShareScreenHost::text("shareEdit_error_user_baned", "对不起，因为违反了用户协议您已被禁言"));
            break;
        case 99999: host->showToast(CVSShareScreenHost::text("shareEdit_error_no_auth", "没有授权")); break;
        default: host->showToast(CVSShareScreenHost::text("shareEdit_error_fail", "分享失败")); break;
        }
    });
}

void CVShareEditViewController::updateProgress(double interval)
{
    m_timerDuration += interval;
    if (m_timerDuration < 3.0) {
        // The bar follows the clock, not real transfer progress. Dividing by 3.3 keeps it below
        // full: 1.5 seconds show about 0.45 and 2.9 about 0.88. At three seconds the timer stops
        // and the bar waits at 0.99 for the reply.
        m_progressView->setProgress(m_timerDuration / 3.3);
        return;
    }
    if (m_progressTimer)
        m_progressTimer->invalidate();
    m_progressTimer = nullptr;
    if (m_host->shouldShareSynchronous())
        m_progressView->setProgress(0.99);
}

void CVShareEditViewController::addFollow()
{
    // Only flips the tag and the picture; the follow itself goes out with the share in
    // postSnsContent. A tag other than kFollowOn counts as off, so the tap turns it on.
    const bool on = m_followButton->tag() != kFollowOn;
    m_followButton->setTag(on ? kFollowOn : kFollowOff);
    m_followButton->setImage(ui::Image::named(on ? "CVSocialSDKResourcesNew.bundle/Buttons/CVS_follow_on"
                                                 : "CVSocialSDKResourcesNew.bundle/Buttons/CVS_follow_off"));
}

void CVShareEditViewController::showFriendList()
{
    m_friendListViewController = m_host->makeScreen(CVSShareScreenHost::kFriendScreen);
    if (!m_friendListViewController)
        return;
    // The picker gets this screen as its delegate before it is pushed. A screen of another type is
    // pushed all the same, just without a delegate.
    if (auto picker = std::dynamic_pointer_cast<CVSocialFriendViewController>(m_friendListViewController))
        picker->setCvsDelegate(std::static_pointer_cast<CVShareEditViewController>(sharedSelf()));
    if (auto navigation = navigationController())
        navigation->pushViewController(m_friendListViewController, true);
}

void CVShareEditViewController::changeAccount()
{
    // A tablet's keyboard leaves the account panel in view.
    if (isPad())
        return;
    // The account panel lies where the keyboard does, at the same height (see layoutForKeyboard).
    // Hiding the keyboard uncovers the panel, and showing it covers the panel again, so one button
    // switches between the two.
    if (m_textView->isFirstResponder())
        m_textView->resignFirstResponder();
    else
        m_textView->becomeFirstResponder();
}

void CVShareEditViewController::oauthToSns()
{
    m_host->setNextViewController(CVSShareScreenHost::kNoScreen);
    const std::string platform = platformName();
    std::weak_ptr<CVShareEditViewController> weak = std::static_pointer_cast<CVShareEditViewController>(sharedSelf());
    std::shared_ptr<CVSShareScreenHost> host = m_host;
    // The login road stands in for the caller's UI delegate while it runs.
    if (!m_host->socialUIDelegate().expired())
        m_socialUIDelegate = m_host->socialUIDelegate();
    // Two steps in a row: once the login answers, the saved UI delegate goes back to the host,
    // then the account is requested again. The cached friends are cleared even if this screen has
    // gone by then, as they belong to the user manager; only the refresh of the labels needs the
    // screen.
    m_host->runLoginHandler(platform, *this, [weak, host, platform](const CVSocialResponseEntity&) {
        if (auto self = weak.lock())
            host->setSocialUIDelegate(self->m_socialUIDelegate);
        host->requestSocialAccount([weak, platform](const CVSocialResponseEntity&) {
            // The friends of the old account are not the new one's.
            CVSUserManager& users = CVSUserManager::shareInstance();
            users.setFriendsDictionary({}, platform);
            users.setAtFriendsArray({}, platform);
            if (auto self = weak.lock())
                self->refreshUserInfo();
        });
    });
}

void CVShareEditViewController::selectImage()
{
    auto sheet =
        std::make_shared<ui::ActionSheet>("", std::static_pointer_cast<CVShareEditViewController>(sharedSelf()),
            CVSShareScreenHost::text("button_cancel", "取消"),
            CVSShareScreenHost::text("shareEdit_delete_picture", "删除图片"));
    // Tag 0 marks a plain picture; selectUrlResource uses 10 and above.
    sheet->setTag(0);
    sheet->show();
}

void CVShareEditViewController::selectUrlResource()
{
    const int type = m_urlResource ? m_urlResource->resourceType() : 0;
    std::string destructive;
    if (type == 1)
        destructive = CVSShareScreenHost::text("shareEdit_delete_picture", "删除图片");
    else if (type == 2)
        destructive = CVSShareScreenHost::text("shareEdit_delete_video", "删除视频");
    else if (type == 3)
        destructive = CVSShareScreenHost::text("shareEdit_delete_music", "删除音乐");
    auto sheet =
        std::make_shared<ui::ActionSheet>("", std::static_pointer_cast<CVShareEditViewController>(sharedSelf()),
            CVSShareScreenHost::text("button_cancel", "取消"), destructive);
    // Adding 10 keeps media apart from the plain picture's 0: a video, type 2, gets tag 12. A type
    // outside 1 to 3 leaves the delete title empty.
    sheet->setTag(type + 10);
    sheet->show();
}

void CVShareEditViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex)
{
    // Index 0 means delete only if the sheet has its destructive button there, so both are tested.
    // Once the preview is gone, a further tap changes nothing.
    if (buttonIndex != 0 || sheet.destructiveButtonIndex() != 0 || !m_shareImageButton)
        return;
    if (sheet.tag() >= 10)
        m_shareImageButton->setImage(ui::Image());
    m_shareImageButton->removeFromSuperview();
    // From here on the share counts as text only: checkAndAlert asks for real text again, and
    // postSnsContent attaches nothing.
    m_shareImageButton = nullptr;
    m_deleteImageButton->setHidden(true);
}

void CVShareEditViewController::addUserInfo()
{
    // Clearing first lets the panel be built again without stacking views. The loop runs over a
    // copy because removeFromSuperview changes the list of subviews.
    for (auto& subview : std::vector(m_changeAccountView->subviews()))
        subview->removeFromSuperview();
    const double width = view()->bounds().width();
    m_changeAccountBackgroundView->setBackgroundColor(ui::Color::fromRGB255(108, 108, 108));
    for (int tag : { 101, 102 }) {
        if (!m_changeAccountBackgroundView->viewWithTag(tag)) {
            // The halves leave a gap one point wide, where the darker background shows as a
            // dividing line: for a width of 320 the left one covers 0 to 160 and the right one
            // starts at 161. Looking them up by tag first means they are added just once.
            auto half = std::make_shared<ui::View>(ui::Rect { tag == 101 ? 0 : width / 2 + 1, 0, width / 2, 130 });
            half->setBackgroundColor(ui::Color::fromRGB255(140, 140, 140));
            half->setTag(tag);
            // The panel may still change size (a tablet's sheet).
            half->setAutoresizingMask(
                ui::View::FlexibleWidth | (tag == 101 ? ui::View::FlexibleRightMargin : ui::View::FlexibleLeftMargin));
            m_changeAccountBackgroundView->insertSubview(half, 0);
        }
    }
    auto frame = std::make_shared<ui::ImageView>(ui::Rect { 50, 0, 57, 57 });
    frame->setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_User-Avatar-Placeholder"));
    frame->layer().cornerRadius = 7;
    frame->setClipsToBounds(true);
    m_changeAccountView->addSubview(frame);
    m_profileImageView = std::make_shared<CVImageView>(
        ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_User-Avatar-Placeholder"));
    m_profileImageView->setFrame({ 0, 0, 57, 57 });
    m_profileImageView->layer().cornerRadius = 7;
    m_profileImageView->setClipsToBounds(true);
    frame->addSubview(m_profileImageView);

    auto styledLabel = [](ui::Rect frame, std::string text) {
        auto label = std::make_shared<ui::Label>(frame);
        label->setTextColor(ui::Color::white());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setFont(cg::Font::systemFont(14));
        label->setBackgroundColor(ui::Color::clear());
        label->setText(std::move(text));
        return label;
    };
    m_snsNameLabel = styledLabel({ 0, 0, 80, 30 }, "");
    // Centred under the avatar: the frame's centre is at 78.5, 28.5, so the label's is at 78.5,
    // 68.5. The change button's label is placed the same way.
    m_snsNameLabel->setCenter({ frame->center().x, frame->center().y + 40 });
    m_changeAccountView->addSubview(m_snsNameLabel);

    auto change = std::make_shared<ui::Button>(ui::Rect { 50 + 160, 0, 57, 57 });
    change->setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_share_change_to_account"));
    std::weak_ptr<CVShareEditViewController> weak = std::static_pointer_cast<CVShareEditViewController>(sharedSelf());
    // The button sits in this screen's own view, so its action holds the screen weakly to avoid a
    // cycle.
    change->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->oauthToSns();
        },
        ui::Control::TouchUpInside);
    m_changeAccountView->addSubview(change);
    auto changeLabel = styledLabel({ 0, 0, 60, 30 }, CVSShareScreenHost::text("shareEdit_change_account", "切换账号"));
    changeLabel->setCenter({ change->center().x, change->center().y + 40 });
    m_changeAccountView->addSubview(changeLabel);
    refreshUserInfo();

    const auto& accounts = CVSocialAccountManager::socialAccountDictionary();
    auto account = accounts.find(platformName());
    // What is already known was shown just above. The host is asked only if there is no account or
    // its name is empty, and the reply fills the panel in later.
    if (account == accounts.end() || !account->second || account->second->userName.empty()) {
        std::weak_ptr<CVShareEditViewController> later = weak;
        m_host->requestSocialAccount([later](const CVSocialResponseEntity&) {
            if (auto self = later.lock())
                self->refreshUserInfo();
        });
    }
}

void CVShareEditViewController::refreshUserInfo()
{
    const auto& accounts = CVSocialAccountManager::socialAccountDictionary();
    auto account = accounts.find(platformName());
    // Without an account the panel keeps what it shows. Likewise, an empty icon address leaves the
    // current picture in place.
    if (account == accounts.end() || !account->second)
        return;
    m_snsNameLabel->setText(account->second->userName);
    if (!account->second->iconURL.empty())
        m_profileImageView->setImageURL(net::URL::fromString(account->second->iconURL));
}

void CVShareEditViewController::observeKeyboard()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    // Removing first makes the method repeatable: viewDidLoad and viewDidAppear both call it, and
    // one registration remains.
    center.removeObserver(this, ui::Keyboard::kWillShowNotification);
    center.addObserver<CVShareEditViewController>(std::static_pointer_cast<CVShareEditViewController>(sharedSelf()),
        ui::Keyboard::kWillShowNotification, nullptr,
        [](CVShareEditViewController& self, const ns::Notification& notification) {
            self.keyboardWillShow(notification);
        });
}

void CVShareEditViewController::keyboardWillShow(const ns::Notification& notification)
{
    // A tablet's keyboard leaves the form sheet as it is.
    if (isPad())
        return;
    // The end frame is where the keyboard comes to rest, which is what the layout needs. If it is
    // missing, the last known height stays in use.
    std::optional<ui::Rect> end = ui::Keyboard::frame(notification.userInfo, ui::Keyboard::kFrameEndUserInfoKey);
    if (!end)
        return;
    m_keyboardHeight = keyboardDepth(*end);
    layoutForKeyboard();
}

void CVShareEditViewController::layoutForKeyboard()
{
    const ui::Rect box = view()->bounds();
    const double toolHeight = 44;
    // The tool bar sits right on top of the keyboard and the text view fills the rest. With a
    // height of 416 and a keyboard of 216, the text takes 0 to 156, the bar 156 to 200, and the
    // account panel the 216 below.
    m_toolBarView->setFrame({ 0, box.height() - m_keyboardHeight - toolHeight, box.width(), toolHeight });
    m_toolViewBackgroundImage->setFrame({ 0, 0, box.width(), toolHeight });
    ui::Rect count = m_countLabel->frame();
    m_countLabel->setFrame({ box.width() - 40, count.minY(), count.width(), count.height() });
    ui::Rect text = m_textView->frame();
    m_textView->setFrame({ text.minX(), 0, text.width(), box.height() - toolHeight - m_keyboardHeight });
    m_changeAccountBackgroundView->setFrame({ 0, box.height() - m_keyboardHeight, box.width(), m_keyboardHeight });
    // Leaves a margin of 15 above and below: a keyboard of 216 gives a panel of 186.
    const double panelHeight = m_keyboardHeight - 30;
    m_changeAccountView->setFrame({ (box.width() - m_changeAccountView->frame().width()) / 2, 15,
        m_changeAccountView->frame().width(), panelHeight });
    // The centres match the frames from addUserInfo: for a width of 320 they lie at 80 and 241,
    // which keeps the dividing gap after a rotation.
    if (auto left = m_changeAccountBackgroundView->viewWithTag(101))
        left->setCenter({ box.width() / 4, m_keyboardHeight / 2 });
    if (auto right = m_changeAccountBackgroundView->viewWithTag(102))
        right->setCenter({ box.width() * 3 / 4 + 1, m_keyboardHeight / 2 });
}
