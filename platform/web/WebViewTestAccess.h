#pragma once
// What the tests read and set of web views and the program does not; only
// tests include it. The longest layout on the main run loop and the
// makings' work limit are set beside where they are read, in WebView.cpp.

#include "platform/web/WebView.h"

#include <cstdint>

namespace ui {

class WebViewTestAccess {
public:
    // How much smaller than laid out the page is drawn (scalesPageToFit).
    static double pageScale(const WebView& web) { return web.m_pageScale; }
    // Another longest layout done on the main run loop, so that the slow
    // path runs on any machine (0: every page is laid out again away from
    // it; a negative one puts the default back).
    static void setMainThreadLayout(double seconds);
    // Another work limit for every page's making, in steps (0 puts
    // WebPage::makingWorkFor back).
    static void setPageMakingWork(std::int64_t steps);
};

}  // namespace ui
