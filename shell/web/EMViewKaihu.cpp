/*
 * Looks up title, path and back button in a table by the screen's page number, or uses the title
 * and address handed in for page 13. The number must be set before the view loads, since
 * viewDidLoad reads it to set up the back button. The screen is also the web view's delegate, and
 * the load callbacks start and stop the spinner.
 */
#include "shell/web/EMViewKaihu.h"

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"

namespace {

// The position in this table is the page number, so new pages must not be inserted in the middle.
// It has 13 entries, 0 to 12; a further one would take number 13, which the code handles as the
// page with its own address.
const EMViewKaihu::Page kPages[] = {
    { "喊单直播", "/varnpost/windex/333.html", true },
    { "两仪线", "/index.php?m=wap&a=lyx", true },
    { "模拟交易", "/index.php?m=wap&a=mnjy", true },
    { "交易策略", "/index.php?m=wap&a=jycl", false },
    { "交易内参", "/index.php?m=wap&a=listjync&typeid=17", true },
    { "金牌研报", "/index.php?m=wap&a=listjpyb&typeid=6", true },
    { "投资宝典", "/index.php?m=wap&a=tzbd", true },
    { "黄金分割", "/index.php?m=wap&a=hjfg", true },
    { "预约开户", "/index.php?m=wap&a=yykh", false },
    { "客户服务", "/index.php?m=wap&a=gywm", true },
    { "风险提示", "/index.php?m=wap&a=fxts", true },
    { "关于我们", "/index.php?m=wap&a=gywma", true },
    { "压力支撑", "/index.php?m=wap&a=ylzc", true },
};

}  // namespace

EMViewKaihu::EMViewKaihu()
    : WebPageScreen({ .layoutName = layoutByResolution("EMViewKaihu", "EMViewKaihu_iPhone"),
          .webViewOutlet = "webview",
          .titleOutlet = "itemLabel",
          .backAction = "backbutton:",
          .back = Back::PopToRoot })
{
    bindOutlet("backbutton", m_backButton);
}

const EMViewKaihu::Page* EMViewKaihu::page(int flag)
{
    // The sign is tested first, so the default flag of -1 gives null rather than reading before
    // the table.
    if (flag < 0 || flag >= static_cast<int>(std::size(kPages)))
        return nullptr;
    return &kPages[flag];
}

std::string EMViewKaihu::pageUrl() const
{
    if (m_flag == kPageWithAddress)
        return m_viewUrl;
    const Page* p = page(m_flag);
    // A number without an entry gives an empty address. Page 3, for example, gives the product
    // site's base with "/index.php?m=wap&a=jycl".
    return p ? serverUrl("productSite.baseUrl", p->path) : std::string();
}

std::string EMViewKaihu::pageTitle() const
{
    if (m_flag == kPageWithAddress)
        return m_viewTitle;
    const Page* p = page(m_flag);
    return p ? p->title : "";
}

void EMViewKaihu::viewDidLoad()
{
    auto root = view();
    // Made before the delegate is set and before the base class's viewDidLoad, because the load
    // callbacks use m_indicator without a null test.
    m_indicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    m_indicator->setCenter({ 160, 240 });
    m_indicator->setColor(cg::Color::black());
    m_indicator->setHidesWhenStopped(true);
    if (webView()) {
        // Set ahead of the base class's viewDidLoad, so that a load begun there already reports to
        // this screen.
        webView()->setDelegate(std::dynamic_pointer_cast<EMViewKaihu>(shared_from_this()));
        if (tabBarController()) {
            // The tab bar controller gives the screen the area above its bar
            // already: taking the bar's height off again left a grey band.
            ui::Rect frame = webView()->frame();
            webView()->setFrame(ui::Rect(0, frame.origin.y, 320, frame.size.height));
        }
    }
    if (m_backButton) {
        const Page* p = page(m_flag);
        // Hidden only where the table says so, on pages 3 and 8. Page 13 has no entry, so p is
        // null and its button stays visible.
        m_backButton->setHidden(p && !p->backButton);
    }
    WebPageScreen::viewDidLoad();
    // Added after the base class's set-up, so the spinner lies above the subviews present by then.
    root->addSubview(m_indicator);
    m_indicator->startAnimating();
}

void EMViewKaihu::webViewDidStartLoad(ui::WebView&) { m_indicator->startAnimating(); }

// A finished load and a failed one both have to stop the spinner, which then hides itself because
// of setHidesWhenStopped.
void EMViewKaihu::webViewDidFinishLoad(ui::WebView&) { m_indicator->stopAnimating(); }

// The web view shows the failure message in the spinner's place.
void EMViewKaihu::didFailLoad(ui::WebView&, const ns::Error&) { m_indicator->stopAnimating(); }
