/*
 * Names the booking page by a query alone, so serverUrl puts a "/" before the "?".
 */
#pragma once
// The partner's expert booking page.

#include "shell/web/WebPageScreen.h"

class zhuanjiayuyueView : public WebPageScreen {
public:
    static constexpr const char* kPath = "?linkid=28&referer=t1024";

    zhuanjiayuyueView();
    std::string pageUrl() const override { return serverUrl("linkServer.baseUrl", kPath); }
};
