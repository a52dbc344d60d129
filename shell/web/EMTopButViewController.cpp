/*
 * Shows a record's page and shortens its web view, before the base class's viewDidLoad runs,
 * unless the resolution class is 3; a height of 504 becomes 416.
 */
#include "shell/web/EMTopButViewController.h"

#include "AFLib/AFUtils.h"
#include "platform/web/WebView.h"

EMTopButViewController::EMTopButViewController()
    : RecordWebPage({ .layoutName = "EMTopButViewController_iPhone",
          .titleOutlet = "itemLabel",
          .backAction = "backButAction:" })
{
}

void EMTopButViewController::viewDidLoad()
{
    if (AFUtils::currentResolution() != 3 && webView()) {
        ui::Rect frame = webView()->frame();
        webView()->setFrame(ui::Rect(frame.origin, { frame.size.width, frame.size.height - 88 }));
    }
    RecordWebPage::viewDidLoad();
}
