#pragma once
// What the tests read and set of web views and the program does not; only
// tests include it. The longest layout on the main run loop is set beside
// where it is read, in WebView.cpp.

#include "platform/web/WebView.h"

namespace ui {

class WebViewTestAccess {
public:
    // How much smaller than laid out the page is drawn (scalesPageToFit).
    static double pageScale(const WebView& web) { return web.m_pageScale; }
    // Another longest layout done on the main run loop, so that the slow
    // path runs on any machine (0: every page is laid out again away from
    // it; a negative one puts the default back).
    static void setMainThreadLayout(double seconds);
};

}  // namespace ui
