/*
 * Shows a platform's login page in a web view and completes the login. The page is loaded once a
 * user id has been asked for, and shouldStartLoad watches the navigations for the service's
 * callback. The callback's account is stored first, then handleOauth sends the optional follow
 * request and asks the service for the account list, whose reply leads to the next screen or to
 * closing. Replies arrive later, so their handlers hold the controller weakly and do nothing once
 * it is gone.
 */
#include "social/CVSOauthViewController.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "social/CVMaskView.h"
#include "social/CVSUserManager.h"
#include "social/CVShareEditViewController.h"
#include "social/CVSocialHttpClient.h"
#include "social/CVSocialJobFactory.h"
#include "social/CVSocialUIHelper.h"
#include "social/CVUtils.h"

#include <algorithm>

namespace {

ui::Image checkImage(bool on)
{
    return ui::Image::named(on ? "CVSocialSDKResourcesNew.bundle/Buttons/CVS_add_friend_on"
                               : "CVSocialSDKResourcesNew.bundle/Buttons/CVS_add_friend_off");
}

bool isTablet() { return ui::Device::current().userInterfaceIdiom() == ui::Device::Idiom::Pad; }

// Shaped like the answer to a finished login, with the data keyed by platform, but with an empty
// text where the account would be.
CVSocialResponseEntity cancelResponse(const std::string& platform)
{
    CVSocialResponseEntity response;
    response.responseCode = CVSocialResponseEntity::kCancelled;
    response.message = "user cancel the operation";
    response.data = CVJsonValue::object();
    (*response.data)[platform] = "";
    response.viewControllerType = CVSShareScreenHost::kOauthScreen;
    return response;
}

}  // namespace

CVSOauthViewController::CVSOauthViewController(std::shared_ptr<CVSShareScreenHost> host)
    : ui::ViewController("CVSOauthViewController")
    , m_host(std::move(host))
{
    bindOutlet("webView", m_webView);
    bindOutlet("followView", m_followView);
    bindOutlet("addFollowCheckButton", m_addFollowCheckButton);
    bindOutlet("followLabel", m_followLabel);
    bindAction("addFollow", [this] { addFollow(); });
}

void CVSOauthViewController::viewDidLoad()
{
    const int theme = m_host->socialTheme();
    auto navigation = navigationController();
    // Outside a navigation, or as its first screen, there is nothing to go back to, so the screen
    // gets a close button; otherwise it gets a back button that pops it.
    if (!navigation || navigation->viewControllers().empty() || navigation->viewControllers().front().get() == this) {
        m_host->addCloseButton(*this);
    } else {
        // Weak, because the controller's own bar button keeps this handler: a strong pointer would
        // make the controller keep itself alive.
        std::weak_ptr<CVSOauthViewController> weak = std::static_pointer_cast<CVSOauthViewController>(sharedSelf());
        setLeftBarButtonItem(
            CVSocialUIHelper::backBarButtonItem(CVSShareScreenHost::text("button_back", "返回"), theme, this, [weak] {
                if (auto self = weak.lock())
                    self->closeDirectly();
            }));
        m_host->runNavigationBarConfig(*this, navigation->navigationBar()->leftButton().get());
    }
    setTitle(CVSShareScreenHost::text("oauth_title", "授权"));
    // Set before layoutPage, which leaves room for the follow bar only when there is an account to
    // follow.
    if (platformName() == "blipper" || platformName() == "tencent")
        m_followUsid = m_host->followSnsUid(platformName());

    layoutPage(view()->bounds().width());
    m_webView->setDelegate(std::static_pointer_cast<CVSOauthViewController>(sharedSelf()));
    m_followView->setHidden(!m_followUsid);
    if (m_followUsid) {
        m_addFollowCheckButton->setImage(checkImage(true));
        m_followLabel->setText(CVSShareScreenHost::text("oauth_follow", "关注官方微博"));
    }
    styleNavigationBar();

    // Takes the frame that layoutPage has just given the web view, so it has to come after it. The
    // white cover hides the page while it loads.
    m_maskView = CVMaskView::initWithFrame(m_webView->frame());
    m_maskView->setBackgroundColor(ui::Color::white());
    view()->addSubview(m_maskView);
    m_maskView->setIsActivity(true);

    // The login waits for this request when there is no usable user id. Its response is not looked
    // at: the page is loaded after a failure too.
    if (!CVSUserManager::isUidAvailable(CVSUserManager::shareInstance().uid())) {
        std::weak_ptr<CVSOauthViewController> weak = std::static_pointer_cast<CVSOauthViewController>(sharedSelf());
        m_host->requestSocialData([weak](const CVSocialResponseEntity&) {
            if (auto self = weak.lock())
                self->loadPage();
        });
    } else {
        loadPage();
    }
    if (platformName() == "renren")
        clearRenrenCookies();
}

