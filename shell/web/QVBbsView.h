/*
 * Builds its address from a configured base and a bare query, which serverUrl joins with a "/".
 */
#pragma once
// The partner forum.

#include "shell/web/WebPageScreen.h"

class QVBbsView : public WebPageScreen {
public:
    static constexpr const char* kPath = "?linkid=25&referer=t1016";

    QVBbsView();
    std::string pageUrl() const override { return serverUrl("linkServer.baseUrl", kPath); }
};
