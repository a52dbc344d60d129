#pragma once
// What the in-app web pages share: one web view from the layout, an
// optional title label, and a back button. A subclass names its layout, its
// outlets and its back action, says where its page lives and whether it
// loads once (when the view loads) or every time it comes to the front.
// A page that failed to load shows the app's failure message and loads
// again when it next comes to the front (or is tapped). Main thread only.

#include "shell/AppViewController.h"

#include <memory>
#include <string>

namespace ui {
class Label;
class WebView;
}

class WebPageScreen : public AppViewController {
public:
    enum class LoadTime { ViewDidLoad, ViewWillAppear };
    enum class Back { Pop, PopToRoot, Dismiss };

    struct Setup {
        std::string layoutName;
        std::string webViewOutlet { "webView" };
        std::string titleOutlet {};  // "" when the page shows no title
        std::string backAction {};   // "" when the page has no back action
        Back back { Back::Pop };
        LoadTime loadTime { LoadTime::ViewDidLoad };
        bool scalesPageToFit { true };
    };

    explicit WebPageScreen(Setup setup);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Loads pageUrl() into the web view (again).
    void loadPage();
    void backAction();

    // The address the page loads; "" loads nothing.
    virtual std::string pageUrl() const = 0;
    // The title the label shows.
    virtual std::string pageTitle() const { return {}; }

    const std::shared_ptr<ui::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }

    // "<base of the role><path>" where the role is a settings key holding a
    // base URL ("productSite.baseUrl"); a path that starts with "?" gets a
    // "/" in front.
    static std::string serverUrl(const char* roleKey, const std::string& path);
    // The layout name of a screen with two: the first at resolution class 3.
    static std::string layoutByResolution(const char* tall, const char* other);

private:
    Setup m_setup;
    std::shared_ptr<ui::WebView> m_webView;
    std::shared_ptr<ui::Label> m_titleLabel;
};
