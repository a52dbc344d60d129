/*
 * Puts the web view in the window, loads a page through the caller's function, waits for it, then
 * taps the named field.
 */
#include "bench/ShownWebPage.h"

#include "platform/foundation/RunLoop.h"

namespace benchsupport {

std::string ShownWebPage::show(const std::function<void(ui::WebView&)>& load, const std::string& field)
{
    web->setBackgroundColor(cg::Color::white());
    shown.window->addSubview(web);
    // The web view is already in the window, so the first frame includes it.
    if (!shown.show())
        return "no desktop window";
    load(*web);
    auto& loop = ns::RunLoop::main();
    loop.runUntil([&] { return !web->isLoading() && web->page(); }, 60);
    // The banner arrives and is placed.
    loop.runFor(1);
    shown.desktop->drawFrame();
    if (field.empty())
        return {};
    auto frame = web->textFieldFrame(field);
    if (!frame)
        return "no field " + field;
    // The field's frame is in the web view's coordinates, the tap in the window's.
    shown.window->tap(web->convertPointToWindow(frame->mid()));
    shown.desktop->drawFrame();
    return web->isFirstResponder() ? std::string() : "the field takes no typing";
}

}  // namespace benchsupport