ui::View* CVSOauthViewController::panel() const { return CVSocialUIHelper::tabletPanel(*this); }

void CVSOauthViewController::layoutPage(double width)
{
    const ui::Rect box = view()->bounds();
    // With nothing to follow, the web view takes the full height and the hidden follow bar lies
    // just below it. `width` is for the web view alone, because the tablet layout makes the page
    // wider than the panel while the follow bar keeps the view's width.
    const double followHeight = m_followUsid ? kFollowBarHeight : 0;
    m_webView->setFrame({ 0, 0, width, box.height() - followHeight });
    m_followView->setFrame({ 0, m_webView->frame().maxY(), box.width(), kFollowBarHeight });
}

void CVSOauthViewController::styleNavigationBar()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    CVSocialUIHelper::customNavBar(*navigation->navigationBar(), m_host->socialTheme());
    CVSocialUIHelper::customNavigationItem(*navigation->navigationBar()->titleLabel());
    // Runs after the default styling, so what the app's configuration sets is what stays.
    m_host->runNavigationBarConfig(*this, nullptr);
}

void CVSOauthViewController::clearRenrenCookies()
{
    net::HTTPCookieStorage& storage = net::HTTPCookieStorage::sharedHTTPCookieStorage();
    // A copy of the list, so deleting from the storage below does not disturb the loop.
    const std::vector<net::HTTPCookie> cookies = storage.cookies();
    // Cookie values are sessions: the log names each cookie and its domain only.
    std::vector<std::string> names;
    for (const net::HTTPCookie& cookie : cookies)
        names.push_back(cookie.name + "@" + cookie.domain);
    CVUtils::outLog("cookies is %@", "(" + ns::join(names, ", ") + ")");
    // A login left in the platform's own cookies would skip the page.
    for (const net::HTTPCookie& cookie : cookies) {
        // The domain must equal an entry of the list exactly; cookies of other sites, including
        // the other platforms, are kept.
        if (std::find(kRenrenCookieDomains.begin(), kRenrenCookieDomains.end(), cookie.domain)
            != kRenrenCookieDomains.end())
            storage.deleteCookie(cookie);
    }
}

void CVSOauthViewController::loadPage()
{
    // The job is made only for its path and is not queued or sent: the web view itself loads the
    // base URL with that path appended. Action 9 is the login, and displayName tells the service
    // which platform it is for.
    CVSocialJobParameters parameters;
    parameters.displayName = platformName();
    auto job = CVSocialJobFactory::createSocialJob(9, std::move(parameters));
    auto client = CVSocialHttpClient::sharedClient();
    // Without a job or a base URL there is no address to load. The mask stops, and the alert leads
    // out of the screen when it is dismissed.
    if (!job || !client->baseURL()) {
        m_maskView->setIsActivity(false);
        showAlert(CVSShareScreenHost::text("network_fail_message", "网络不给力"), true);
        return;
    }
    m_webView->loadRequest(CVSocialJob::encryPathString(client->baseURL()->absoluteString() + job->pathString));
}

