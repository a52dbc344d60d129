/*
 * Turns a button's tag into a link server address and opens that address in a new page. The tag is
 * the only link between button and address, and an empty address stands for an unknown tag.
 */
#include "shell/web/BRMDownloadController.h"

#include "platform/uikit/Control.h"
#include "platform/uikit/NavigationController.h"
#include "shell/web/LoadWebviewController.h"

BRMDownloadController::BRMDownloadController()
    : AppViewController("BRMDownloadController")
{
    bindAction("downloadAction:", [this](ui::Control& sender) { downloadAction(sender.tag()); });
    bindAction("backBtn:", [this] {
        if (auto* navigation = navigationController())
            navigation->popViewController(true);
    });
}

// The link ids run against the tags: tag 10 gives linkid 50 and tag 11 gives linkid 49.
std::string BRMDownloadController::downloadUrl(int tag)
{
    if (tag == kFirstTag)
        return WebPageScreen::serverUrl("linkServer.baseUrl", "/?linkid=50");
    if (tag == kSecondTag)
        return WebPageScreen::serverUrl("linkServer.baseUrl", "/?linkid=49");
    return {};
}

void BRMDownloadController::downloadAction(int tag)
{
    std::string url = downloadUrl(tag);
    // Checked before the page is made, so an unknown tag or a screen outside a navigation
    // controller costs nothing.
    if (url.empty() || !navigationController())
        return;
    auto page = std::make_shared<LoadWebviewController>();
    // The page needs its address before it is opened.
    page->setUrlStr(url);
    open(page, "the download page");
}
