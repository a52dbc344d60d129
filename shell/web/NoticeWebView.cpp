#include "shell/web/NoticeWebView.h"

#include "platform/uikit/WebView.h"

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
