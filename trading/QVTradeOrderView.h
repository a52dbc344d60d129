#pragma once
// The pending-orders tab.

#include "trading/QVTradeTabView.h"

class QVTradeOrderView : public QVTradeTabView {
public:
    static constexpr const char* kLayoutName = "QVTradeOrderView_iPhone";
    static constexpr const char* kTitle = "委托";

    QVTradeOrderView();
};
