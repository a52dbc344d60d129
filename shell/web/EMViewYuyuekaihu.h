#pragma once
// The account-opening tab: the product site's account-opening booking
// page, loaded once, with no title and no back button.

#include "shell/web/WebPageScreen.h"

class EMViewYuyuekaihu : public WebPageScreen {
public:
    static constexpr const char* kPath = "/index.php?m=wap&a=yykh";

    EMViewYuyuekaihu();
    std::string pageUrl() const override { return serverUrl("productSite.baseUrl", kPath); }
};
