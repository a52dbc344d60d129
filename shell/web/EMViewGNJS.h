/*
 * Builds the page address from the configured content server and a fixed path.
 */
#pragma once
// The feature introduction.

#include "shell/web/WebPageScreen.h"

class EMViewGNJS : public WebPageScreen {
public:
    static constexpr const char* kPath = "/intro";

    EMViewGNJS();
    std::string pageUrl() const override { return serverUrl("contentServer.baseUrl", kPath); }
};
