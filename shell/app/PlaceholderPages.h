#pragma once
// A placeholder for the article screen until it is built: a visible page named after the screen that keeps what they were
// handed, so the actions that open them can be followed.

#include "platform/foundation/Value.h"
#include "shell/NewsArticlePage.h"
#include "shell/standins/PlaceholderScreen.h"

class PlaceholderArticlePage : public PlaceholderScreen, public NewsArticlePage {
public:
    PlaceholderArticlePage() : PlaceholderScreen("QVNewsViewDetail") {}
    void isRemoteNotification() override { remoteNotification = true; }
    void initDataWithNewsColumn(const std::string& column, const ns::Value& record) override;

    bool remoteNotification { false };
    std::string column;
    ns::Value record;
};
