/*
 * Wraps a root screen and answers orientation queries from the shared settings.
 */
#include "social/CVSocialNavigationController.h"

#include "social/CVSocialConfigInternal.h"

CVSocialNavigationController::CVSocialNavigationController(std::shared_ptr<ui::ViewController> root)
    : ui::NavigationController(std::move(root))
{
}

unsigned CVSocialNavigationController::supportedInterfaceOrientations() const
{
    // Read on each call, so a changed setting counts at the next query.
    return CVSocialConfigInternal::shareInstance().socialInterfaceOrientations;
}
