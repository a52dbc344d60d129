// The web login against the fake service's page: the callback enciphered
// and plain, the account stored and the next screen or the result, back
// (5052), an account the service did not approve (5051), a page that does
// not load, callbacks from elsewhere refused, and the cookies of the page
// (its session goes back with the approval; a "renren" login clears the
// platform's own). On a tablet: the page in the sharing panel, the wide
// login page centred, the layout again when the device turns.

#include "social/CVSOauthViewController.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationBar.h"
#include "social/CVMaskView.h"
#include "social/CVShareEditViewController.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialData.h"
#include "social/CVSocialHttpClient.h"
#include "social/CVUtils.h"
#include "tests/social/ShareScreenTest.h"
#include "tests/support/CleanNetStores.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

namespace uitest = ui::testing;
using Fake = fakes::FakeSharingServer;

TEST(CVSOauthCallbackTest, OnlyTheServiceOriginEndsALoginAndValuesAreDecoded)
{
    auto service = net::URL::fromString("https://share.example.cn/api/");
    struct Case {
        const char* url;
        bool callback;
    };
    for (const Case& c : { Case { "https://share.example.cn/blipper2/main?uid=1", true },
             Case { "https://SHARE.example.cn:443/blipper2/main", true },
             Case { "http://share.example.cn/blipper2/main?uid=1", false },
             Case { "https://share.example.cn:8443/blipper2/main?uid=1", false },
             Case { "https://evil.example/blipper2/main?uid=1", false },
             Case { "https://share.example.cn/blipper2/main/x", false },
             Case { "https://share.example.cn/tenc2/main", false } })
        EXPECT_EQ(CVSOauthCallback::isCallback(c.url, service, "/blipper2/main"), c.callback) << c.url;

    auto pairs = CVSOauthCallback::parseUrl("uid=u1&access_key=a%2Bb==&expires_in=60&&odd&=x&k=%zz&名=%E4%BD%A0");
    EXPECT_EQ(pairs,
        (CVSOauthCallback::Pairs {
            { "uid", "u1" }, { "access_key", "a+b==" }, { "expires_in", "60" }, { "名", "你" } }));
}

class CVSOauthViewControllerTest : public sharingtest::ShareScreenTest {
protected:
    void SetUp() override
    {
        ShareScreenTest::SetUp();
        record = shareRecord("oauth-1");
        uid = *CVSUserManager::shareInstance().uid();
        host->setNextViewController(CVSShareScreenHost::kNoScreen);
    }
    void TearDown() override
    {
        ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
        ShareScreenTest::TearDown();
        CVSocialConfigInternal::resetSharedInstance();
    }
    // Opens the screen and waits for the service's page.
    std::shared_ptr<CVSOauthViewController> open()
    {
        auto screen = std::make_shared<CVSOauthViewController>(host);
        show(screen);
        EXPECT_TRUE(testsupport::waitFor([&] {
            return !screen->webView()->isLoading() && screen->webView()->content().find("grant") != std::string::npos;
        }));
        return screen;
    }
    // What the page's button does: the form goes to the approval.
    void approve(CVSOauthViewController& screen)
    {
        std::smatch grant;
        const std::string page = screen.webView()->content();
        ASSERT_TRUE(std::regex_search(page, grant, std::regex("name=\"grant\" value=\"(g[0-9]+)\"")));
        screen.webView()->loadRequest(server->url("/share/auth/approve?grant=" + grant[1].str()));
    }
    std::shared_ptr<CVSocialAccountEntity> stored()
    {
        const auto& accounts = CVSocialAccountManager::socialAccountDictionary();
        auto found = accounts.find("blipper");
        return found == accounts.end() ? nullptr : found->second;
    }
    std::string alertMessage()
    {
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(uitest::topAlert());
        return alert ? alert->message() : std::string();
    }

    testsupport::CleanNetStores clean;
    std::unique_ptr<CVSocialData> record;
    std::string uid;
};

