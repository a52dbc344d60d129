#pragma once
// The web login of a share platform: the sharing service runs the
// platform's OAuth dialogue in a page and at the end sends it to the
// platform's callback path with the account in the query. The screen
// watches the page's navigations, takes the callback (only from the
// service's own origin), stores the account, follows the official account
// when the box is ticked, fetches the account list and then opens the next
// screen or closes. On a tablet the page fills the panel the sharing
// screens sit in (the navigation's superview), follows it when the device
// turns, and a wide login page is scrolled to its middle. Main thread only.

#include "platform/uikit/AlertView.h"
#include "platform/uikit/ViewController.h"
#include "platform/web/WebView.h"
#include "social/CVSOauthCallback.h"
#include "social/CVSShareScreenHost.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVMaskView;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class CVSOauthViewController : public ui::ViewController, public ui::WebViewDelegate, public ui::AlertViewDelegate {
public:
    static constexpr double kFollowBarHeight = 40;
    static constexpr double kNextScreenDelay = 0.7;
    // Where the "renren" login keeps its cookies (the site, its graph host
    // and that host's subdomains), cleared before its page loads.
    static constexpr std::array<std::string_view, 3> kRenrenCookieDomains { ".renren.com", "graph.renren.com",
        ".graph.renren.com" };
    // The Blipper mobile site: its pages are shown at once, as link clicks are.
    static constexpr std::string_view kBlipperMobileHost = "m.blipper.example";
    // The "tencent" login page, wider than a tablet's panel.
    static constexpr std::string_view kTencentLoginPagePrefix = "https://open.t.qq.com/cgi-bin/oauth2/authorize";

    explicit CVSOauthViewController(std::shared_ptr<CVSShareScreenHost> host);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;

    // Stores the account of a callback: only with both "uid" and
    // "access_key"; false otherwise, and nothing changes.
    bool saveOauthInfoObjects(const CVSOauthCallback::Pairs& pairs);

    // The back button: 5052 to the UI delegate.
    void closeDirectly();
    void addFollow();

    bool shouldStartLoad(ui::WebView&, const std::string& url, ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoad(ui::WebView&, const ns::Error& error) override;
    void alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) override;

    const std::shared_ptr<ui::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<CVMaskView>& maskView() const { return m_maskView; }
    const std::shared_ptr<ui::View>& followView() const { return m_followView; }
    bool isAddFollow() const { return m_isAddFollow; }
    bool haveOauth() const { return m_haveOauth; }

private:
    void loadPage();
    // The tablet's panel: the navigation's superview; none on a phone or
    // before the navigation is placed.
    ui::View* panel() const;
    // The page that wide over the view's height less the follow bar, the
    // bar under it.
    void layoutPage(double width);
    void styleNavigationBar();
    void setContentOffset();
    void clearRenrenCookies();
    void handleOauth();
    void handleFinishOauth();
    void showNextViewController(const CVSocialResponseEntity& response);
    void closeWithResponse(const CVSocialResponseEntity& response);
    void closeDirectly(const CVSocialResponseEntity& response);
    void showAlert(const std::string& message, bool closesScreen);
    std::string platformName() const { return m_host->currentSnsPlatformName(); }

    std::shared_ptr<CVSShareScreenHost> m_host;
    std::shared_ptr<ui::WebView> m_webView;
    std::shared_ptr<CVMaskView> m_maskView;
    std::shared_ptr<ui::View> m_followView;
    std::shared_ptr<ui::Button> m_addFollowCheckButton;
    std::shared_ptr<ui::Label> m_followLabel;
    bool m_haveOauth { false };
    // The box is ticked at first: the user sees it under the page and can
    // untick it before approving.
    bool m_isAddFollow { true };
    std::optional<std::string> m_followUsid;
};
