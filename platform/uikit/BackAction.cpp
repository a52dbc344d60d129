#include "platform/uikit/BackAction.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"

#include <vector>

namespace ui {

namespace {

// The back buttons of the screen: in its view, and in its stack's bar while
// the bar shows (a left item titled so).
std::vector<std::shared_ptr<View>> backButtons(ViewController& screen)
{
    auto isBack = [](const View& v) {
        auto* button = dynamic_cast<const Button*>(&v);
        return button && button->currentTitle() == kBackButtonTitle;
    };
    std::vector<std::shared_ptr<View>> found = screen.view()->viewsMatching(isBack);
    if (auto* navigation = screen.navigationController();
        navigation && !navigation->isNavigationBarHidden() && navigation->navigationBar()) {
        auto inBar = navigation->navigationBar()->viewsMatching(isBack);
        found.insert(found.end(), inBar.begin(), inBar.end());
    }
    return found;
}

}  // namespace

bool performBackAction(Window& window)
{
    auto top = window.visibleViewController();
    if (!top)
        return false;
    auto buttons = backButtons(*top);
    if (!buttons.empty()) {
        // Front-most first; a hidden or covered one is not the person's.
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
            if (auto* button = dynamic_cast<Button*>(it->get()); button && button->isEnabled() && window.tap(*button))
                return true;
        return false;
    }
    for (auto* navigation = top->navigationController(); navigation; navigation = navigation->navigationController()) {
        if (navigation->viewControllers().size() > 1) {
            navigation->popViewController(true);
            return true;
        }
    }
    return false;
}

}  // namespace ui
