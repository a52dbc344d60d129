#pragma once
// The partner's messenger account page; it has no back button.

#include "shell/web/WebPageScreen.h"

class mingleView : public WebPageScreen {
public:
    static constexpr const char* kPath = "/?linkid=26";

    mingleView();
    std::string pageUrl() const override { return serverUrl("linkServer.baseUrl", kPath); }
};
