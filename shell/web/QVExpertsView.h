#pragma once
// The online questions and answers, held by the home tab and the home menu.

#include "shell/web/AnalystWebPage.h"

class QVExpertsView : public AnalystWebPage {
public:
    static constexpr const char* kLayoutName = "QVExpertsView_iPhone";
    static constexpr const char* kPath = "/Index.aspx";
    QVExpertsView();
    std::string pageUrl() const override { return serverUrl("answerServer.baseUrl", kPath); }
};
