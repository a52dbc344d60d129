#pragma once
// Helpers that drive screens the way a person would, for tests and tools:
// touches at a point or on a view (through hit testing, gesture
// recognizers and target-actions), typing into the first responder,
// finding views, reading the alert on top, and rendering a view tree to a
// PNG or to a recording for assertions.
//
// Points are in window coordinates unless a view is given. A view must be
// in a window to be touched.

#include "platform/foundation/Error.h"
#include "platform/uikit/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cg {
class RasterContext;
class RecordingContext;
}

namespace ui {
class Dialog;
class ViewController;
}

namespace ui::testing {

// ---- Touches ------------------------------------------------------------
void tap(Window& window, Point p);
// At the view's centre; false when it is not in a window or the finger
// would land on another view (covered, hidden, not taking touches).
bool tap(const View& view);
// The same for a view looked up by a test; false when there is none.
bool tap(const std::shared_ptr<View>& view);
// Down at `from`, `steps` moves to `to`, up there.
void drag(Window& window, Point from, Point to, int steps = 10);
bool drag(const View& view, Point from, Point to, int steps = 10);  // in the view's bounds
// A quick stroke of `distance` points from the point, in one of the
// directions of SwipeGestureRecognizer.
void swipe(Window& window, Point from, unsigned direction, double distance = 120);
bool swipe(const View& view, unsigned direction, double distance = 120);  // from its centre
bool swipe(const std::shared_ptr<View>& view, unsigned direction, double distance = 120);
// Holds still for `seconds` of the main run loop's clock (advanced when
// virtual), then lifts.
void longPress(Window& window, Point p, double seconds);

// Makes the view first responder (a tap where it can be tapped) and types
// the text character by character; "\n" is the return key. False when the
// view takes no text.
bool type(const std::shared_ptr<View>& view, std::string_view text);

// ---- Finding ------------------------------------------------------------
std::shared_ptr<View> findByOutlet(const std::shared_ptr<View>& root, std::string_view outlet);
// A label, button title, text field or text view showing exactly the text.
std::shared_ptr<View> findByText(const std::shared_ptr<View>& root, std::string_view text);
std::vector<std::shared_ptr<View>> findAll(const std::shared_ptr<View>& root,
    const std::function<bool(const View&)>& matches);
template <typename T>
std::vector<std::shared_ptr<T>> findAllOfClass(const std::shared_ptr<View>& root)
{
    std::vector<std::shared_ptr<T>> found;
    for (auto& view : findAll(root, [](const View& v) { return dynamic_cast<const T*>(&v) != nullptr; }))
        found.push_back(std::static_pointer_cast<T>(view));
    return found;
}
template <typename T>
std::shared_ptr<T> findByClass(const std::shared_ptr<View>& root)
{
    auto all = findAllOfClass<T>(root);
    return all.empty() ? nullptr : all.front();
}

// The alert or action sheet on top, if one is showing.
std::shared_ptr<Dialog> topAlert();
// Takes down every dialog still showing (by its cancel button, from code),
// so that none stands over what comes next.
void dismissDialogs();
// The screen a person sees in the window: through presented screens, the
// top of navigation stacks and the selected tab.
std::shared_ptr<ViewController> visibleViewController(const Window& window);

// ---- Rendering ----------------------------------------------------------
// The view and its subviews (laid out first) at a scale (the main screen's
// when zero).
std::unique_ptr<cg::RasterContext> render(View& view, double scale = 0, ns::ErrorOut error = nullptr);
std::optional<std::vector<std::uint8_t>> renderPNG(View& view, double scale = 0, ns::ErrorOut error = nullptr);
bool writePNG(View& view, const std::string& path, double scale = 0, ns::ErrorOut error = nullptr);
std::unique_ptr<cg::RecordingContext> record(View& view);

}  // namespace ui::testing
