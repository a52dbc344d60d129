#pragma once
// The products tab: the chosen exchange's products with their prices.

#include "trading/QVTradeTabView.h"

class QVTradeCenterView : public QVTradeTabView {
public:
    static constexpr const char* kLayoutName = "QVTradeCenterView_iPhone";
    static constexpr const char* kTitle = "交易";

    QVTradeCenterView();
};
