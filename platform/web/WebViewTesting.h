#pragma once
// The web view's part of the helpers that drive screens the way a person
// would (platform/uikit/Testing.h), for tests and tools.

#include <string>

namespace ui {
class WebView;
}

namespace ui::testing {

// A web page's field named `name`, tapped where a person sees it: the
// window laid out as its next frame draws it (the page with what came for
// it, such as an image above the field), the field scrolled into view,
// laid out again and its place read afresh. True when its editing began.
bool tapWebField(WebView& web, const std::string& name);

}  // namespace ui::testing
