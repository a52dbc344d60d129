#pragma once
// The quotes tab: the exchange's public quote list.

#include "trading/QVTradeTabView.h"

class QVTradeMarketView : public QVTradeTabView {
public:
    static constexpr const char* kLayoutName = "QVTradeMarketView_iPhone";
    static constexpr const char* kTitle = "行情";

    QVTradeMarketView();
};
