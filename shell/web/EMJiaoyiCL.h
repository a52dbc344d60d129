#pragma once
// The partner's strategy page, reloaded whenever it comes to the front; its
// booking button opens the expert booking page.

#include "shell/web/WebPageScreen.h"

class EMJiaoyiCL : public WebPageScreen {
public:
    static constexpr const char* kPath = "/?linkid=27&referer=t1013";

    EMJiaoyiCL();
    std::string pageUrl() const override { return serverUrl("linkServer.baseUrl", kPath); }
    void Yuyue();
};
