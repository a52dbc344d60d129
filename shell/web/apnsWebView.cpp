/*
 * Shows a page loaded once whose back button pops to the navigation root.
 */
#include "shell/web/apnsWebView.h"

apnsWebView::apnsWebView()
    : WebPageScreen({ .layoutName = kLayoutName,
          .titleOutlet = "titleLabel",
          .backAction = "backToPreviousPage:",
          .back = Back::PopToRoot,
          .scalesPageToFit = false })
{
}
