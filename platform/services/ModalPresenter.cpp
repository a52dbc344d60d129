/*
 * Finds the screen at the end of the key window's chain of presented screens and presents the new
 * one from there.
 */
#include "platform/services/ModalPresenter.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace svc {

bool ModalPresenter::presentOverTopmost(const std::shared_ptr<ui::ViewController>& screen)
{
    auto window = ui::Application::shared().keyWindow();
    std::shared_ptr<ui::ViewController> top = window ? window->rootViewController() : nullptr;
    // If the root shows a list and the list shows a dialog, the dialog becomes the presenter. No
    // key window, or one without a root, leaves top null and presents nothing.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    if (!top)
        return false;
    top->presentViewController(screen, true);
    return true;
}

}  // namespace svc
