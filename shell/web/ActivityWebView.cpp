/*
 * Sets up the activity page's layout names and, for one resolution class, a fixed web view frame.
 */
#include "shell/web/ActivityWebView.h"

#include "AFLib/AFUtils.h"
#include "platform/web/WebView.h"

ActivityWebView::ActivityWebView()
    : WebPageScreen({ .layoutName = "ActivityWebView",
          .webViewOutlet = "activityWeb",
          .titleOutlet = "titleName",
          .backAction = "backToPrevious:",
          .scalesPageToFit = false })
{
}

void ActivityWebView::viewDidLoad()
{
    // The frame is set before the base class's viewDidLoad, which thus finds the final size. It
    // starts at 64 and ends at 64 + 504 = 568.
    if (AFUtils::currentResolution() == 3 && webView())
        webView()->setFrame(ui::Rect(0, 64, 320, 504));
    WebPageScreen::viewDidLoad();
}