void CVSOauthViewController::viewWillAppear(bool)
{
    // Without a tablet panel the layout made in viewDidLoad stands.
    ui::View* tabletPanel = panel();
    if (!tabletPanel)
        return;
    // Laid out again now that the view has its place in the panel (it is
    // placed after it loads). The page takes the height of the view, below
    // the bar: the panel's would put its foot and the follow bar out of
    // the panel.
    if (navigationController()->viewControllers().size() != 1) {
        layoutPage(tabletPanel->bounds().width());
        return;
    }
    // Alone in its navigation: nothing before it sized the panel. The page
    // is wider than the panel so that its scroll bar stays out of sight.
    tabletPanel->setBounds(m_host->boundsForiPad());
    layoutPage(tabletPanel->bounds().width() + 20);
    m_maskView->setFrame(tabletPanel->bounds());
}

bool CVSOauthViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const
{
    return m_host->shouldAutorotateToInterfaceOrientation(int(orientation));
}

void CVSOauthViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation, double)
{
    // Only the tablet panel is sized before the turn, from the bounds the host gives. On other
    // devices the page waits for didRotateFromInterfaceOrientation, when the view has its new
    // bounds.
    if (ui::View* tabletPanel = panel()) {
        tabletPanel->setBounds(m_host->boundsForiPad());
        layoutPage(tabletPanel->bounds().width());
        m_maskView->setFrame(tabletPanel->bounds());
    }
    styleNavigationBar();
}

void CVSOauthViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation)
{
    // The page keeps its height when the view turns: it takes the turned
    // view again, the follow bar under it.
    if (!isTablet())
        layoutPage(view()->bounds().width());
}

void CVSOauthViewController::viewDidAppear(bool)
{
    // Back on a finished login: it has nothing more to show.
    if (m_haveOauth)
        m_host->close();
}

void CVSOauthViewController::viewWillDisappear(bool)
{
    if (auto navigation = navigationController())
        CVSocialUIHelper::setNavigationBarTranslucent(*navigation->navigationBar());
}

void CVSOauthViewController::viewDidDisappear(bool)
{
    // The indicator belongs to the whole app. A page still loading when the screen goes away would
    // otherwise leave it spinning.
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
}

void CVSOauthViewController::addFollow()
{
    // Only notes the choice; the follow request is sent in handleOauth, after the login has
    // succeeded.
    m_isAddFollow = !m_isAddFollow;
    m_addFollowCheckButton->setImage(checkImage(m_isAddFollow));
}

bool CVSOauthViewController::shouldStartLoad(ui::WebView&, const std::string& url, ui::WebViewNavigationType type)
{
    // The mask goes up for each navigation and comes down when the page finishes or fails. For a
    // clicked link and for pages of kBlipperMobileHost it is taken down again at once, at the end
    // of this method.
    m_maskView->setIsActivity(true);
    auto row = m_host->platform(platformName());
    // An unknown platform gives an empty path, which isCallback turns down, so the page is loaded
    // like any other.
    const std::string callbackPath = row ? row->oauthCallBackPath : std::string();
    if (CVSOauthCallback::isCallback(url, CVSocialHttpClient::sharedClient()->baseURL(), callbackPath)) {
        auto parsed = net::URL::fromString(url);
        // `parsed` is known to hold a URL here, as isCallback has parsed the same text.
        auto pairs = CVSOauthCallback::readQuery(parsed->query().value_or(""));
        ui::Application::shared().setNetworkActivityIndicatorVisible(false);
        if (pairs && saveOauthInfoObjects(*pairs)) {
            handleOauth();
            // The callback is not loaded as a page: its account has already been taken from the
            // query.
            return false;
        }
        // Here the callback is loaded as an ordinary page, and the login stays open with the
        // stored accounts unchanged.
        CVUtils::outLog("oauth callback without an account");
        return true;
    }
    auto parsed = net::URL::fromString(url);
    if (type == ui::WebViewNavigationType::LinkClicked || (parsed && parsed->host() == kBlipperMobileHost))
        m_maskView->setIsActivity(false);
    return true;
}

