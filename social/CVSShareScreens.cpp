/*
 * Fills the view-controller factory with one maker for each share screen and one for the icon
 * sheet. A maker does nothing until the factory runs it; it then wraps the controller service it
 * is given in a new CVSControllerServiceHost and builds the screen over that host. Each screen
 * made here therefore has a host of its own, while the service behind it may be shared.
 */
#include "social/CVSShareScreens.h"

#include "social/CVSControllerServiceHost.h"
#include "social/CVSOauthViewController.h"
#include "social/CVSShareListController.h"
#include "social/CVShareEditViewController.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialFriendViewController.h"
#include "social/CVSocialIconActionSheet.h"

namespace {

template <typename Screen>
CVSViewControllerFactory::ScreenMaker screenOf()
{
    return [](std::shared_ptr<CVSocialControllerService> service) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<Screen>(std::make_shared<CVSControllerServiceHost>(std::move(service)));
    };
}

}  // namespace

void registerShareScreens()
{
    CVSViewControllerFactory& factory = CVSViewControllerFactory::sharedInstance();
    factory.registerScreen(CVSViewControllerTypeShareList, screenOf<CVSShareListController>());
    factory.registerScreen(CVSViewControllerTypeShareEdit, screenOf<CVShareEditViewController>());
    factory.registerScreen(CVSViewControllerTypeOauth, screenOf<CVSOauthViewController>());
    factory.registerScreen(CVSViewControllerTypeFriend, screenOf<CVSocialFriendViewController>());
    factory.registerIconSheet([](CVSViewControllerFactory::IconSheetParameters parameters) {
        auto sheet =
            std::make_shared<CVSocialIconActionSheet>(std::make_shared<CVSControllerServiceHost>(parameters.service),
                parameters.names, std::move(parameters.buttonBlock));
        // The constructor takes only the host, the names and the button block, so the dismiss
        // block and the tag are set before the sheet is handed out.
        sheet->dismissCompletion = std::move(parameters.dismissBlock);
        sheet->setTag(parameters.tag);
        return sheet;
    });
}
