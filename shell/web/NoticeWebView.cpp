/*
 * Loads the notice page afresh at each appearance, which it has to, because leaving replaces it
 * with an empty document.
 */
#include "shell/web/NoticeWebView.h"

#include "platform/web/WebView.h"

NoticeWebView::NoticeWebView()
    : WebPageScreen({ .layoutName = kLayoutName,
          .backAction = "backActio:",
          .back = Back::Dismiss,
          .loadTime = LoadTime::ViewWillAppear })
{
}

void NoticeWebView::viewWillDisappear(bool animated)
{
    WebPageScreen::viewWillDisappear(animated);
    if (webView())
        webView()->loadHTMLString("");
}