bool CVSOauthViewController::saveOauthInfoObjects(const CVSOauthCallback::Pairs& pairs)
{
    auto uid = pairs.find("uid");
    auto accessKey = pairs.find("access_key");
    // A callback without both would overwrite a working account with less.
    if (uid == pairs.end() || accessKey == pairs.end() || uid->second.empty() || accessKey->second.empty())
        return false;
    CVSUserManager& users = CVSUserManager::shareInstance();
    // The dictionary is a copy, but its records are shared pointers to the stored ones. An
    // existing record is therefore copied before it is changed; otherwise the stored account would
    // change before the new set is handed over below.
    CVSUserManager::AccountDictionary accounts = users.snsAccountDictionary();
    // A reference into the map: assigning to it puts the new record in `accounts`, and a platform
    // not seen before gets an empty entry first.
    auto& account = accounts[platformName()];
    if (!account)
        account = CVSocialAccountEntity::initWithPlatformName(platformName());
    else
        account = std::make_shared<CVSocialAccountEntity>(*account);
    account->accessToken = accessKey->second;
    account->usid = uid->second;
    // "expires_in" counts seconds from now: "3600" gives the time one hour ahead, kept as seconds
    // since 1970. Without it the earlier date is cleared, since it belonged to the token just
    // replaced.
    if (auto expires = pairs.find("expires_in"); expires != pairs.end())
        account->expirationDate =
            ns::Date::now().addingTimeInterval(double(ns::longLongValue(expires->second))).timeIntervalSince1970();
    else
        account->expirationDate.reset();
    CVUtils::outLog("new snsAccount expiration is %@",
        account->expirationDate ? ns::format("%.0f", *account->expirationDate) : std::string("none"));
    users.setSnsAccountDictionary(std::move(accounts));
    // The stored friends were fetched for the account held before, which may be another one. Both
    // lists are emptied, so that the new account does not offer them.
    if (!users.friendsDictionaryWithSnsName(platformName()).empty()) {
        users.setFriendsDictionary({}, platformName());
        users.setAtFriendsArray({}, platformName());
    }
    return true;
}

void CVSOauthViewController::handleOauth()
{
    // Read by viewDidAppear: when the user comes back here from the next screen, the sharing
    // screens close instead of showing the spent login page.
    m_haveOauth = true;
    if (m_followUsid && m_isAddFollow) {
        const std::string platform = platformName();
        // The login does not wait for this answer. The handler captures the platform name and not
        // the controller, so it still works after the screen has closed; a failed follow leaves
        // the setting unwritten.
        m_host->requestAddFollow(platform, { *m_followUsid }, [platform](const CVSocialResponseEntity& response) {
            if (response.responseCode == CVSocialResponseEntity::kSuccess)
                ns::UserDefaults::standard().setObject(true, CVShareEditViewController::followDefaultsKey(platform));
        });
    }
    handleFinishOauth();
}

