/*
 * Builds the page address from the configured content server and a fixed path.
 */
#pragma once
// The terms of service.

#include "shell/web/WebPageScreen.h"

class EMViewFWTK : public WebPageScreen {
public:
    static constexpr const char* kPath = "/agreement";

    EMViewFWTK();
    std::string pageUrl() const override { return serverUrl("contentServer.baseUrl", kPath); }
};
