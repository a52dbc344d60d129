/*
 * Runs the shared life of the web pages. The constructor ties the layout's outlets and back button
 * to the Setup, viewDidLoad configures the web view, and loadPage asks the subclass for its title
 * and address. Both are asked for again at each load, so a subclass may change them in between.
 */
#include "shell/web/WebPageScreen.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/web/WebView.h"

// The base class is initialised before m_setup, so layoutName is read before the move; the body
// must use m_setup, as setup is then moved from.
WebPageScreen::WebPageScreen(Setup setup)
    : AppViewController(setup.layoutName)
    , m_setup(std::move(setup))
{
    bindOutlet(m_setup.webViewOutlet, m_webView);
    if (!m_setup.titleOutlet.empty())
        bindOutlet(m_setup.titleOutlet, m_titleLabel);
    if (!m_setup.backAction.empty())
        bindAction(m_setup.backAction, [this] { backAction(); });
}

void WebPageScreen::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    if (m_webView && m_setup.scalesPageToFit)
        m_webView->setScalesPageToFit(true);
    if (m_webView)
        m_webView->setFailureMessage(kNetworkFailure);
    if (m_setup.loadTime == LoadTime::ViewDidLoad)
        loadPage();
}

void WebPageScreen::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    // A page loaded once is tried again after a failure: the server may
    // answer by now.
    if (m_setup.loadTime == LoadTime::ViewWillAppear || (m_webView && m_webView->loadFailed()))
        loadPage();
}

void WebPageScreen::loadPage()
{
    ns::requireMainThread();
    if (m_titleLabel)
        m_titleLabel->setText(pageTitle());
    // With an empty address the web view keeps what it shows, though the title has already been
    // updated.
    std::string url = pageUrl();
    if (m_webView && !url.empty())
        m_webView->loadRequest(url);
}

void WebPageScreen::backAction()
{
    ns::requireMainThread();
    if (m_setup.back == Back::Dismiss) {
        dismissViewController(true);
        return;
    }
    auto* navigation = navigationController();
    if (!navigation)
        return;
    if (m_setup.back == Back::PopToRoot)
        navigation->popToRootViewController(true);
    else
        navigation->popViewController(true);
}

std::string WebPageScreen::serverUrl(const char* roleKey, const std::string& path)
{
    std::string base = ns::Configuration::shared().string(roleKey);
    // With base "B", "?a=1" gives "B/?a=1" and "/p" gives "B/p"; the empty test guards front(),
    // which is undefined on an empty string.
    return base + (!path.empty() && path.front() == '?' ? "/" : "") + path;
}

std::string WebPageScreen::layoutByResolution(const char* tall, const char* other)
{
    return AFUtils::currentResolution() == 3 ? tall : other;
}
