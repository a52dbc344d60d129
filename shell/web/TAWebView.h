#pragma once
// The financial partner's page: the address of the "app_finance_mt" advert
// when the advert configuration has one, else the partner's sign-up page.

#include "shell/web/WebPageScreen.h"

class TAWebView : public WebPageScreen {
public:
    static constexpr const char* kLayoutName = "TAWebView_iPhone";
    static constexpr const char* kAdvertKey = "app_finance_mt";
    static constexpr const char* kFallbackPath = "/web/M_AdReg.aspx?kind=qvcjappssjp";

    TAWebView();
    std::string pageUrl() const override;
};
