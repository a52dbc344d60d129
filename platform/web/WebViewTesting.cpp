#include "platform/web/WebViewTesting.h"

#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"

#include <algorithm>

namespace ui::testing {

bool tapWebField(WebView& web, const std::string& name)
{
    Window* window = web.window();
    if (!window)
        return false;
    // What the page took since it was last laid out moves its fields; the
    // person sees them where the next frame draws them.
    web.setNeedsLayout();
    window->layoutIfNeeded();
    auto field = web.textFieldFrame(name);
    if (!field)
        return false;
    double most = std::max(0.0, web.contentSize().height - web.bounds().height());
    web.setContentOffset({ 0, std::clamp(field->minY() - web.bounds().height() / 3, 0.0, most) });
    window->layoutIfNeeded();
    field = web.textFieldFrame(name);
    if (!field)
        return false;
    tap(*window, web.convertPointToWindow(field->mid()));
    return web.isFirstResponder() && web.editedField();
}

}  // namespace ui::testing
