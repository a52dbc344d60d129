#pragma once
// The analysts' live trades, held by the home tab and the home menu.

#include "shell/web/AnalystWebPage.h"

class QVGoldTradeView : public AnalystWebPage {
public:
    static constexpr const char* kLayoutName = "QVGoldTradeView_iPhone";
    static constexpr const char* kPath = "/index/livetrade/mobile/analyst_list.html";
    QVGoldTradeView();
    std::string pageUrl() const override { return serverUrl("analystSite.baseUrl", kPath); }
};
