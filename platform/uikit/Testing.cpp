/*
 * Drives a window with made-up touches and typed text, looks up views and dialogs, and renders
 * view trees. Drag and swipe on a view first find the window point where the finger reaches it,
 * then hand over to the versions that take a window; a swipe is itself a drag of four steps.
 * Typing goes through KeyInput, and only once the view is first responder. The finders all filter
 * through findAll and take the first match.
 */
#include "platform/uikit/Testing.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/KeyInput.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/ViewRendering.h"
#include "platform/uikit/Window.h"

#include <algorithm>
#include <cmath>

namespace ui::testing {

namespace {

// The point of the view that the finger lands on, in the window, or none
// when the view is not the one hit there.
std::optional<Point> reachablePoint(const View& view, Point local)
{
    Window* window = view.window();
    return window ? window->pointReaching(view, local) : std::nullopt;
}

std::size_t utf8Length(unsigned char lead)
{
    // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 0xE, so three. A byte that can't start a character, such as 0x80, counts as one, so the
    // result is never zero and the loop in type() keeps moving.
    return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

}  // namespace

// ---- Touches ----------------------------------------------------------------

void tap(Window& window, Point p)
{
    // The frame the person saw before pressing.
    window.layoutIfNeeded();
    window.tap(p);
}

bool tap(const View& view)
{
    Window* window = view.window();
    return window && window->tap(view);
}

void drag(Window& window, Point from, Point to, int steps)
{
    window.layoutIfNeeded();
    window.drag(from, to, steps);
}

bool drag(const View& view, Point from, Point to, int steps)
{
    auto start = reachablePoint(view, from);
    if (!start)
        return false;
    // Only the start has to reach the view. The end is just converted, so a drag may finish
    // outside it.
    drag(*view.window(), *start, view.convertPointToWindow(to), steps);
    return true;
}

void swipe(Window& window, Point from, unsigned direction, double distance)
{
    // An axis with neither of its bits set stays still, and Right wins over Left as Down does over
    // Up. Right with a distance of 120 from x 50 ends at x 170.
    double dx = direction & SwipeGestureRecognizer::Right ? distance
        : direction & SwipeGestureRecognizer::Left        ? -distance
                                                          : 0;
    double dy = direction & SwipeGestureRecognizer::Down ? distance
        : direction & SwipeGestureRecognizer::Up         ? -distance
                                                         : 0;
    drag(window, from, { from.x + dx, from.y + dy }, 4);
}

bool tap(const std::shared_ptr<View>& view) { return view && tap(*view); }

bool swipe(const std::shared_ptr<View>& view, unsigned direction, double distance)
{
    return view && swipe(*view, direction, distance);
}

bool swipe(const View& view, unsigned direction, double distance)
{
    // The window version reports nothing back, so a centre that is covered or out of any window
    // has to be caught here.
    auto start = reachablePoint(view, view.bounds().mid());
    if (!start)
        return false;
    swipe(*view.window(), *start, direction, distance);
    return true;
}

void longPress(Window& window, Point p, double seconds)
{
    window.layoutIfNeeded();
    window.touchDown(p);
    // The time must pass between the down and the up, so that what the loop has due runs with the
    // finger still held.
    auto& loop = ns::RunLoop::main();
    if (ns::Clock::current().isVirtual())
        loop.advance(seconds);
    else
        loop.runFor(seconds);
    window.touchUp(p);
}

bool type(const std::shared_ptr<View>& view, std::string_view text)
{
    auto input = std::dynamic_pointer_cast<KeyInput>(view);
    if (!input)
        return false;
    // Asking directly is only for a view the tap can't reach. A tap that lands but brings no
    // focus, as when a delegate refuses, is not followed by a second request, and the check below
    // returns false.
    if (!view->isFirstResponder() && !tap(*view))
        view->becomeFirstResponder();
    if (!view->isFirstResponder())
        return false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        input->insertText(text.substr(i, length));
        i += length;
    }
    return true;
}

// ---- Finding ----------------------------------------------------------------

std::vector<std::shared_ptr<View>> findAll(const std::shared_ptr<View>& root,
    const std::function<bool(const View&)>& matches)
{
    // A null root gives an empty list, which lets the finders below go without a check of their
    // own.
    return root ? root->viewsMatching(matches) : std::vector<std::shared_ptr<View>> {};
}

std::shared_ptr<View> findByOutlet(const std::shared_ptr<View>& root, std::string_view outlet)
{
    auto found = findAll(root, [&](const View& v) { return v.identifier() == outlet; });
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<View> findByText(const std::shared_ptr<View>& root, std::string_view text)
{
    auto found = findAll(root, [&](const View& v) {
        // A label directly inside a button is passed over, so that a search for the title finds
        // the button, which can be pressed, and not its label.
        if (auto label = dynamic_cast<const Label*>(&v))
            return label->text() == text && !dynamic_cast<const Button*>(v.superview());
        if (auto button = dynamic_cast<const Button*>(&v))
            return button->currentTitle() == text;
        if (auto field = dynamic_cast<const TextField*>(&v))
            return field->text() == text;
        if (auto textView = dynamic_cast<const TextView*>(&v))
            return textView->text() == text;
        return false;
    });
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<Dialog> topAlert()
{
    // The last dialog in the list is taken as the one on top.
    auto dialogs = Dialog::visibleDialogs();
    return dialogs.empty() ? nullptr : dialogs.back();
}

void dismissDialogs()
{
    for (const auto& dialog : Dialog::visibleDialogs())
        dialog->dismissWithClickedButtonIndex(dialog->cancelButtonIndex(), false);
}

std::shared_ptr<ViewController> visibleViewController(const Window& window) { return window.visibleViewController(); }

// ---- Rendering --------------------------------------------------------------

std::unique_ptr<cg::RasterContext> render(View& view, double scale, ns::ErrorOut error)
{
    return renderView(view, scale, error);
}

std::optional<std::vector<std::uint8_t>> renderPNG(View& view, double scale, ns::ErrorOut error)
{
    return renderViewPNG(view, scale, error);
}

bool writePNG(View& view, const std::string& path, double scale, ns::ErrorOut error)
{
    return writeViewPNG(view, path, scale, error);
}

std::unique_ptr<cg::RecordingContext> record(View& view)
{
    // Layout comes first, or the recording would hold frames from before the latest changes.
    view.layoutIfNeeded();
    auto context = std::make_unique<cg::RecordingContext>();
    view.drawHierarchy(*context);
    return context;
}

}  // namespace ui::testing
