#pragma once
// The tools server's investment calculator, with a page view while in front.

#include "shell/web/WebPageScreen.h"

class QVInvestAndConsumeView : public WebPageScreen {
public:
    static constexpr const char* kPath = "/MobileToolCalculator/index.html";
    static constexpr const char* kPageName = "Tool";

    QVInvestAndConsumeView();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::string pageUrl() const override { return serverUrl("toolsServer.baseUrl", kPath); }
};
