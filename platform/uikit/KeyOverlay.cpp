#include "platform/uikit/KeyOverlay.h"

#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {

// Front to back: a view's subviews lie above it, a later sibling above an
// earlier one.
std::shared_ptr<KeyOverlay> frontmostAbove(const View& view)
{
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if ((*it)->isHidden() || (*it)->alpha() < View::kSeeThroughAlpha)
            continue;
        // A screen that presented another lies beneath it: its busy cover
        // is not the person's to answer.
        if (auto* controller = (*it)->viewController(); controller && controller->presentedViewController())
            continue;
        if (auto found = frontmostAbove(**it))
            return found;
        if (auto overlay = std::dynamic_pointer_cast<KeyOverlay>(*it))
            return overlay;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<KeyOverlay> KeyOverlay::frontmostIn(const Window& window) { return frontmostAbove(window); }

}  // namespace ui
