#pragma once
// The analysts' pages held by the home tab (live trades, questions and
// answers): a page loaded once, reloaded by the refresh button, a page view
// while in front, and an advert button for the page's advert key that shows
// whenever a record exists when the page comes to the front; the button
// opens the shared advert page.

#include "platform/foundation/Value.h"
#include "shell/web/WebPageScreen.h"

namespace ui {
class Button;
}

class AnalystWebPage : public WebPageScreen {
public:
    static constexpr const char* kTitleKey = "TRADE_TITLE";

    // The title these pages (and the calculator) carry.
    static std::string tradeTitle();

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void advertButAction();

    const ns::Value& advertDict() const { return m_advertDict; }
    const std::shared_ptr<ui::Button>& advertBut() const { return m_advertBut; }

protected:
    AnalystWebPage(const char* layoutName, const char* backAction, const char* advertKey, const char* pageName);

private:
    const char* m_advertKey;
    const char* m_pageName;
    ns::Value m_advertDict;
    std::shared_ptr<ui::Button> m_advertBut;
};
