#pragma once
// Another longest layout a web view does on the main loop while it lives
// (WebView::setMainThreadLayout), the default put back however the test
// leaves: 0 makes every layout after a page's first go away from the loop,
// a large one keeps every layout on it, on any machine.

#include "platform/web/WebView.h"
#include "platform/web/WebViewTestAccess.h"

namespace testsupport {

class ScopedMainThreadLayout {
public:
    explicit ScopedMainThreadLayout(double seconds) { ui::WebViewTestAccess::setMainThreadLayout(seconds); }
    ~ScopedMainThreadLayout() { ui::WebViewTestAccess::setMainThreadLayout(-1); }
    ScopedMainThreadLayout(const ScopedMainThreadLayout&) = delete;
    ScopedMainThreadLayout& operator=(const ScopedMainThreadLayout&) = delete;

    // Every layout of a page after its first counts as too slow for the loop.
    static constexpr double kEveryLayoutAway = 0;
    // Every layout is done on the loop at once.
    static constexpr double kEveryLayoutOnTheLoop = 1e9;
};

}  // namespace testsupport