void CVSOauthViewController::handleFinishOauth()
{
    std::weak_ptr<CVSOauthViewController> weak = std::static_pointer_cast<CVSOauthViewController>(sharedSelf());
    const std::string platform = platformName();
    // The callback only brought the token. The login counts as complete when the service's account
    // list names this platform as well.
    m_host->requestSocialAccount([weak, platform](const CVSocialResponseEntity& reply) {
        auto self = weak.lock();
        // A cancelled request changes nothing, and the screen stays as it is.
        if (!self || reply.responseCode == CVSocialResponseEntity::kCancelled)
            return;
        // The new token remains stored, but no response is passed on from here; dismissing the
        // alert closes the screen.
        if (reply.responseCode != CVSocialResponseEntity::kSuccess) {
            self->showAlert(CVSShareScreenHost::text("oauth_error_message", "服务器繁忙，授权失败，请稍后再试"), true);
            return;
        }
        CVSocialResponseEntity response = reply;
        // The reply answers the account request. Listeners are waiting for the login, so it is
        // passed on under the login's action number.
        response.responseType = 9;
        const CVJsonValue* account = nullptr;
        // Each level is checked before it is indexed, because indexing a constant JSON object with
        // a missing key is undefined.
        if (reply.data && reply.data->is_object() && reply.data->contains("accounts")
            && (*reply.data)["accounts"].is_object() && (*reply.data)["accounts"].contains(platform))
            account = &(*reply.data)["accounts"][platform];
        if (account) {
            // Cut down to this platform's entry, so listeners get the account of this login and
            // not the whole list.
            response.data = CVJsonValue::object();
            (*response.data)[platform] = *account;
        } else {
            // The request succeeded but the list does not name the platform, so the success code
            // has to be replaced. The alert is told not to close the screen, because the code
            // below does that in either branch.
            response.responseCode = CVSocialResponseEntity::kHandOverFailure;
            response.message = "get user profile data failed!";
            self->showAlert(CVSShareScreenHost::text("oauth_error_not_approved",
                                "由于没有在开放平台添加此账号作为测试账号或者没有通过审核等原因授权失败"),
                false);
        }
        if (self->m_host->nextViewController() != CVSShareScreenHost::kNoScreen) {
            // The response is captured by value, as `reply` may be gone when the delay ends, and
            // the controller is looked up again for the same reason.
            ns::performAfterDelay(kNextScreenDelay, [weak, response] {
                if (auto self = weak.lock())
                    self->showNextViewController(response);
            });
        } else {
            response.viewControllerType = CVSShareScreenHost::kOauthScreen;
            self->closeWithResponse(response);
        }
    });
}

void CVSOauthViewController::showNextViewController(const CVSocialResponseEntity& response)
{
    const int next = m_host->nextViewController();
    auto navigation = navigationController();
    // The next screen needs a success, a navigation to push onto and a screen the host can make;
    // when one of them is missing, the sharing screens close. The host is asked for the next
    // screen again because it may have changed during the delay.
    if (next != CVSShareScreenHost::kNoScreen && response.responseCode == CVSocialResponseEntity::kSuccess
        && navigation) {
        if (auto screen = m_host->makeScreen(next)) {
            navigation->pushViewController(screen, true);
            return;
        }
    }
    m_host->close();
}

void CVSOauthViewController::closeWithResponse(const CVSocialResponseEntity& response)
{
    // The host may close the login in its own way. When it reports true, nothing more is done here
    // and the response is not passed on by this method.
    if (m_host->closeOauthWebViewController())
        return;
    closeDirectly(response);
}

void CVSOauthViewController::closeDirectly(const CVSocialResponseEntity& response)
{
    auto navigation = navigationController();
    // With fewer than two screens there is none to return to, so the host closes and passes the
    // response on. Otherwise only this screen is popped and the host is told separately.
    if (!navigation || navigation->viewControllers().size() < 2) {
        m_host->closeWithResponse(response);
        return;
    }
    // The navigation may hold the last owning pointer to this controller. Without this one, the
    // pop could destroy it before m_host is used in the next line.
    auto keep = sharedSelf();
    navigation->popViewController(true);
    m_host->didFinishGetCVSocialData(response);
}

// The back button's way out. It has the same two cases as the overload with a response, but
// reports a cancelled login.
void CVSOauthViewController::closeDirectly()
{
    auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2) {
        m_host->closeWithCancelResponse();
        return;
    }
    auto keep = sharedSelf();
    navigation->popViewController(true);
    m_host->didFinishGetCVSocialData(cancelResponse(platformName()));
}

void CVSOauthViewController::webViewDidStartLoad(ui::WebView&)
{
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
}

void CVSOauthViewController::webViewDidFinishLoad(ui::WebView& webView)
{
    // Without the query: a callback that is loaded as a page carries the
    // account's token there.
    const std::string& url = webView.url();
    // The text is cut at the first "?" or "#"; when there is neither, the search gives npos and
    // the URL is logged whole.
    CVUtils::outLog("oauth webViewDidFinishLoad urlString is %@", url.substr(0, url.find_first_of("?#")));
    if (m_maskView->isActivity())
        m_maskView->setIsActivity(false);
    setContentOffset();
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
}