TEST_F(CVSOauthViewControllerTest, AnEncipheredCallbackStoresTheAccountAndClosesWithIt)
{
    auto screen = open();
    EXPECT_FALSE(screen->maskView()->isActivity());
    EXPECT_NE(screen->webView()->url().find("share/auth/"), std::string::npos);
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("share-oauth.png")));
    approve(*screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return !host->results.empty(); }));
    const CVSocialResponseEntity& result = host->results.front();
    EXPECT_EQ(result.responseCode, 200);
    EXPECT_EQ(result.viewControllerType, 7);
    ASSERT_TRUE(result.data && result.data->contains("blipper"));
    auto account = stored();
    ASSERT_TRUE(account);
    const std::string usid = (*result.data)["blipper"]["usid"].get<std::string>();
    EXPECT_EQ(account->usid, usid);
    EXPECT_TRUE(screen->haveOauth());
    EXPECT_EQ(Fake::oauthToken(usid), "Tk+" + usid + "==");
    EXPECT_TRUE(CVSocialAccountManager::isOauthAndTokenNotExpired("blipper"));
    ASSERT_TRUE(account->expirationDate);
    EXPECT_DOUBLE_EQ(*account->expirationDate, ns::Date::now().timeIntervalSince1970() + 7200);
}

// The page's session cookie goes back with the approval; without it the
// service refuses the approval and no account is made.
TEST_F(CVSOauthViewControllerTest, TheApprovalCarriesThePagesSessionCookie)
{
    auto screen = open();
    auto cookies = net::HTTPCookieStorage::sharedHTTPCookieStorage().cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, Fake::kSessionCookie);
    EXPECT_TRUE(cookies[0].hostOnly);
    testsupport::CleanNetStores::clear();
    approve(*screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->webView()->isLoading(); }));
    ASSERT_EQ(server->requests("/share/auth/approve").size(), 1u);
    EXPECT_EQ(server->requests("/share/auth/approve")[0].header("Cookie"), std::nullopt);
    EXPECT_NE(screen->webView()->content().find("no login session"), std::string::npos);
    EXPECT_FALSE(screen->haveOauth());
    EXPECT_FALSE(stored());
}

// Before its page loads, a "renren" login deletes the cookies of the
// platform's three domains and no others, and logs their names and
// domains without their values.
TEST_F(CVSOauthViewControllerTest, ARenrenLoginClearsExactlyThePlatformsCookieDomains)
{
    auto& storage = net::HTTPCookieStorage::sharedHTTPCookieStorage();
    const std::vector<std::string> kept { "renren.com", ".m.renren.com", "graph.renren.com.evil", ".quotes.example" };
    std::vector<std::string> domains = kept;
    for (std::string_view domain : CVSOauthViewController::kRenrenCookieDomains)
        domains.emplace_back(domain);
    for (const std::string& domain : domains) {
        net::HTTPCookie cookie;
        cookie.name = "t";
        cookie.value = "secret-" + domain;
        cookie.domain = domain;
        cookie.path = "/";
        cookie.hostOnly = domain.front() != '.';
        storage.setCookie(cookie);
    }
    CVUtils::setOpenLog(true);
    testing::internal::CaptureStdout();
    host->setCurrentSnsPlatformName("renren");
    auto screen = std::make_shared<CVSOauthViewController>(host);
    show(screen);
    const std::string log = testing::internal::GetCapturedStdout();
    CVUtils::setOpenLog(false);
    std::vector<std::string> left;
    for (const net::HTTPCookie& cookie : storage.cookies())
        if (cookie.name != Fake::kSessionCookie)  // the service's page may have come meanwhile
            left.push_back(cookie.domain);
    EXPECT_EQ(left, kept);
    EXPECT_NE(log.find("cookies is (t@renren.com, t@.m.renren.com"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-"), std::string::npos) << log;
}

TEST_F(CVSOauthViewControllerTest, APlainCallbackGoesOnToTheEditScreen)
{
    server->setOAuthMode(Fake::OAuthMode::Plain);
    host->setNextViewController(CVSShareScreenHost::kShareEditScreen);
    auto screen = open();
    approve(*screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->haveOauth(); }));
    ASSERT_TRUE(testsupport::waitFor([&] { return idle(); }));
    ns::RunLoop::main().advance(CVSOauthViewController::kNextScreenDelay + 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<CVShareEditViewController>(navigation->topViewController()));
    auto account = stored();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->accessToken, Fake::oauthToken(account->usid));
    EXPECT_TRUE(host->results.empty());
}

TEST_F(CVSOauthViewControllerTest, BackCancelsAndAnUnapprovedAccountFails)
{
    auto screen = open();
    screen->closeDirectly();
    ASSERT_EQ(host->results.size(), 1u);
    EXPECT_EQ(host->results[0].responseCode, 5052);
    EXPECT_EQ(host->results[0].message, "user cancel the operation");
    EXPECT_EQ(host->results[0].viewControllerType, 7);
    ns::RunLoop::main().advance(1);

    server->setOAuthMode(Fake::OAuthMode::NotApproved);
    auto second = open();
    approve(*second);
    ASSERT_TRUE(testsupport::waitFor([&] { return host->results.size() == 2; }));
    EXPECT_EQ(host->results[1].responseCode, 5051);
    EXPECT_EQ(host->results[1].message, "get user profile data failed!");
    EXPECT_EQ(alertMessage(), "由于没有在开放平台添加此账号作为测试账号或者没有通过审核等原因授权失败");
}

