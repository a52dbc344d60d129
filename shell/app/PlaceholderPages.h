#pragma once
// Placeholders for the advert page and the article screen until they are
// built: visible pages named after the screen that keep what they were
// handed, so the actions that open them can be followed.

#include "quotes/NewsArticlePage.h"
#include "shell/AdvertPage.h"
#include "shell/standins/PlaceholderScreen.h"

class PlaceholderAdvertPage : public PlaceholderScreen, public AdvertPage {
public:
    PlaceholderAdvertPage() : PlaceholderScreen("VEVazuzoAdvert") {}
    void initDataWithData(const ns::Value& record, int from) override;

    ns::Value record;
    int from { 0 };
};

class PlaceholderArticlePage : public PlaceholderScreen, public NewsArticlePage {
public:
    PlaceholderArticlePage() : PlaceholderScreen("QVNewsViewDetail") {}
    void isRemoteNotification() override { remoteNotification = true; }
    void initDataWithNewsColumn(const std::string& column, const ns::Value& record) override;

    bool remoteNotification { false };
    std::string column;
    ns::Value record;
};