void CVSOauthViewController::setContentOffset()
{
    if (!isTablet())
        return;
    const std::string platform = platformName();
    // For "blipper" each page is centred, for "tencent" only those whose address starts with the
    // login page prefix.
    if (platform != "blipper" && !(platform == "tencent" && m_webView->url().starts_with(kTencentLoginPagePrefix)))
        return;
    // The platforms' login pages are made for a desktop: their middle is
    // where the form is. A page no wider than the view stays where it is.
    const double overflow = m_webView->contentSize().width - m_webView->bounds().width();
    // A page 980 wide in a view 540 wide overflows by 440 and is scrolled to 220; the vertical
    // position is kept.
    if (overflow > 0)
        m_webView->setContentOffset({ overflow / 2, m_webView->contentOffset().y }, true);
}

void CVSOauthViewController::didFailLoad(ui::WebView&, const ns::Error& error)
{
    const ns::Value& info = error.userInfo();
    std::string failing;
    // The error may carry no URL. `failing` then stays empty, and the text tests below do not
    // match.
    if (info.is_object() && info.contains(ns::Error::kFailingURLKey) && info[ns::Error::kFailingURLKey].is_string())
        failing = info[ns::Error::kFailingURLKey].get<std::string>();
    // Done before the early returns, so that a failure passed over in silence does not leave the
    // page covered.
    m_maskView->setIsActivity(false);
    // A page that failed is not loading any more.
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    // Lowercased first, so the word matches in any mix of cases.
    if (ns::contains(ns::lowercase(failing), "mutelogout"))
        return;
    // A page cannot make the app leave the login or send a message: an
    // "sms:" address that failed to load stays failed.
    if (ns::contains(failing, "sms:"))
        return;
    // An error code means something only within its domain, so both are compared.
    const bool interrupted =
        error.domain() == ui::WebView::kWebKitErrorDomain && error.code() == ui::WebView::kFrameLoadInterrupted;
    if (interrupted) {
        // Puts back the mask that was taken down above; it stays until a later load event removes
        // it.
        if (platformName() == "tencent")
            m_maskView->setIsActivity(true);
        return;
    }
    // Passed over without a log line or an alert, whatever the error's domain is.
    if (error.code() == -999)
        return;
    CVUtils::outLog("didFailLoadWithError !!! error is %@", error.localizedDescription());
    showAlert(CVSShareScreenHost::text("network_fail_message", "网络不给力"), true);
}

void CVSOauthViewController::showAlert(const std::string& message, bool closesScreen)
{
    // The title follows from the message text. A caller that wants the network title must pass
    // exactly this localized string, and any other message is headed as a failed login.
    const bool network = message == CVSShareScreenHost::text("network_fail_message", "网络不给力");
    std::string title = network ? CVSShareScreenHost::text("network_fail_title", "温馨提示")
                                : CVSShareScreenHost::text("oauth_error_title", "授权失败");
    std::weak_ptr<ui::AlertViewDelegate> delegate;
    // An alert without a delegate is simply dismissed. With it, the button reaches
    // alertViewClickedButtonAtIndex, which leaves the screen.
    if (closesScreen)
        delegate = std::static_pointer_cast<CVSOauthViewController>(sharedSelf());
    auto alert = std::make_shared<ui::AlertView>(title, message, delegate, CVSShareScreenHost::text("button_ok", "好"));
    alert->show();
}

void CVSOauthViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int)
{
    // Pushed onto a navigation that no one presented (a screen of the app's
    // own): closing the sharing screens dismisses nothing and would leave
    // this failed page standing with no way out, so it leaves by itself.
    auto navigation = navigationController();
    // The pop removes whatever is on top, so it is done only while that is this screen; otherwise
    // it would take away one pushed later.
    if (navigation && !navigation->presentingViewController() && navigation->viewControllers().size() > 1
        && navigation->topViewController().get() == this) {
        auto keep = sharedSelf();
        navigation->popViewController(true);
        return;
    }
    m_host->close();
}
