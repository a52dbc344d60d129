#pragma once
// The exchange's mobile trading site in a web page: plain HTTP on the
// port of "trading.exchangeSitePort" (8084) of the host
// "trading.exchangeSiteHost", page "/mobileindex.aspx", scaled to fit. The
// back button pops it. No trading screen opens it.

#include "shell/web/WebPageScreen.h"

class QVTradeView : public WebPageScreen {
public:
    static constexpr const char* kLayoutName = "QVTradeView_iPhone";

    QVTradeView();
    std::string pageUrl() const override;
};
