#pragma once
// What the five trading tabs share: a top bar with the tab's title and a
// "返回" button (homeAction:) that ends the trading session and returns to
// the entry screen, and destroy(), by which the entry screen stops the
// tab's own timers when the session ends.

#include "trading/QVTradeBaseView.h"

class QVTradeTabView : public QVTradeBaseView {
public:
    explicit QVTradeTabView(std::string layoutName);

    // Ends the session (the entry screen's destroy) and pops the tabs.
    void homeAction();
    virtual void destroy() { }
};
