/*
 * Shows a page loaded once, through its own outlet, without turning on scaling to fit.
 */
#include "shell/web/LoadWebviewController.h"

LoadWebviewController::LoadWebviewController()
    : WebPageScreen({ .layoutName = "LoadWebviewController",
          .webViewOutlet = "loadWebviewDownload",
          .backAction = "backBtn:",
          .scalesPageToFit = false })
{
}