TEST_F(CVSOauthViewControllerTest, APageThatDoesNotLoadShowsTheNetworkAlertAndCloses)
{
    ns::Configuration::shared().set("sharing.baseUrl", "http://127.0.0.1:9/");
    auto screen = std::make_shared<CVSOauthViewController>(host);
    show(screen);
    ASSERT_TRUE(testsupport::waitFor([&] { return uitest::topAlert() != nullptr; }));
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(uitest::topAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "网络不给力");
    EXPECT_FALSE(screen->maskView()->isActivity());
    // Pushed over a screen of the app's own, nothing presented: the page
    // leaves by itself rather than stand blank.
    alert->clickButtonAtIndex(0);
    ns::RunLoop::main().advance(1);
    EXPECT_NE(navigation->topViewController(), screen);
    EXPECT_EQ(host->closes, 0);

    // In the sharing screens' presented navigation: they all close.
    auto modal = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    navigation->presentViewController(modal, false);
    auto presented = std::make_shared<CVSOauthViewController>(host);
    modal->pushViewController(presented, false);
    ns::RunLoop::main().advance(1);
    ASSERT_TRUE(testsupport::waitFor([&] { return uitest::topAlert() != nullptr; }));
    uitest::topAlert()->clickButtonAtIndex(0);
    EXPECT_EQ(host->closes, 1);
    EXPECT_EQ(modal->topViewController(), presented);
    ns::Configuration::shared().set("sharing.baseUrl", server->url("/"));
}

TEST_F(CVSOauthViewControllerTest, CallbacksFromElsewhereOrWithoutAnAccountPlantNothing)
{
    auto screen = open();
    auto base = CVSocialHttpClient::sharedClient()->baseURL();
    ASSERT_TRUE(base);
    const std::string origin = base->scheme() + "://" + base->host() + ":" + std::to_string(base->effectivePort());
    auto& web = *screen->webView();
    // Another host, another port: ordinary pages.
    EXPECT_TRUE(screen->shouldStartLoad(
        web, "http://evil.example/blipper2/main?uid=x&access_key=y", ui::WebViewNavigationType::LinkClicked));
    EXPECT_TRUE(
        screen->shouldStartLoad(web, base->scheme() + "://" + base->host() + ":1/blipper2/main?uid=x&access_key=y",
            ui::WebViewNavigationType::Other));
    // The right origin but no token: the account is not touched.
    EXPECT_TRUE(screen->shouldStartLoad(web, origin + "/blipper2/main?uid=x", ui::WebViewNavigationType::Other));
    EXPECT_TRUE(screen->shouldStartLoad(
        web, origin + "/blipper2/main?ud_get=bm90LWNpcGhlcg", ui::WebViewNavigationType::Other));
    EXPECT_FALSE(stored());
    EXPECT_FALSE(screen->haveOauth());

    // A failed "sms:" address opens nothing and leaves the screen.
    ns::Error sms = ns::Error::make(ns::Error::kURLDomain, -1002, "unsupported URL");
    sms.userInfo()[ns::Error::kFailingURLKey] = "sms:10086";
    screen->didFailLoad(web, sms);
    EXPECT_FALSE(uitest::topAlert());
    EXPECT_EQ(host->closes, 0);
    EXPECT_EQ(navigation->topViewController(), screen);
}

