#include "platform/uikit/BackAction.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Testing.h"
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
    std::vector<std::shared_ptr<View>> found = testing::findAll(screen.view(), isBack);
    if (auto* navigation = screen.navigationController(); navigation && !navigation->isNavigationBarHidden()) {
        auto inBar = testing::findAll(navigation->navigationBar(), isBack);
        found.insert(found.end(), inBar.begin(), inBar.end());
    }
    return found;
}

}  // namespace

bool performBackAction(Window& window)
{
    auto top = testing::visibleViewController(window);
    if (!top)
        return false;
    auto buttons = backButtons(*top);
    if (!buttons.empty()) {
        // Front-most first; a hidden or covered one is not the person's.
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
            if (auto* button = dynamic_cast<Button*>(it->get()); button && button->isEnabled() && testing::tap(*button))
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
