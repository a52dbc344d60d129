#pragma once
// The product site's pages shown in the app, one per page number ("flag"):
// live calls, indicators, simulated trading, strategy, reports and the
// service pages; page 13 shows any address with its own title (the home
// tab's advert strip). The strategy tab is page 3. A spinner turns while
// the page loads; a failed load shows the failure message instead. Inside
// the tab bar the web view stops 49 points short of the bottom, above the
// bar.

#include "platform/web/WebView.h"
#include "shell/web/WebPageScreen.h"

namespace ui {
class ActivityIndicatorView;
class Button;
}

class EMViewKaihu : public WebPageScreen, public ui::WebViewDelegate {
public:
    static constexpr int kPageWithAddress = 13;
    static constexpr int kStrategyPage = 3;

    EMViewKaihu();

    // Set before the screen loads.
    void setFlag(int flag) { m_flag = flag; }
    int flag() const { return m_flag; }
    void setViewTitle(std::string title) { m_viewTitle = std::move(title); }
    void setViewUrl(std::string url) { m_viewUrl = std::move(url); }

    void viewDidLoad() override;
    std::string pageUrl() const override;
    std::string pageTitle() const override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoad(ui::WebView&, const ns::Error&) override;

    // The title and product-site path of a page number; null for 13 and
    // for numbers outside 0 to 12.
    struct Page {
        const char* title;
        const char* path;
        bool backButton;
    };
    static const Page* page(int flag);

    const std::shared_ptr<ui::ActivityIndicatorView>& indicator() const { return m_indicator; }
    const std::shared_ptr<ui::Button>& backButton() const { return m_backButton; }

private:
    int m_flag { -1 };
    std::string m_viewTitle;
    std::string m_viewUrl;
    std::shared_ptr<ui::ActivityIndicatorView> m_indicator;
    std::shared_ptr<ui::Button> m_backButton;
};