// The mask covers every navigation but a link click and the Blipper
// mobile site's pages; the indicator shows while a page loads, and goes
// when it failed or the screen went.
TEST_F(CVSOauthViewControllerTest, TheMaskAndTheIndicatorFollowThePage)
{
    auto screen = open();
    auto& app = ui::Application::shared();
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    struct Case {
        std::string url;
        ui::WebViewNavigationType type;
        bool masked;
    };
    const std::string mobile = "https://" + std::string(CVSOauthViewController::kBlipperMobileHost) + "/login";
    for (const Case& c : { Case { "https://pages.example/a", ui::WebViewNavigationType::Other, true },
             Case { "https://pages.example/a", ui::WebViewNavigationType::LinkClicked, false },
             Case { mobile, ui::WebViewNavigationType::FormSubmitted, false } }) {
        EXPECT_TRUE(screen->shouldStartLoad(*screen->webView(), c.url, c.type));
        EXPECT_EQ(screen->maskView()->isActivity(), c.masked) << c.url;
    }

    // A page held on its way, then refused.
    ui::WebView::FetchCompletion held;
    ui::WebView::setFetcher([&](const std::string&, ui::WebView::FetchCompletion completion) {
        held = std::move(completion);
        return ui::WebView::CancelFetch([] {});
    });
    screen->webView()->loadRequest("http://127.0.0.1:9/share/auth/");
    ns::RunLoop::main().advance(0.1);
    ui::WebView::setFetcher(nullptr);
    ASSERT_TRUE(held);
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    held(std::nullopt, ns::Error::make(ns::Error::kURLDomain, -1004, "could not connect"));
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    ASSERT_TRUE(uitest::topAlert());
    uitest::topAlert()->dismissWithClickedButtonIndex(0, false);
}

// A page that loads is logged without its query: a callback that lacks
// the user id loads as a page, with the token in its query.
TEST_F(CVSOauthViewControllerTest, ALoadedPageIsLoggedWithoutItsQuery)
{
    auto screen = open();
    auto base = CVSocialHttpClient::sharedClient()->baseURL();
    const std::string page =
        base->scheme() + "://" + base->host() + ":" + std::to_string(base->effectivePort()) + "/blipper2/main";
    CVUtils::setOpenLog(true);
    testing::internal::CaptureStdout();
    screen->webView()->loadRequest(page + "?access_key=secret-token");
    const bool loaded = testsupport::waitFor([&] { return !screen->webView()->isLoading(); });
    const std::string log = testing::internal::GetCapturedStdout();
    CVUtils::setOpenLog(false);
    ASSERT_TRUE(loaded);
    EXPECT_NE(log.find("oauth webViewDidFinishLoad urlString is " + page), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-token"), std::string::npos) << log;
}

// A phone: the settings' portrait only; when they allow the turn the page
// takes the turned view again; a page wider than the view stays put.
TEST_F(CVSOauthViewControllerTest, OnAPhoneATurnRefitsThePageAndNoPageIsScrolled)
{
    ns::Configuration::shared().set("device.machine", "iPad4,1");  // served the wide page
    auto screen = open();
    ns::Configuration::shared().set("device.machine", ns::Value());
    EXPECT_GT(screen->webView()->contentSize().width, screen->webView()->bounds().width());
    EXPECT_EQ(screen->webView()->contentOffset().x, 0);

    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
    CVSocialConfigInternal::shareInstance().socialInterfaceOrientations = 30;
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(screen->view()->bounds().width(), 480);
    EXPECT_EQ(screen->webView()->frame(), screen->view()->bounds());
}

// A tablet: the sharing screens in their form sheet over a 768 x 1024
// window; the service gives a tablet the platform's desktop page.
class CVSOauthTabletTest : public CVSOauthViewControllerTest {
protected:
    void SetUp() override
    {
        setTablet(true);
        CVSOauthViewControllerTest::SetUp();
        window->setFrame({ 0, 0, 768, 1024 });
        config().socialInterfaceOrientations = 30;
        config().navigationbarConfig = [this](ui::NavigationBar* bar, ui::Button* close, ui::Button* back,
                                           ui::Button* post, ui::ViewController* screen) {
            // The back button alone, or the screen whose title the bar shows.
            if (bar && !close && !post)
                barStyled.push_back(back ? "back" : screen->title());
        };
    }
    void TearDown() override
    {
        CVSOauthViewControllerTest::TearDown();
        setTablet(false);
        CVSocialControllerService::resetDefaultControllerService();
    }
    static void setTablet(bool tablet)
    {
        auto& settings = ns::Configuration::shared();
        settings.set("device.idiom", tablet ? ns::Value("pad") : ns::Value());
        settings.set("device.machine", tablet ? ns::Value("iPad4,1") : ns::Value());
        settings.set("device.screenWidth", tablet ? ns::Value(768) : ns::Value());
        settings.set("device.screenHeight", tablet ? ns::Value(1024) : ns::Value());
    }
    // The sheet the controller service wraps a first screen in, presented
    // over the app's screen.
    std::shared_ptr<ui::NavigationController> presentSheet(std::shared_ptr<ui::ViewController> first)
    {
        auto sheet = CVSocialControllerService::defaultControllerService()->makeNavigationControllerWithContorller(
            std::move(first));
        host->setNavigationController(sheet);
        navigation->presentViewController(sheet, false);
        return sheet;
    }
    static CVSocialConfigInternal& config() { return CVSocialConfigInternal::shareInstance(); }
    bool loaded(const CVSOauthViewController& screen)
    {
        return testsupport::waitFor([&] {
            return !screen.webView()->isLoading() && screen.webView()->content().find("grant") != std::string::npos;
        });
    }

    std::vector<std::string> barStyled;
};

TEST_F(CVSOauthTabletTest, AloneInTheSheetThePageFillsThePanelAndTheWideLoginPageIsCentred)
{
    auto screen = std::make_shared<CVSOauthViewController>(host);
    auto sheet = presentSheet(screen);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ViewController::ModalPresentationStyle::FormSheet);
    ui::View* panel = sheet->view()->superview();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->bounds(), (ui::Rect { 0, 0, 533, 590 }));
    EXPECT_EQ(panel->center(), (ui::Point { 384, 512 }));
    // Wider than the panel: the page's scroll bar is out of sight. Below
    // the bar: 44 points less.
    EXPECT_EQ(screen->webView()->frame(), (ui::Rect { 0, 0, 553, 546 }));
    EXPECT_EQ(screen->maskView()->frame(), panel->bounds());

    ASSERT_TRUE(loaded(*screen));
    const double overflow = screen->webView()->contentSize().width - 553;
    EXPECT_GT(overflow, 100);
    EXPECT_DOUBLE_EQ(screen->webView()->contentOffset().x, overflow / 2);
    EXPECT_EQ(screen->webView()->contentOffset().y, 0);
    ns::RunLoop::main().advance(1);
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("share-oauth-tablet.png")));

    // "tencent" centres only its own login page, the other platforms none.
    struct Case {
        const char* platform;
        std::string url;
        bool centred;
    };
    const std::string tencentLogin = std::string(CVSOauthViewController::kTencentLoginPagePrefix) + "?client_id=1";
    for (const Case& c : { Case { "tencent", tencentLogin, true }, Case { "tencent", server->url("/login"), false },
             Case { "renren", tencentLogin, false } }) {
        host->setCurrentSnsPlatformName(c.platform);
        screen->webView()->setContentOffset({ 0, 0 });
        screen->webView()->loadHTMLString("<div style=\"width: 900px\">登录</div>", c.url);
        ASSERT_TRUE(testsupport::waitFor([&] { return !screen->webView()->isLoading(); }));
        EXPECT_EQ(screen->webView()->contentOffset().x > 0, c.centred) << c.platform << " " << c.url;
    }
}

TEST_F(CVSOauthTabletTest, PushedInTheSheetThePageTakesThePanelAndFollowsATurn)
{
    host->follows["blipper"] = "official";
    auto first = std::make_shared<ui::ViewController>();
    auto sheet = presentSheet(first);
    auto screen = std::make_shared<CVSOauthViewController>(host);
    sheet->pushViewController(screen, false);
    ASSERT_TRUE(loaded(*screen));
    // The panel as the screen before left it; the follow bar under the
    // page, at the panel's foot.
    ui::View* panel = sheet->view()->superview();
    EXPECT_EQ(panel->bounds(), (ui::Rect { 0, 0, 540, 620 }));
    EXPECT_EQ(screen->webView()->frame(), (ui::Rect { 0, 0, 540, 536 }));
    EXPECT_EQ(screen->followView()->frame(), (ui::Rect { 0, 536, 540, 40 }));
    EXPECT_EQ(barStyled, (std::vector<std::string> { "back", "授权" }));

    // The settings allow no landscape: nothing turns.
    config().socialInterfaceOrientations = 2;
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(barStyled.size(), 2u);

    config().socialInterfaceOrientations = 30;
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeRight);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(panel->bounds(), (ui::Rect { 0, 0, 533, 590 }));
    EXPECT_EQ(panel->center(), (ui::Point { 512, 384 }));
    EXPECT_EQ(screen->webView()->frame(), (ui::Rect { 0, 0, 533, 506 }));
    EXPECT_EQ(screen->followView()->frame(), (ui::Rect { 0, 506, 533, 40 }));
    EXPECT_EQ(screen->maskView()->frame(), panel->bounds());
    EXPECT_EQ(barStyled, (std::vector<std::string> { "back", "授权", "授权" }));
}

}  // namespace
